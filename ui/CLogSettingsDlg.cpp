/*
 * Lets the user edit the logger's settings through a model that holds the values and a modified
 * flag. ShowFields fills the widgets from the model, and Collect reads them back for ApplyChanges,
 * which hands them to the model and reports the result. The flag decides whether Apply has work to
 * do and whether CanClose asks about unsaved changes, so the order of filling, connecting and
 * clearing matters.
 */
#include "ui/CLogSettingsDlg.h"

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "ui/AccessibleNames.h"
#include "ui/FolderPicker.h"
#include "ui/MessageBoxes.h"
#include "ui/ToolWindowSupport.h"
#include "ui/UiText.h"
#include "ui_CLogSettingsDlg.h"

namespace pst {
namespace {

enum Text : int64_t {
    kTextChooseFolder = text_id::LOGSET_CHOOSE_FOLDER,
    kTextAskApply = text_id::LOGSET_ASK_APPLY,
    kTextFolderEmpty = text_id::LOGSET_FOLDER_EMPTY,
    kTextCountRange = text_id::LOGSET_COUNT_RANGE,
    kTextLengthRange = text_id::LOGSET_LENGTH_RANGE,
    kTextNotApplied = text_id::LOGSET_NOT_APPLIED,
    kCaptionError = text_id::CAPTION_ERROR,
    kCaptionInformation = text_id::CAPTION_INFORMATION,
};

template <size_t N>
QStringList Names(const std::array<const char*, N>& names) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

bool AskYesNo(QWidget* owner, int64_t text) {
    return ShowTextMessage(owner, text, kCaptionInformation, kMbYesNo | kMbIconQuestion) == kIdYes;
}

}  // namespace

CLogSettingsDlg::CLogSettingsDlg(QWidget* parent)
    : ToolWindow(parent), m_ui(new Ui::CLogSettingsDlg), m_model(Logger::Instance().GetSettings()) {
    m_ui->setupUi(this);
    m_ui->folderLabel->setBuddy(m_ui->logFolder);
    m_ui->traceTypeLabel->setBuddy(m_ui->traceType);
    m_ui->countLabel->setBuddy(m_ui->traceCount);
    m_ui->lengthLabel->setBuddy(m_ui->traceLength);
    m_ui->expiryLabel->setBuddy(m_ui->expiry);
    NameFieldsByTheirLabels(*this);
    m_ui->traceCount->SetRange(LogSettingsModel::kCountMin, LogSettingsModel::kCountMax);
    m_ui->traceLength->SetRange(LogSettingsModel::kLengthMinMb, LogSettingsModel::kLengthMaxMb);
    m_ui->traceType->addItems(Names(LogSettingsModel::kTraceTypeNames));
    m_ui->expiry->addItems(Names(LogSettingsModel::kExpiryNames));
    // Filled before the change signals are connected, so the initial values don't count as the
    // user's edits.
    ShowFields();
    FixToolWindowSize(*this);

    const auto modified = [this] { m_model.SetModified(); };
    connect(m_ui->traceType, &QComboBox::currentIndexChanged, this, modified);
    connect(m_ui->expiry, &QComboBox::currentIndexChanged, this, modified);
    connect(m_ui->traceCount, &QLineEdit::textChanged, this, modified);
    connect(m_ui->traceLength, &QLineEdit::textChanged, this, modified);
    connect(m_ui->logFolder, &QLineEdit::textChanged, this, modified);
    connect(m_ui->chooseFolder, &QPushButton::clicked, this, &CLogSettingsDlg::OnChooseFolder);
    connect(m_ui->apply, &QPushButton::clicked, this, &CLogSettingsDlg::OnApply);
    connect(m_ui->cancel, &QPushButton::clicked, this, &CLogSettingsDlg::OnCancel);
    LogToolOpened(kToolName);
}

CLogSettingsDlg::~CLogSettingsDlg() = default;

void CLogSettingsDlg::ShowFields() {
    const LogSettingsFields fields = m_model.Fields();
    m_ui->logFolder->setText(Q(fields.logFolder));
    m_ui->traceType->setCurrentIndex(fields.traceType);
    m_ui->traceCount->setText(Q(fields.traceCount));
    m_ui->traceLength->setText(Q(fields.traceLengthMb));
    m_ui->expiry->setCurrentIndex(fields.expiry);
    // Clearing comes last, so the window starts unmodified whatever the filling has marked.
    m_model.ClearModified();
}

LogSettingsFields CLogSettingsDlg::Collect() const {
    return {U8(m_ui->logFolder->text()), m_ui->traceType->currentIndex(),
            U8(m_ui->traceCount->text()), U8(m_ui->traceLength->text()),
            m_ui->expiry->currentIndex()};
}

void CLogSettingsDlg::OnChooseFolder() {
    const std::optional<QString> folder = PickFolder(
        {this, Q(TextTable::Instance().Text(kTextChooseFolder)), m_ui->logFolder->text()});
    if (!folder) return;
    m_ui->logFolder->setText(*folder);
    // setText emits no textChanged when the picked folder equals the one shown; this counts the
    // pick as a change even then.
    m_model.SetModified();
}

// Gives true only for kApplied; the other results show a message and give false, which keeps
// OnApply from leaving the window.
bool CLogSettingsDlg::ApplyChanges() {
    using Result = LogSettingsModel::ApplyResult;
    // The model puts its questions through this callback, so the boxes get this dialog as their
    // owner.
    const auto ask = [this](int64_t text) { return AskYesNo(this, text); };
    switch (m_model.Apply(Collect(), ask)) {
        case Result::kApplied:
            return true;
        case Result::kFolderEmpty:
            ShowTextMessage(this, kTextFolderEmpty, kCaptionError, kMbIconInformation);
            break;
        case Result::kCountOutOfRange:
            ShowTextMessage(this, kTextCountRange, kCaptionError, kMbIconInformation);
            break;
        case Result::kLengthOutOfRange:
            ShowTextMessage(this, kTextLengthRange, kCaptionError, kMbIconInformation);
            break;
        case Result::kNotApplied: {
            // The one result whose reason varies: Problem() fills the text, which is logged as
            // well as shown.
            const std::string text =
                SafeFormat(TextTable::Instance().Text(kTextNotApplied), {m_model.Problem()});
            Logger::Instance().LogText(text);
            ShowGivenTextMessage(this, text, kCaptionError, kMbIconError);
            break;
        }
    }
    return false;
}

void CLogSettingsDlg::OnApply() {
    // With nothing modified, Apply just leaves the tool; after a failed apply the window stays, so
    // the entries can be corrected.
    if (m_model.IsModified() && !ApplyChanges()) return;
    SelectNoToolLater(this);
}

void CLogSettingsDlg::OnCancel() {
    // CanClose asks only while the model is modified, so clearing the flag first discards the
    // edits without a question.
    m_model.ClearModified();
    SelectNoToolLater(this);
}

bool CLogSettingsDlg::CanClose() {
    // No drops the edits, and a failed apply after Yes shows its message but doesn't hold the
    // window: closing is never refused here.
    if (m_model.IsModified() && AskYesNo(this, kTextAskApply)) ApplyChanges();
    LogToolClosed(kToolName);
    return true;
}

}  // namespace pst
