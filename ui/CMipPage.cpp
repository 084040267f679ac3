/*
 * Ties the Mobile IP form to m_model, which holds the values. Edits reach the model through
 * m_binding and the address and list signals, and Show copies the model back into the widgets.
 * Transfers and imports change or read the model alone, so ReadTable and ImportFile call Show
 * afterwards. The list is redrawn from the model's rows too, and its selected row is model state
 * that a redraw has to preserve.
 */
#include "ui/CMipPage.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextTable.h"
#include "servpara/ServParaCodes.h"
#include "servpara/TransferCodes.h"
#include "ui/AccessibleNames.h"
#include "ui/CIpAddressCtrl.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MessageBoxes.h"
#include "ui/UiText.h"
#include "ui_CMipPage.h"

namespace pst {

using Text = MipPageModel::Text;
using Choice = MipPageModel::Choice;
using Check = MipPageModel::Check;
using Address = MipPageModel::Address;

// m_transfer and m_binding are built on m_model, so the header has to keep m_model declared before
// both of them.
CMipPage::CMipPage(const TerminalAccess& access, const std::string& path, QWidget* parent)
    : QWidget(parent),
      m_ui(new Ui::CMipPage),
      m_access(access),
      m_transfer(access.Control(), m_model),
      m_binding(m_model) {
    m_ui->setupUi(this);
    NameFieldsByTheirLabels(*this);
    const std::pair<QLineEdit*, Text> edits[] = {
        {m_ui->retryNumEdit, Text::kRetryNum}, {m_ui->rraTimeEdit, Text::kRraTime},
        {m_ui->haSsEdit, Text::kHaSs},         {m_ui->aaaSsEdit, Text::kAaaSs},
        {m_ui->haSpiEdit, Text::kHaSpi},       {m_ui->aaaSpiEdit, Text::kAaaSpi},
        {m_ui->naiEdit, Text::kNai},
    };
    for (const auto& [edit, field] : edits) m_binding.Bind(edit, field);
    m_binding.Bind(m_ui->modeCombo, Choice::kMode);
    m_binding.Bind(m_ui->retryIntervalCombo, Choice::kRetryInterval);
    m_binding.Bind(m_ui->mnHaCombo, Choice::kMnHa);
    m_binding.Bind(m_ui->qcDrsCombo, Choice::kQcDrs);
    m_binding.Bind(m_ui->activeCombo, Choice::kActive);
    m_binding.Bind(m_ui->profileEnableCheck, Check::kProfileEnable);
    m_binding.Bind(m_ui->revTunnelCheck, Check::kRevTunnel);

    // The order has to match the Address enumerators, because the index is cast to Address: the
    // control at index 1, priHaAddress, stands for the Address with value 1.
    m_addresses = {m_ui->homeAddress, m_ui->priHaAddress, m_ui->secHaAddress};
    for (size_t i = 0; i < m_addresses.size(); ++i) {
        // The index is captured by value, as the loop variable is gone by the time the signal
        // fires.
        connect(m_addresses[i], &CIpAddressCtrl::addressEdited, this, [this, i](uint32_t address) {
            m_model.SetAddress(static_cast<Address>(i), address);
        });
    }

    QTableWidget* list = m_ui->profileList;
    LetTabLeave(*list);
    list->setColumnCount(static_cast<int>(MipPageModel::kListColumns));
    for (size_t c = 0; c < MipPageModel::kListColumns; ++c)
        list->setHorizontalHeaderItem(static_cast<int>(c),
                                      new QTableWidgetItem(Q(MipPageModel::kListHeaders[c])));
    // Whole NAIs and addresses; the space left goes to the last column.
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    // Cells are read-only because ShowList rebuilds them from the model; text typed into one would
    // never reach a profile.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Of the signal's four arguments only the new current row is taken; it is -1 when no cell is
    // current.
    connect(list, &QTableWidget::currentCellChanged, this,
            [this](int row) { m_model.SelectRow(row); });

    connect(m_ui->addButton, &QPushButton::clicked, this, &CMipPage::OnAdd);
    connect(m_ui->editButton, &QPushButton::clicked, this, &CMipPage::OnEdit);
    connect(m_ui->deleteButton, &QPushButton::clicked, this, &CMipPage::OnDelete);

    // Comes last because ImportFile ends in Show, which dereferences m_addresses and needs the
    // bindings and list columns in place.
    ImportFile(path);
}

// Defined here, where Ui::CMipPage is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
CMipPage::~CMipPage() = default;

void CMipPage::Show() {
    m_binding.Show();
    for (size_t i = 0; i < m_addresses.size(); ++i)
        m_addresses[i]->SetAddress(m_model.GetAddress(static_cast<Address>(i)));
    ShowList();
}

void CMipPage::ShowList() {
    QTableWidget* list = m_ui->profileList;
    // Without the blocker, changing the rows could emit currentCellChanged, and SelectRow would
    // overwrite the model's selection before it is read below.
    const QSignalBlocker blocker(list);
    const auto& rows = m_model.Rows();
    list->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto* cell = new QTableWidgetItem(Q(rows[r][c]));
            cell->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the cell and deletes the one it replaces, so repeated
            // redraws don't pile up items.
            list->setItem(static_cast<int>(r), static_cast<int>(c), cell);
        }
    }
    list->clearSelection();
    // A row outside the table, such as -1, leaves no cell current.
    list->setCurrentCell(m_model.SelectedRow(), 0);
    // The model picks the caption, so it is set again on each redraw. The leading "&" makes the
    // first letter the shortcut: "Add" would become "&Add", reached with Alt+A.
    m_ui->addButton->setText(QStringLiteral("&") +
                             Q(TextTable::Instance().Text(m_model.AddButtonText())));
}

