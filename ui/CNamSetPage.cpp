/*
 * Puts the NAMs on tabs over one shared model, with the choice of the current NAM below them. Each
 * CNamPage edits its own part of m_model directly, so a write needs no collecting step. Changing
 * tabs tells the model which NAM is selected, and WriteTable checks that one. After a read or an
 * import ShowSet brings the combo box and all pages up to date.
 */
#include "ui/CNamSetPage.h"

#include <QSignalBlocker>

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/TransferCodes.h"
#include "ui/CNamPage.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MessageBoxes.h"
#include "ui/ServParaMessages.h"
#include "ui/UiText.h"
#include "ui_CNamSetPage.h"

namespace pst {

CNamSetPage::CNamSetPage(const TerminalAccess& access, const std::string& path, QWidget* parent)
    : QWidget(parent),
      m_ui(new Ui::CNamSetPage),
      m_access(access),
      m_transfer(access.Control(), m_model) {
    m_ui->setupUi(this);
    const std::string tabFormat = TextTable::Instance().Text(kTextNamTab);
    for (size_t nam = 0; nam < m_pages.size(); ++nam) {
        // The page keeps a reference to this NamFields, so a later import or read has to refill
        // the same object, not replace it.
        m_pages[nam] = new CNamPage(m_model.Page(nam), m_ui->namTabs);
        m_pages[nam]->setObjectName(QStringLiteral("namPage%1").arg(nam + 1));
        // Tabs count from 1 and get a digit shortcut: index 0 puts "&1" into the format, reached
        // with Alt+1.
        m_ui->namTabs->addTab(m_pages[nam],
                              Q(SafeFormat(tabFormat, {"&" + std::to_string(nam + 1)})));
    }
    for (const auto& entry : m_model.CurNam().Entries()) m_ui->curNamCombo->addItem(Q(entry.text));
    // Under the NAM pages, so reached after them.
    PlaceAfterInTabOrder(*m_ui->namTabs, {m_ui->curNamCombo});
    // Connected after the entries are added, because the first item added to an empty combo box
    // becomes current and would reach SelectCurNam as index 0.
    connect(m_ui->curNamCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model.SelectCurNam(index); });

    if (!m_model.ImportFile(path).opened)
        Logger::Instance().LogText(
            SafeFormat(TextTable::Instance().Text(kTextServParaFileMissing), {path}));
    ShowSet();
    m_ui->namTabs->setCurrentIndex(0);
    // Connected after the first tab is chosen, so SelectTab isn't called during construction and
    // the model's own initial tab counts until the user switches.
    connect(m_ui->namTabs, &QTabWidget::currentChanged, this, &CNamSetPage::OnTabChanged);
}

CNamSetPage::~CNamSetPage() = default;

void CNamSetPage::ShowSet() {
    {
        // Keeps the redraw from calling SelectCurNam as if the user had made a choice.
        const QSignalBlocker blocker(m_ui->curNamCombo);
        m_ui->curNamCombo->setCurrentIndex(m_model.CurNam().Selection());
    }
    for (CNamPage* page : m_pages) page->Show();
}

void CNamSetPage::OnTabChanged(int tab) {
    // QTabWidget reports -1 when no tab is left, which the cast to size_t would turn into an index
    // far outside m_pages.
    if (tab < 0) return;
    m_model.SelectTab(static_cast<size_t>(tab));
    m_pages[static_cast<size_t>(tab)]->Show();
}

void CNamSetPage::WriteTable() {
    // Refused before the SPC goes out: a partly typed IMSI would not be written, and the
    // terminal would keep its old one behind a "done".
    if (const std::string field = m_model.Page(m_model.SelectedTab()).IncompleteImsi();
        !field.empty()) {
        const std::string text =
            SafeFormat(TextTable::Instance().Text(kTextImsiIncomplete), {field});
        Logger::Instance().LogText(text);
        ShowGivenTextMessage(this, text, kCaptionError, kMbIconError);
        return;
    }
    const uint32_t code = m_access.Run([this] { m_transfer.WriteTable(); });
    ReportOutcome(this, code, kTextNamWriteFailed, kTextWriteTableDone, kCaptionServPara,
                  m_access.PartlyWritten());
}

void CNamSetPage::ReadTable() {
    const uint32_t code = m_access.Run([this] { m_transfer.ReadTable(); });
    // Refreshes every page even after a failure, so the tabs show what the model holds before the
    // outcome is reported.
    ShowSet();
    ReportOutcome(this, code, kTextNamReadFailed, kTextReadTableDone, kCaptionServPara);
}

ImportResult CNamSetPage::ImportFile(const std::string& path) {
    ImportResult result = m_model.ImportFile(path);
    ShowSet();
    return result;
}

}  // namespace pst
