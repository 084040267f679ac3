/*
 * Connects the widgets of the page with a model that holds their values and a transfer object that
 * exchanges them with the terminal. Edits go into the model through the binding, or through a
 * handler of their own for the emergency list and the A-KEY format, and Show brings the model back
 * to the widgets after a load, a terminal read or a format change. Terminal actions run through
 * m_access.Run, which gives back a raised code as a number, 0 meaning success, and the handlers
 * turn that into messages. Which buttons are enabled follows from the model's state and, for the
 * terminal actions, from whether the terminal is ready.
 */
#include "ui/COthersPage.h"

#include "logging/PrivateFile.h"
#include "servpara/PrlFile.h"
#include "servpara/ServParaCodes.h"
#include "servpara/TransferCodes.h"
#include "ui/AccessibleNames.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBoxes.h"
#include "ui/ServParaMessages.h"
#include "ui/UiText.h"
#include "ui_COthersPage.h"

namespace pst {

using Text = OthersPageModel::Text;
using Choice = OthersPageModel::Choice;
using Check = OthersPageModel::Check;

// The transfer and the binding are built from m_model, so the model has to stay declared before
// them in the class. The binding's callback refreshes the buttons, whose enabled state depends on
// what the model holds.
COthersPage::COthersPage(const TerminalAccess& access, const std::string& path, QWidget* parent)
    : QWidget(parent),
      m_ui(new Ui::COthersPage),
      m_access(access),
      m_transfer(access.Control(), m_model),
      m_binding(m_model, [this] { UpdateControls(); }) {
    m_ui->setupUi(this);
    NameFieldsByTheirLabels(*this);
    const std::pair<QLineEdit*, Text> edits[] = {
        {m_ui->evdoUserEdit, Text::kEvdoUser}, {m_ui->evdoPasswordEdit, Text::kEvdoPassword},
        {m_ui->pppUserEdit, Text::kPppUser},   {m_ui->pppPasswordEdit, Text::kPppPassword},
        {m_ui->akeyEdit, Text::kAKey},         {m_ui->dsCodeEdit, Text::kDsCode},
        {m_ui->prlPathEdit, Text::kPrlPath},
    };
    // These edits differ only in their model field, so a new text field needs just an entry in the
    // table above.
    for (const auto& [edit, field] : edits) m_binding.Bind(edit, field);
    // Typed or loaded from a file, the A-KEY is then in memory: no core dump may hold it.
    connect(m_ui->akeyEdit, &QLineEdit::textChanged, this, [](const QString& akey) {
        if (!akey.isEmpty()) KeepSecretsOutOfDumps();
    });
    m_binding.Bind(m_ui->sciSpin, Text::kSci);
    m_binding.Bind(m_ui->cdmaRxCombo, Choice::kCdmaRx);
    m_binding.Bind(m_ui->hdrRxCombo, Choice::kHdrRx);
    m_binding.Bind(m_ui->voicePrivCombo, Choice::kVoicePriv);
    m_binding.Bind(m_ui->scpRelease0Check, Check::kScpRelease0);
    m_binding.Bind(m_ui->hybridPrefCheck, Check::kHybridPref);
    m_binding.Bind(m_ui->enableEccCheck, Check::kEnableEcc);
    m_binding.Bind(m_ui->usePrlFileCheck, Check::kUsePrlFile);
    // The SCI changes by its arrows only.
    m_ui->sciSpin->findChild<QLineEdit*>()->setReadOnly(true);

    CEmergencyCodeList* list = m_ui->emergencyList;
    // The list gets exactly as many rows as the model has, which keeps the row number handed to
    // EnterEmergencyRow below within the model's range.
    list->CreateEditors();
    list->ResetRows(static_cast<int>(OthersPageModel::kEmergencyRows));
    connect(list, &CEntryRuleList::cellEdited, this, [this](int row, int, const QString& text) {
        m_model.EnterEmergencyRow(static_cast<size_t>(row), U8(text));
    });

    // Reacts to clicked, not toggled: Show sets these buttons with setChecked, which emits no
    // clicked, so refreshing the page doesn't set the format again.
    connect(m_ui->decRadio, &QRadioButton::clicked, this,
            [this] { OnFormatClicked(AKeyFormat::kDecimal); });
    connect(m_ui->hexRadio, &QRadioButton::clicked, this,
            [this] { OnFormatClicked(AKeyFormat::kHex); });
    connect(m_ui->akeyWriteButton, &QPushButton::clicked, this, &COthersPage::OnWriteAKey);
    connect(m_ui->prlBrowseButton, &QPushButton::clicked, this, &COthersPage::OnBrowsePrl);
    connect(m_ui->prlWriteButton, &QPushButton::clicked, this, &COthersPage::OnWritePrl);
    connect(m_ui->prlReadButton, &QPushButton::clicked, this, &COthersPage::OnReadPrl);
    connect(m_ui->clearMruButton, &QPushButton::clicked, this, &COthersPage::OnClearMru);

    // Comes last, since it ends in Show, which needs the widgets, the bindings and the rows of the
    // list. The result is not looked at: if the file can't be opened, the page still comes up with
    // what the model holds.
    ImportFile(path);
}

COthersPage::~COthersPage() = default;

// Copies the model to the page. Call it after anything that changes the model other than through
// the widgets.
void COthersPage::Show() {
    m_binding.Show();
    const bool hex = m_model.GetAKeyFormat() == AKeyFormat::kHex;
    m_ui->hexRadio->setChecked(hex);
    m_ui->decRadio->setChecked(!hex);
    // The A-KEY field takes the characters and length of the stored form.
    m_binding.Reapply(m_ui->akeyEdit, Text::kAKey);
    // The emergency list is not part of the binding, so its rows are copied by hand; the numbers
    // stand in column 0.
    for (size_t row = 0; row < OthersPageModel::kEmergencyRows; ++row)
        m_ui->emergencyList->ShowCell(static_cast<int>(row), 0, Q(m_model.EmergencyRow(row)));
    UpdateControls();
}

// Also called from outside the page: the window calls it when its tab is selected and when the
// terminal's status changes. Browsing for a PRL file needs no terminal, so it alone doesn't look
// at `ready`.
void COthersPage::UpdateControls() {
    const bool ready = m_access.IsReady();
    m_ui->clearMruButton->setEnabled(m_model.TerminalActionsEnabled(ready));
    m_ui->akeyWriteButton->setEnabled(m_model.TerminalActionsEnabled(ready));
    m_ui->prlBrowseButton->setEnabled(m_model.PrlBrowseEnabled());
    m_ui->prlWriteButton->setEnabled(m_model.PrlActionsEnabled(ready));
    m_ui->prlReadButton->setEnabled(m_model.PrlActionsEnabled(ready));
}

void COthersPage::OnFormatClicked(AKeyFormat format) {
    try {
        // A refused change is raised as a uint32_t code.
        m_model.SetAKeyFormat(format);
    } catch (uint32_t code) {
        ReportError(this, code, 0);
    }
    // Needed after a failure too: the click has already moved the radio button, and Show sets it
    // back to the format that the model still has. After a success it shows the key and the
    // field's rules in the new format.
    Show();
}

void COthersPage::OnWriteAKey() {
    const uint32_t code = m_access.Run([this] { m_transfer.WriteAKey(); });
    ReportOutcome(this, code, kTextTerminalActionFailed, kTextAKeyWritten, kCaptionServPara);
    // A key of the wrong length can be corrected at once: the focus goes to the field after the
    // message has been given.
    if (code == kErrAKeyLength) m_ui->akeyEdit->setFocus();
}

void COthersPage::OnBrowsePrl() {
    const auto path = ShowFileDialog(FileDialogRequest::For(this, FileDialogRequest::Kind::kOpen,
                                                            QStringLiteral("All Files(*.*)"),
                                                            QStringLiteral("prl")));
    // A cancelled dialog leaves the path as it was. OnWritePrl takes the path from the model, so
    // it depends on the binding of this field.
    if (path) m_ui->prlPathEdit->setText(Q(*path));
}

void COthersPage::OnWritePrl() {
    // Busy is set before the buttons are refreshed and cleared only after the outcome has been
    // reported, so they stay in their busy state until then. A new way out of this method must
    // clear it as well, or the page stays busy.
    m_model.SetBusy(true);
    UpdateControls();
    const uint32_t code =
        m_access.Run([this] { m_transfer.WritePrl(m_model.GetText(Text::kPrlPath)); });
    ReportOutcome(this, code, kTextTransferFailed, kTextPrlWritten, kCaptionServPara);
    m_model.SetBusy(false);
    UpdateControls();
}

void COthersPage::OnReadPrl() {
    std::vector<uint8_t> prl;
    // The lambda fills a local by reference; it is used only after Run has returned with code 0.
    const uint32_t code = m_access.Run([this, &prl] { prl = m_transfer.ReadPrl(); });
    // Tested before the general check, because a result code is not 0 either and would otherwise
    // be reported as an ordinary error.
    if (CarriesResultCode(code)) {
        // The terminal could not give its PRL.
        LogResultCode(code);
        ShowInformation(nullptr, kTextPrlReadFailed, kCaptionInformation);
        return;
    }
    if (code != 0) {
        ReportError(this, code, kTextTerminalActionFailed);
        return;
    }
    // The file name is asked for only when there is a PRL to save; cancelling here discards what
    // was read.
    const auto path = ShowFileDialog(FileDialogRequest::For(this, FileDialogRequest::Kind::kSave,
                                                            QStringLiteral("PRL File(*.prl)"),
                                                            QStringLiteral("prl")));
    if (!path) return;
    ShowInformation(nullptr, SavePrlFile(*path, prl) ? kTextPrlSaved : kTextPrlFileCreateFailed,
                    kCaptionInformation);
}

void COthersPage::OnClearMru() {
    if (!ConfirmAndLog(this, kTextAskClearMru, kCaptionServPara)) return;
    // Reached only after the confirmation above.
    const uint32_t code = m_access.Run([this] { m_transfer.ClearMru(); });
    // The SPC check raises text numbers; the terminal's refusal carries its result code.
    if (CarriesResultCode(code))
        m_access.ShowResultCode(ResultOf(code));
    else
        ReportOutcome(this, code, 0, kTextMruCleared, kCaptionInformation);
}

void COthersPage::WriteTable() {
    // The window has done the SPC step with BeginWrite before it calls this. PartlyWritten is
    // asked after Run has returned, so the report can take into account that some items may
    // already be in the terminal.
    const uint32_t code = m_access.Run([this] { m_transfer.WriteTable(); });
    ReportOutcome(this, code, kTextTransferFailed, kTextWriteTableDone, kCaptionInformation,
                  m_access.PartlyWritten());
}

void COthersPage::ReadTable() {
    const uint32_t code = m_access.Run([this] { m_transfer.ReadTable(); });
    // Shown even if the read failed, so that the fields agree with whatever the model now holds,
    // and before the message is given.
    Show();
    ReportOutcome(this, code, kTextTransferFailed, kTextReadTableDone, kCaptionInformation);
}

ImportResult COthersPage::ImportFile(const std::string& path) {
    // Gives no message of its own; the caller reports from the result. Show runs whatever the
    // result is.
    ImportResult result = m_model.ImportFile(path);
    Show();
    return result;
}

}  // namespace pst
