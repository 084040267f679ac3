/*
 * Shows a 32-bit address as four line edits and puts it together again from their texts, which are
 * the only state. User edits are announced through addressEdited with the whole address.
 */
#include "ui/CIpAddressCtrl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace pst {

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* octet = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]")), this);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0) layout->addWidget(new QLabel(QStringLiteral("."), this));
        QLineEdit* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("octet%1").arg(i));
        field->setMaxLength(3);
        field->setValidator(octet);
        field->setAlignment(Qt::AlignCenter);
        field->setMaximumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        // textEdited fires for typing but not for setText, so SetAddress emits nothing and a
        // listener may call it without a loop.
        connect(field, &QLineEdit::textEdited, this, [this] { emit addressEdited(Address()); });
        layout->addWidget(field);
        m_fields[i] = field;
    }
}

uint32_t CIpAddressCtrl::Address() const {
    uint32_t address = 0;
    for (const QLineEdit* field : m_fields) address = (address << 8) | field->text().toUInt();
    return address;
}

void CIpAddressCtrl::SetAddress(uint32_t address) {
    // The first field takes the top byte: the shift is 24 for i = 0 and 0 for i = 3.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number((address >> (8 * (3 - i))) & 0xFF));
}

}  // namespace pst
