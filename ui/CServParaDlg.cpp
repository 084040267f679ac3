/*
 * Hosts the three parameter pages and runs the actions they share: read, write, reset, import and
 * export, each of the table and file actions applying to the page on the current tab. Terminal
 * actions run inside a sequence scope, which shows the bar with Cancel and, through
 * OnSequenceRunning, locks the fields and buttons until it ends; file actions use BusyScope
 * instead, and both work on m_busy. A read or write begins with the SPC check here and continues
 * in the page only if that succeeds. The pages are loaded from one parameter file at the start and
 * are saved to it when the window closes.
 */
#include "ui/CServParaDlg.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "CoreCode/MainControl.h"
#include "logging/Logger.h"
#include "logging/PrivateFile.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/HcpFileName.h"
#include "servpara/ParamFile.h"
#include "ui/AccessibleNames.h"
#include "ui/CMipPage.h"
#include "ui/CNamSetPage.h"
#include "ui/COthersPage.h"
#include "ui/CSequenceBar.h"
#include "ui/CToolApp.h"
#include "ui/EntryRuleBinding.h"
#include "ui/FileDialogs.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MessageBoxes.h"
#include "ui/SequenceRunner.h"
#include "ui/ServParaMessages.h"
#include "ui/ToolRegistry.h"
#include "ui/ToolWindowSupport.h"
#include "ui/UiText.h"
#include "ui_CServParaDlg.h"

