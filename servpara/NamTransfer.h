#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CoreCode/MainControl.h"
#include "servpara/NamPageModel.h"
#include "servpara/TableTransfer.h"

namespace pst {

// The NAM page set's terminal transfers: the 19 items of one NAM, with the NAM index as their
// prefix, and the current NAM (item 40). Each operation holds the device lock throughout and
// raises a uint32_t code; a failure stops at the item, and what went before stays.
class NamTransfer : public ITablePage {
public:
    NamTransfer(MainControl& control, NamPageModel& model) : m_control(control), m_model(model) {}

    void SetSpc(std::string spc) { m_spc = std::move(spc); }

    // The page of `nam` collected into its working record, which then goes to the terminal.
    void WriteNam(size_t nam);
    // The working record of `nam` read anew from zero, then shown on its page.
    void ReadNam(size_t nam);
    void WriteCurrentNam(uint8_t value);
    uint8_t ReadCurrentNam();

    // The NAM of the selected tab, then the "CurNAM" selection.
    void WriteTable() override;
    // The NAM of the selected tab into its set record, then the current NAM; shows the set.
    void ReadTable() override;

private:
    void TransferNam(size_t nam, bool read);

    MainControl& m_control;
    NamPageModel& m_model;
    std::string m_spc;
};

}  // namespace pst
