#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "servpara/NamPageModel.h"
#include "servpara/NamTransfer.h"
#include "ui/IServParaPage.h"
#include "ui/TerminalAccess.h"

namespace Ui {
class CNamSetPage;
}

namespace pst {

class CNamPage;

// The "NAM" tab: a tab of its own for each NAM, and the "CurNAM" choice of the NAM that the
// terminal uses. What is typed on a NAM's tab stays when the other tab is shown.
class CNamSetPage : public QWidget, public IServParaPage {
    Q_OBJECT

public:
    // Loads the parameter file `path` into both NAMs.
    CNamSetPage(const TerminalAccess& access, const std::string& path, QWidget* parent);
    ~CNamSetPage() override;

    void WriteTable() override;
    void ReadTable() override;
    ImportResult ImportFile(const std::string& path) override;
    void UpdateControls() override {}
    void SetSpc(const std::string& spc) override { m_transfer.SetSpc(spc); }
    bool ExportFile(const std::string& path) override { return m_model.ExportFile(path); }

private:
    void ShowSet();
    void OnTabChanged(int tab);

    std::unique_ptr<Ui::CNamSetPage> m_ui;
    TerminalAccess m_access;
    NamPageModel m_model;
    NamTransfer m_transfer;
    std::array<CNamPage*, NamPageModel::kNamCount> m_pages{};
};

}  // namespace pst