namespace pst {
namespace {

// Fits the tool host beside the tool list of a screen 960 pixels wide (1920 at twice the size).
constexpr int kWidestWindow = 740;

}  // namespace

// The width set at the end is the preferred one, capped at 740 but never below the minimum: a
// preferred 800 with a minimum of 600 gives 740, with a minimum of 760 it gives 760.
CServParaDlg::CServParaDlg(const TerminalAccess& access, std::string paramPath, QWidget* parent)
    : ToolWindow(parent),
      m_ui(new Ui::CServParaDlg),
      m_access(access),
      m_table(access.Control()),
      m_paramPath(std::move(paramPath)) {
    // Logged here, not by each NAM page: one opening, one line.
    LogToolOpened(kCaptionServPara);
    m_ui->setupUi(this);
    NameFieldsByTheirLabels(*this);
    ApplyEntryRule(*m_ui->spcEdit, entry::kSpc);
    // The pages' copies of the access hand their exchanges to the window's sequences.
    m_sequenceBar = new CSequenceBar(this);
    m_ui->windowLayout->addWidget(m_sequenceBar);
    m_sequences = std::make_unique<SequenceRunner>(m_access.Control(), *m_sequenceBar);
    // Has to happen before the pages are created, because each keeps its own copy of m_access and
    // a copy made earlier would lack the runner.
    m_access.SetSequenceRunner(m_sequences.get());
    connect(m_sequences.get(), &SequenceRunner::runningChanged, this,
            &CServParaDlg::OnSequenceRunning);

    m_namSet = new CNamSetPage(m_access, m_paramPath, m_ui->namTab);
    m_ui->namTab->layout()->addWidget(m_namSet);
    m_mip = new CMipPage(m_access, m_paramPath, m_ui->mipTab);
    m_ui->mipTab->layout()->addWidget(m_mip);
    m_others = new COthersPage(m_access, m_paramPath, m_ui->othersTab);
    m_ui->othersTab->layout()->addWidget(m_others);
    // The order must be that of the tabs, since CurrentPage uses the tab's index to pick from this
    // array.
    m_pages = {m_namSet, m_mip, m_others};
    // Set before currentChanged is connected, so it doesn't call OnTabChanged.
    m_ui->tabs->setCurrentIndex(0);
    // The pages first, then the row under them, as they read.
    PlaceAfterInTabOrder(*m_ui->tabs,
                         {m_ui->spcEdit, m_ui->readButton, m_ui->writeButton, m_ui->resetButton,
                          m_ui->importButton, m_ui->exportButton, m_ui->quitButton});

    connect(m_ui->tabs, &QTabWidget::currentChanged, this, &CServParaDlg::OnTabChanged);
    // The pages' own SPC steps use what the window's field holds.
    connect(m_ui->spcEdit, &QLineEdit::textChanged, this, [this](const QString& spc) {
        // Once typed, the SPC is in memory, so core dumps must not hold it.
        if (!spc.isEmpty()) KeepSecretsOutOfDumps();
        for (IServParaPage* page : m_pages) page->SetSpc(U8(spc));
    });
    connect(m_ui->readButton, &QPushButton::clicked, this, &CServParaDlg::OnRead);
    connect(m_ui->writeButton, &QPushButton::clicked, this, &CServParaDlg::OnWrite);
    connect(m_ui->resetButton, &QPushButton::clicked, this, &CServParaDlg::OnReset);
    connect(m_ui->importButton, &QPushButton::clicked, this, &CServParaDlg::OnImport);
    connect(m_ui->exportButton, &QPushButton::clicked, this, &CServParaDlg::OnExport);
    connect(m_ui->quitButton, &QPushButton::clicked, this, &CServParaDlg::OnQuit);
    // Refreshes the current page too, so it can't be called before m_pages is filled.
    UpdateButtons();
    // The fields give up some of their width before the window needs a scroll bar across.
    setFixedSize(std::max(minimumSizeHint().width(), std::min(sizeHint().width(), kWidestWindow)),
                 sizeHint().height());
}

CServParaDlg::~CServParaDlg() = default;

std::unique_ptr<ToolWindow> CServParaDlg::Make(QWidget* parent) {
    CToolApp* app = CToolApp::Instance();
    // Without the application object there is no terminal access to hand over, and the caller gets
    // no window.
    if (!app) return nullptr;
    return std::make_unique<CServParaDlg>(TerminalAccess::OfApp(*app), ServParaPath(), parent);
}

// Keeps the window busy for as long as the object lives, so that every early return in the file
// actions enables the buttons again. The destructor sets the flag to false and not to its former
// value, so scopes must not be nested or overlap a sequence.
CServParaDlg::BusyScope::BusyScope(CServParaDlg& window) : m_window(window) {
    m_window.m_busy = true;
    m_window.UpdateButtons();
}

CServParaDlg::BusyScope::~BusyScope() {
    m_window.m_busy = false;
    m_window.UpdateButtons();
}

IServParaPage& CServParaDlg::CurrentPage() const {
    // The tab widget reports -1 when no tab is current; the first page then stands in. An index
    // beyond the pages makes at() throw.
    const int tab = m_ui->tabs->currentIndex();
    return *m_pages.at(static_cast<size_t>(tab < 0 ? 0 : tab));
}

bool CServParaDlg::CanClose() {
    // The sequence is still working with the pages, which would go away with the window.
    if (IsBusy()) {
        ShowTextMessage(this, kTextSequenceRuns, kCaptionServPara, kMbIconInformation);
        return false;
    }
    bool saved = m_namSet->ExportFile(m_paramPath);
    // The export stands on the left of && so that it runs even if an earlier page failed; turned
    // round, one failure would keep the remaining pages from being saved.
    saved = m_mip->ExportFile(m_paramPath) && saved;
    saved = m_others->ExportFile(m_paramPath) && saved;
    if (saved) return true;
    // What is on the pages would be lost unseen: the technician decides.
    const std::string text =
        SafeFormat(TextTable::Instance().Text(kTextServParaNotSaved), {m_paramPath});
    Logger::Instance().LogText(text);
    // Yes lets the window close although not everything was saved; any other answer keeps it open.
    return ShowGivenTextMessage(this, text, kCaptionError, kMbYesNo | kMbIconWarning) == kIdYes;
}

// Asks the runner, not m_busy, which is also set while a file dialog of import or export is open.
bool CServParaDlg::IsBusy() const { return m_sequences->IsRunning(); }

int CServParaDlg::HandleEvent(Notification& n) {
    // The status decides whether the terminal is ready, and with it which buttons may be used.
    if (n.IsStatus()) UpdateButtons();
    return 0;
}

void CServParaDlg::UpdateButtons() {
    // Read, write and reset need a ready terminal; the buttons below work on files or the window
    // and need only that nothing else is running.
    const bool terminalActions = !m_busy && m_access.IsReady();
    for (QPushButton* button : {m_ui->readButton, m_ui->writeButton, m_ui->resetButton})
        button->setEnabled(terminalActions);
    for (QPushButton* button : {m_ui->importButton, m_ui->exportButton, m_ui->quitButton})
        button->setEnabled(!m_busy);
    CurrentPage().UpdateControls();
}

// UpdateButtons refreshes just the page in front, so a page that was hidden during a status change
// catches up when its tab is selected.
void CServParaDlg::OnTabChanged() { CurrentPage().UpdateControls(); }

// One sequence from the SPC check to the page's last item: the page's own part runs its
// exchanges on the same sequence, and shows their results here on the GUI thread.
void CServParaDlg::OnRead() {
    // Must be a named local: it keeps the sequence open until the method returns, so the page's
    // ReadTable below is still part of it. The button's text becomes the action shown in the bar.
    const SequenceRunner::Scope sequence(*m_sequences, m_ui->readButton->text(),
                                         SequenceRunner::Effect::kReads);
    // Taken from the widget before the exchange starts, so the lambda doesn't touch the field.
    const std::string spc = U8(m_ui->spcEdit->text());
    // The page reports its own read; what is raised here is the SPC check's.
    if (const uint32_t code = m_access.Locked([this, &spc] { m_table.BeginRead(spc); })) {
        ReportError(this, code, 0);
        return;
    }
    CurrentPage().ReadTable();
}

void CServParaDlg::OnWrite() {
    const SequenceRunner::Scope sequence(*m_sequences, m_ui->writeButton->text(),
                                         SequenceRunner::Effect::kWrites);
    const std::string spc = U8(m_ui->spcEdit->text());
    // As with reading, a code other than 0 ends the action here, and nothing of the page is
    // written without a successful start.
    if (const uint32_t code = m_access.Locked([this, &spc] { m_table.BeginWrite(spc); })) {
        ReportError(this, code, 0);
        return;
    }
    CurrentPage().WriteTable();
}

void CServParaDlg::OnReset() {
    // Asked before the scope is opened, so the bar doesn't appear and the window isn't locked
    // while the question is open.
    if (!ConfirmAndLog(this, kTextAskReset, kCaptionServPara)) return;
    const SequenceRunner::Scope sequence(*m_sequences, m_ui->resetButton->text(),
                                         SequenceRunner::Effect::kWrites);
    // No message: the terminal restarts, and the status poll shows it.
    if (const uint32_t code = m_access.Run([this] { m_table.ResetTerminal(); }))
        Logger::Instance().LogCode(code);
}

void CServParaDlg::OnSequenceRunning(bool running) {
    // Follows the runner's signal, so the flag is set and cleared with the sequence itself. The
    // bar lies outside the tabs, which keeps its Cancel usable while they are disabled.
    m_busy = running;
    // The pages' fields are the sequence's until it ends.
    m_ui->tabs->setEnabled(!running);
    m_ui->spcEdit->setEnabled(!running);
    UpdateButtons();
}

void CServParaDlg::OnImport() {
    // Taken before the dialog opens, so the window's buttons are disabled for as long as a file is
    // being chosen and loaded.
    const BusyScope busy(*this);
    const auto path = ShowFileDialog(FileDialogRequest::For(this, FileDialogRequest::Kind::kOpen,
                                                            QStringLiteral("hcp files(*.hcp)"),
                                                            QStringLiteral("hcp")));
    if (!path) return;
    // Checked on the chosen path, since the dialog's filter alone doesn't rule out a name typed by
    // hand.
    if (!IsHcpPath(*path)) {
        ShowTextMessage(this, kTextNotHcpFile, kCaptionError, kMbIconError);
        return;
    }
    // Only the page on the current tab takes values from the file. The results are then examined
    // from the worst down: not opened, no known keys found, some keys refused.
    const ImportResult result = CurrentPage().ImportFile(*path);
    if (!result.opened) {
        ReportError(this, kTextFileNotFound, 0);
        return;
    }
    if (result.found.empty()) {
        ReportError(this, kTextImportNoKeys, 0);
        return;
    }
    if (!result.refused.empty()) {
        std::string keys;
        // Joins the keys with commas: two refused keys A and B give "A, B".
        for (const auto& key : result.refused) keys += (keys.empty() ? "" : ", ") + key;
        const std::string text =
            SafeFormat(TextTable::Instance().Text(kTextImportRefused), {keys.c_str()});
        Logger::Instance().LogText(text);
        ShowGivenTextMessage(this, text, kCaptionServPara, kMbIconWarning);
        // With refused keys the warning takes the place of the message that the import is done.
        return;
    }
    Logger::Instance().LogCode(kTextImportDone);
    ShowInformation(this, kTextImportDone, kCaptionServPara);
}

void CServParaDlg::OnExport() {
    const BusyScope busy(*this);
    const auto chosen = ShowFileDialog(
        FileDialogRequest::For(this, FileDialogRequest::Kind::kHcpExport,
                               QStringLiteral("hcp Files(*.hcp)"), QStringLiteral("hcp")));
    if (!chosen) return;
    Logger::Instance().LogCode(kLogExport);
    // The name is completed first, and the completed path is the one that is checked and written.
    const std::string path = CompleteHcpPath(*chosen);
    if (!IsHcpPath(path)) {
        ShowTextMessage(this, kTextNotHcpFile, kCaptionError, kMbIconError);
        return;
    }
    // Exports the current page alone, unlike CanClose, which saves all three to the parameter
    // file.
    if (!CurrentPage().ExportFile(path)) {
        ReportError(this, kTextFileNotFound, 0);
        return;
    }
    Logger::Instance().LogCode(kTextExportDone);
    ShowInformation(this, kTextExportDone, kCaptionServPara);
}

void CServParaDlg::OnQuit() {
    // Closing the tool deletes this window: not from inside its own button's click.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Nothing of the window is captured and the timer's context is the application, so this
        // stays valid even if the window is gone by then. The registry may be gone as well, hence
        // the check.
        if (ToolRegistry* registry = ToolRegistry::Existing()) registry->SelectTool(-1);
    });
}

}  // namespace pst
