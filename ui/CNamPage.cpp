/*
 * Shows one NAM's fields and carries edits back into them. The fields are held by reference, so an
 * edit lands directly in the caller's object, by way of m_binding for the single controls and
 * EnterCell for the SID/NID list. Nothing here notices when the fields change from elsewhere, so
 * whoever reads or imports new values has to call Show afterwards.
 */
#include "ui/CNamPage.h"

#include "ui/AccessibleNames.h"
#include "ui/ServParaMessages.h"
#include "ui/UiText.h"
#include "ui_CNamPage.h"

namespace pst {

using Text = NamFields::Text;
using Choice = NamFields::Choice;
using Check = NamFields::Check;

CNamPage::CNamPage(NamFields& fields, QWidget* parent)
    : QWidget(parent), m_ui(new Ui::CNamPage), m_fields(fields), m_binding(fields) {
    m_ui->setupUi(this);
    // The channel fields share the two labels above them.
    m_ui->priChAEdit->setAccessibleName(QStringLiteral("Primary channel A"));
    m_ui->priChBEdit->setAccessibleName(QStringLiteral("Primary channel B"));
    m_ui->secChAEdit->setAccessibleName(QStringLiteral("Secondary channel A"));
    m_ui->secChBEdit->setAccessibleName(QStringLiteral("Secondary channel B"));
    NameFieldsByTheirLabels(*this);

    const std::pair<QLineEdit*, Text> edits[] = {
        {m_ui->imsiMccEdit, Text::kImsiMcc},   {m_ui->imsiMncEdit, Text::kImsiMnc},
        {m_ui->imsiMsinEdit, Text::kImsiMsin}, {m_ui->timsiMccEdit, Text::kTimsiMcc},
        {m_ui->timsiMncEdit, Text::kTimsiMnc}, {m_ui->timsiMsinEdit, Text::kTimsiMsin},
        {m_ui->priChAEdit, Text::kPriChA},     {m_ui->priChBEdit, Text::kPriChB},
        {m_ui->secChAEdit, Text::kSecChA},     {m_ui->secChBEdit, Text::kSecChB},
        {m_ui->aocEdit, Text::kAoc},           {m_ui->mdnEdit, Text::kMdn},
        {m_ui->namNameEdit, Text::kNamName},
    };
    for (const auto& [edit, field] : edits) m_binding.Bind(edit, field);
    m_binding.Bind(m_ui->prefModeCombo, Choice::kPrefMode);
    m_binding.Bind(m_ui->homePageCombo, Choice::kHomePage);
    m_binding.Bind(m_ui->homeOrigCombo, Choice::kHomeOrig);
    m_binding.Bind(m_ui->roamOrigCombo, Choice::kRoamOrig);
    m_binding.Bind(m_ui->enableEvrcCheck, Check::kEnableEvrc);
    m_binding.Bind(m_ui->homeSidCheck, Check::kHomeSid);
    m_binding.Bind(m_ui->foreignSidCheck, Check::kForeignSid);
    m_binding.Bind(m_ui->foreignNidCheck, Check::kForeignNid);

    CSidNidList* list = m_ui->sidNidList;
    list->CreateEditors();
    // Show writes rows 0 to kRows - 1, so the list gets that many before the first call.
    list->ResetRows(static_cast<int>(NamFields::kRows));
    connect(list, &CEntryRuleList::cellEdited, this,
            [this](int row, int column, const QString& text) {
                // Row and column are passed on unchanged, so the list has to number its columns as
                // kSidColumn and kNidColumn do, and neither may be negative, since the cast would
                // turn it into a huge index.
                m_fields.EnterCell(static_cast<size_t>(row), static_cast<size_t>(column), U8(text));
            });
    // Fills the controls at once, so a new page already shows the values its fields hold.
    Show();
}

CNamPage::~CNamPage() = default;

void CNamPage::Show() {
    m_binding.Show();
    for (size_t row = 0; row < NamFields::kRows; ++row) {
        // Only the SID and NID columns are filled from the fields; any other column of the list is
        // left as it is.
        for (size_t column : {NamFields::kSidColumn, NamFields::kNidColumn}) {
            m_ui->sidNidList->ShowCell(static_cast<int>(row), static_cast<int>(column),
                                       Q(m_fields.Cell(row, column)));
        }
    }
}

}  // namespace pst
