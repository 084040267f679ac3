#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "servpara/OthersPageModel.h"
#include "servpara/TableTransfer.h"

namespace pst {

// The Others page's terminal transfers and its own terminal actions: the A-KEY, the PRL and
// the MRU table. Each operation holds the device lock throughout and raises a uint32_t code;
// a failure stops at the item, and what went before stays.
class OthersTransfer : public ITablePage {
public:
    static constexpr size_t kItemCount = 12;

    OthersTransfer(MainControl& control, OthersPageModel& model)
        : m_control(control), m_model(model) {}

    // The SPC of the page's own actions.
    void SetSpc(std::string spc) { m_spc = std::move(spc); }

    // The page's fields, then the items that apply: the names and passwords only when given,
    // the emergency codes only when enabled.
    void WriteOthers();
    // The readable items into a scratch record, then the terminal's settings into the page's
    // record; the passwords, the page's own flags and the A-KEY form stay. Shows the page.
    void ReadOthers();
    // The page's A-KEY (21100 unless it is 20 decimal or 16 hexadecimal digits).
    void WriteAKey();
    // A PRL file, checked first (20017, 25003).
    void WritePrl(const std::string& path);
    // The terminal's PRL, at most 4096 bytes.
    std::vector<uint8_t> ReadPrl();
    void ClearMru();

    // The items, then the PRL file of the page when "Use Prl File" is checked.
    void WriteTable() override;
    void ReadTable() override { ReadOthers(); }

private:
    MainControl& m_control;
    OthersPageModel& m_model;
    std::string m_spc;
    // The length prefix each item carried at its last write; a read sends it again.
    std::array<uint8_t, kItemCount> m_lengthPrefix{};
};

}  // namespace pst
