/*
 * Pairs labels with input fields and turns the label texts into accessible names. Labels are
 * handled first, each leading to a field through its buddy or its object name; item views still
 * unnamed then fall back to their group's title. A name already present is kept.
 */
#include "ui/AccessibleNames.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/CIpAddressCtrl.h"

namespace pst {
namespace {

constexpr const char* kFieldSuffixes[] = {"Edit", "Combo", "Spin", "List", "Address"};

QString Plain(QString text) {
    return text.remove(QLatin1Char('&')).remove(QLatin1Char(':')).simplified();
}

// The nearest enclosing group box decides, even if its title is empty.
QString GroupTitle(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (const auto* group = qobject_cast<const QGroupBox*>(w)) return Plain(group->title());
    return {};
}

QString WithGroup(const QWidget* widget, const QString& name) {
    const QString group = GroupTitle(widget);
    return group.isEmpty() || group == name ? name : group + QLatin1Char(' ') + name;
}

QWidget* FieldOf(QWidget& root, const QLabel& label) {
    if (label.buddy()) return label.buddy();
    const QString name = label.objectName();
    if (!name.endsWith(QStringLiteral("Label"))) return nullptr;
    // For "mccLabel" this leaves "mcc", so "mccEdit" is looked for before "mccCombo".
    const QString stem = name.chopped(5);
    for (const char* suffix : kFieldSuffixes)
        if (auto* field = root.findChild<QWidget*>(stem + QLatin1String(suffix))) return field;
    return nullptr;
}

void Name(QWidget& field, const QString& name) {
    // This early return also keeps the part names of an address field that already has a name.
    if (!field.accessibleName().isEmpty()) return;
    field.setAccessibleName(name);
    if (!qobject_cast<CIpAddressCtrl*>(&field)) return;
    const QList<QLineEdit*> parts = field.findChildren<QLineEdit*>();
    for (int i = 0; i < parts.size(); ++i)
        parts[i]->setAccessibleName(QStringLiteral("%1 part %2").arg(name).arg(i + 1));
}

}  // namespace

void NameFieldsByTheirLabels(QWidget& root) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
        QWidget* field = FieldOf(root, *label);
        if (!field) continue;
        // A field that Tab cannot reach gets no buddy, but is still named below.
        if (!label->buddy() && (field->focusPolicy() & Qt::TabFocus)) label->setBuddy(field);
        Name(*field, WithGroup(field, Plain(label->text())));
    }
    for (QAbstractItemView* list : root.findChildren<QAbstractItemView*>())
        if (list->accessibleName().isEmpty()) Name(*list, GroupTitle(list));
}

}  // namespace pst
