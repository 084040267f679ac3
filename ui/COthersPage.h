#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "servpara/OthersPageModel.h"
#include "servpara/OthersTransfer.h"
#include "ui/IServParaPage.h"
#include "ui/PageBinding.h"
#include "ui/TerminalAccess.h"

namespace Ui {
class COthersPage;
}

namespace pst {

// The "Others" tab: authentication, radio options, SCI, DS code and the emergency numbers,
// with the page's own terminal actions: the A-KEY, the PRL and the MRU table.
class COthersPage : public QWidget, public IServParaPage {
    Q_OBJECT

public:
    // Loads the parameter file `path`.
    COthersPage(const TerminalAccess& access, const std::string& path, QWidget* parent);
    ~COthersPage() override;

    void WriteTable() override;
    void ReadTable() override;
    ImportResult ImportFile(const std::string& path) override;
    void UpdateControls() override;
    void SetSpc(const std::string& spc) override { m_transfer.SetSpc(spc); }
    bool ExportFile(const std::string& path) override { return m_model.ExportFile(path); }

private:
    void Show();
    void OnFormatClicked(AKeyFormat format);
    void OnWriteAKey();
    void OnBrowsePrl();
    void OnWritePrl();
    void OnReadPrl();
    void OnClearMru();

    std::unique_ptr<Ui::COthersPage> m_ui;
    TerminalAccess m_access;
    OthersPageModel m_model;
    OthersTransfer m_transfer;
    PageBinding<OthersPageModel> m_binding;
};

}  // namespace pst