void CMipPage::OnAdd() {
    // Only kFull ends here with a message and the list left as drawn; any other result redraws it.
    if (m_model.Add(m_question) == MipPageModel::AddResult::kFull) {
        ShowTextMessage(nullptr, kTextProfilesFull, kCaptionInformation, kMbOk);
        return;
    }
    ShowList();
}

void CMipPage::OnEdit() {
    if (!m_model.Edit()) return;
    // Refreshes the fields as well as the list, unlike OnAdd and OnDelete, which redraw the list
    // alone.
    Show();
}

void CMipPage::OnDelete() {
    if (m_model.Delete(m_question)) ShowList();
}

void CMipPage::WriteTable() {
    // Refused before the SPC goes out, so nothing of the page reaches the terminal.
    if (const std::vector<size_t> awaiting = m_model.SlotsAwaitingSecrets(); !awaiting.empty()) {
        // Joins the slot numbers for the message: slots 1 and 3 give "1, 3", the separator being
        // left out while the string is still empty.
        std::string profiles;
        for (const size_t slot : awaiting)
            profiles += (profiles.empty() ? "" : ", ") + std::to_string(slot);
        const std::string text =
            SafeFormat(TextTable::Instance().Text(kTextSecretsAwaited), {profiles});
        Logger::Instance().LogText(text);
        ShowGivenTextMessage(this, text, kCaptionError, kMbIconError);
        return;
    }
    const uint32_t code = m_access.Run([this] { m_transfer.WriteMip(); });
    ReportOutcome(this, code, kTextTransferFailed, kTextWriteTableDone, kCaptionInformation,
                  m_access.PartlyWritten());
}

void CMipPage::ReadTable() {
    const uint32_t code = m_access.Run([this] { m_transfer.ReadMip(); });
    // Runs whatever the code says and before the message, so after a failed read the page still
    // matches what the model now holds.
    Show();
    ReportOutcome(this, code, kTextTransferFailed, kTextReadTableDone, kCaptionInformation);
}

ImportResult CMipPage::ImportFile(const std::string& path) {
    ImportResult result = m_model.ImportFile(path);
    Show();
    return result;
}

}  // namespace pst
