#pragma once

#include <string>

#include "CoreCode/MainControl.h"

namespace pst {

// A page's reading and writing of its whole table; both raise uint32_t codes.
class ITablePage {
public:
    virtual ~ITablePage() = default;
    virtual void WriteTable() = 0;
    virtual void ReadTable() = 0;
};

// The service parameter window's terminal actions on the current page.
class TableTransfer {
public:
    explicit TableTransfer(MainControl& control) : m_control(control) {}

    // The window's SPC (21114, 21116, 1003), then the page's read.
    void ReadCurrentTable(const std::string& spc, ITablePage& page);
    // The window's SPC, the terminal offline, then the page's write.
    void WriteCurrentTable(const std::string& spc, ITablePage& page);
    // What they do before the page's part, for a caller that runs that part itself under the
    // same device lock.
    void BeginRead(const std::string& spc);
    void BeginWrite(const std::string& spc);
    // Offline, then reset; no SPC is asked for.
    void ResetTerminal();

private:
    MainControl& m_control;
};

}  // namespace pst
