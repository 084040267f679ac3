#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QSpinBox>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "servpara/EntryRule.h"
#include "ui/EntryRuleBinding.h"
#include "ui/UiText.h"

namespace pst {

// Binds a page's widgets to its model, which names its fields with the enumerations Text,
// Choice and Check. What the user enters goes into the model at once, where the model's rules
// decide; Show puts the model's values back into every widget. The page itself holds no value.
template <class Model>
class PageBinding {
public:
    using Text = typename Model::Text;
    using Choice = typename Model::Choice;
    using Check = typename Model::Check;

    // `edited` runs after each entry the user makes.
    explicit PageBinding(Model& model, std::function<void()> edited = {})
        : m_model(model), m_edited(std::move(edited)) {}
    PageBinding(const PageBinding&) = delete;
    PageBinding& operator=(const PageBinding&) = delete;

    void Bind(QLineEdit* edit, Text field) {
        ApplyEntryRule(*edit, m_model.RuleOf(field));
        m_texts.emplace_back(edit, field);
        QObject::connect(edit, &QLineEdit::textChanged, &m_context,
                         [this, edit, field](const QString& text) {
                             if (m_showing) return;
                             // A text the rule refuses (a number typed half-way) stays out of
                             // the model; the edit restores a valid one when it is left.
                             m_model.EnterText(field, U8(text));
                             Entered(edit);
                         });
    }

    // A decimal field shown as a spin box within the rule's range.
    void Bind(QSpinBox* spin, Text field) {
        if (const auto& range = m_model.RuleOf(field).range) spin->setRange(range->min, range->max);
        m_spins.emplace_back(spin, field);
        QObject::connect(spin, &QSpinBox::valueChanged, &m_context, [this, spin, field](int value) {
            if (m_showing) return;
            m_model.EnterText(field, std::to_string(value));
            Entered(spin);
        });
    }

    // The entries come from the model's choice list.
    void Bind(QComboBox* combo, Choice choice) {
        combo->clear();
        for (const auto& entry : m_model.GetChoice(choice).Entries()) combo->addItem(Q(entry.text));
        m_combos.emplace_back(combo, choice);
        QObject::connect(combo, &QComboBox::currentIndexChanged, &m_context,
                         [this, combo, choice](int index) {
                             if (m_showing || index < 0) return;
                             m_model.Select(choice, index);
                             Entered(combo);
                         });
    }

    void Bind(QAbstractButton* box, Check check) {
        m_boxes.emplace_back(box, check);
        QObject::connect(box, &QAbstractButton::toggled, &m_context, [this, box, check](bool on) {
            if (m_showing) return;
            m_model.SetChecked(check, on);
            Entered(box);
        });
    }

    // The field's rule changed: the edit takes the new rule and the model's text.
    void Reapply(QLineEdit* edit, Text field) {
        const bool showing = std::exchange(m_showing, true);
        ApplyEntryRule(*edit, m_model.RuleOf(field));
        edit->setText(Q(m_model.GetText(field)));
        m_showing = showing;
    }

    void Show() { ShowExcept(nullptr); }

private:
    void Entered(const QWidget* source) {
        // An entry may change other fields (the IMSI copied into the IMSI_T).
        ShowExcept(source);
        if (m_edited) m_edited();
    }

    void ShowExcept(const QWidget* source) {
        const bool showing = std::exchange(m_showing, true);
        for (const auto& [edit, field] : m_texts) {
            const QString text = Q(m_model.GetText(field));
            if (edit != source && edit->text() != text) edit->setText(text);
        }
        for (const auto& [spin, field] : m_spins) {
            if (spin != source) spin->setValue(static_cast<int>(DecimalOf(m_model.GetText(field))));
        }
        for (const auto& [combo, choice] : m_combos)
            combo->setCurrentIndex(m_model.GetChoice(choice).Selection());
        for (const auto& [box, check] : m_boxes) box->setChecked(m_model.IsChecked(check));
        m_showing = showing;
    }

    Model& m_model;
    std::function<void()> m_edited;
    // The context of every connection: they end with the binding, before the widgets go.
    QObject m_context;
    bool m_showing = false;
    std::vector<std::pair<QLineEdit*, Text>> m_texts;
    std::vector<std::pair<QSpinBox*, Text>> m_spins;
    std::vector<std::pair<QComboBox*, Choice>> m_combos;
    std::vector<std::pair<QAbstractButton*, Check>> m_boxes;
};

}  // namespace pst
