#pragma once

#include <QValidator>

#include "servpara/EntryRule.h"

class QLineEdit;

namespace pst {

// Refuses a text with a character that the rule does not allow; the edit's text limit keeps
// the length.
class EntryRuleValidator : public QValidator {
    Q_OBJECT

public:
    EntryRuleValidator(const EntryRule& rule, QObject* parent) : QValidator(parent), m_rule(rule) {}

    State validate(QString& input, int& pos) const override;

private:
    EntryRule m_rule;
};

// Sets up an edit to take what the rule accepts: its text limit, and for a number edit the
// characters and the value range, for a plain edit the characters.
void ApplyEntryRule(QLineEdit& edit, const EntryRule& rule);

}  // namespace pst
