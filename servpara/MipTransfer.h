#pragma once

#include "CoreCode/MainControl.h"
#include "servpara/MipPageModel.h"
#include "servpara/TableTransfer.h"

namespace pst {

// The MIP page's terminal transfers: the nine general items, then for each profile in use its
// profile (465) and, when writing and typed, its shared secrets (466), with the slot as their
// prefix.
// Each operation holds the device lock throughout and raises a uint32_t code; a failure stops
// at the item, and what went before stays.
class MipTransfer : public ITablePage {
public:
    MipTransfer(MainControl& control, MipPageModel& model) : m_control(control), m_model(model) {}

    // The page's general fields, then the settings and the profiles in use.
    void WriteMip();
    // The settings, then the profiles below the count just read (at most six); shows the page.
    void ReadMip();

    void WriteTable() override { WriteMip(); }
    void ReadTable() override { ReadMip(); }

private:
    MainControl& m_control;
    MipPageModel& m_model;
};

}  // namespace pst
