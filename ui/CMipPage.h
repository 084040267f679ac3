#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "servpara/MipPageModel.h"
#include "servpara/MipTransfer.h"
#include "ui/IServParaPage.h"
#include "ui/PageBinding.h"
#include "ui/ServParaMessages.h"
#include "ui/TerminalAccess.h"

namespace Ui {
class CMipPage;
}

namespace pst {

class CIpAddressCtrl;

// The "MIP" tab: the Mobile IP settings, the "Profile" fields in which one profile is entered,
// and the "User Profile List" with "Add", "Edit" and "Delete".
class CMipPage : public QWidget, public IServParaPage {
    Q_OBJECT

public:
    // Loads the parameter file `path`.
    CMipPage(const TerminalAccess& access, const std::string& path, QWidget* parent);
    ~CMipPage() override;

    void WriteTable() override;
    void ReadTable() override;
    ImportResult ImportFile(const std::string& path) override;
    void UpdateControls() override {}
    void SetSpc(const std::string&) override {}
    bool ExportFile(const std::string& path) override { return m_model.ExportFile(path); }

private:
    void Show();
    void ShowList();
    void OnAdd();
    void OnEdit();
    void OnDelete();

    std::unique_ptr<Ui::CMipPage> m_ui;
    TerminalAccess m_access;
    MipPageModel m_model;
    MipTransfer m_transfer;
    PageBinding<MipPageModel> m_binding;
    MessageBoxQuestion m_question;
    std::array<CIpAddressCtrl*, static_cast<size_t>(MipPageModel::Address::kCount)> m_addresses{};
};

}  // namespace pst
