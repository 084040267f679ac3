/*
 * Turns an EntryRule into the limits of a line edit. ApplyEntryRule sets the length, then either
 * configures the characters of a CNumberEdit or gives another edit a validator with its own copy
 * of the rule.
 */
#include "ui/EntryRuleBinding.h"

#include <QLineEdit>

#include "ui/CNumberEdit.h"

namespace pst {
namespace {

void ApplyToNumberEdit(CNumberEdit& edit, const EntryRule& rule) {
    switch (rule.chars) {
        case CharSet::kDecimal:
            edit.SetCharMode(CNumberEdit::kDecimal);
            if (rule.range) edit.SetRange(rule.range->min, rule.range->max);
            break;
        case CharSet::kHex:
            edit.SetCharMode(CNumberEdit::kHexadecimal);
            break;
        case CharSet::kDial:
            edit.SetCustomCharRange(u'0', u'9');
            edit.AddCharRange(u'#', u'#');
            edit.AddCharRange(u'*', u'*');
            break;
        case CharSet::kText:
        case CharSet::kAny:
            edit.SetCustomCharRange(u' ', u'~');
            break;
    }
}

}  // namespace

QValidator::State EntryRuleValidator::validate(QString& input, int&) const {
    for (QChar c : input) {
        // The range test must come before the cast: cut to eight bits, U+0130 would become 0x30
        // and pass as the digit 0.
        if (c.unicode() > 0x7F || !IsAllowedChar(m_rule, static_cast<char>(c.unicode())))
            return Invalid;
    }
    return Acceptable;
}

void ApplyEntryRule(QLineEdit& edit, const EntryRule& rule) {
    edit.setMaxLength(static_cast<int>(rule.maxLength));
    if (auto* number = qobject_cast<CNumberEdit*>(&edit)) {
        ApplyToNumberEdit(*number, rule);
        return;
    }
    // setValidator does not delete the validator it replaces, so repeated calls would pile them up
    // on the edit. The cast picks out only this class, and a validator of another type is left to
    // its owner.
    const auto* previous = qobject_cast<const EntryRuleValidator*>(edit.validator());
    edit.setValidator(rule.chars == CharSet::kAny ? nullptr : new EntryRuleValidator(rule, &edit));
    delete previous;
}

}  // namespace pst
