#pragma once

#include <string>

#include "servpara/ParamFile.h"
#include "servpara/TableTransfer.h"

namespace pst {

// A page of the service parameter window. Its table read and write report their own success
// and failure and raise nothing.
class IServParaPage : public ITablePage {
public:
    // Loads the page's keys from a parameter file and shows them; a file that cannot be read
    // changes nothing. Tells what the file held and which of its values were refused.
    virtual ImportResult ImportFile(const std::string& path) = 0;
    // Re-evaluates the enabling of the page's own buttons.
    virtual void UpdateControls() = 0;
    // The window's SPC, for the page's own SPC steps.
    virtual void SetSpc(const std::string& spc) = 0;
    // Stores the page's keys into a parameter file; false when it could not be written.
    virtual bool ExportFile(const std::string& path) = 0;
};

}  // namespace pst
