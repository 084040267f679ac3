/*
 * Shows the progress of a running sequence and passes a press of Cancel on to it. Show attaches a
 * sequence and Hide detaches it; between the two, its progress signal updates the text.
 */
#include "ui/CSequenceBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/TerminalSequence.h"

namespace pst {

CSequenceBar::CSequenceBar(QWidget* parent)
    : QWidget(parent),
      m_text(new QLabel(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("sequenceBar"));
    m_text->setObjectName(QStringLiteral("sequenceText"));
    m_cancel->setObjectName(QStringLiteral("sequenceCancel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Cancel only requests the stop; the bar stays until Hide is called.
        if (!m_sequence) return;
        m_sequence->Cancel();
        m_cancel->setEnabled(false);
        m_text->setText(m_text->text() + QStringLiteral(" (stopping before the next item)"));
    });
    setVisible(false);
}

void CSequenceBar::Show(TerminalSequence& sequence, const QString& action) {
    // Kept as a plain pointer, not owned: Hide must be called before the sequence goes away.
    m_sequence = &sequence;
    // A button's text names the action, without its mnemonic.
    m_action = QString(action).remove(QLatin1Char('&'));
    m_text->setText(m_action + QStringLiteral("..."));
    m_cancel->setEnabled(true);
    connect(&sequence, &TerminalSequence::progressed, this, &CSequenceBar::ShowProgress);
    setVisible(true);
}

void CSequenceBar::Hide() {
    if (m_sequence) disconnect(m_sequence, nullptr, this, nullptr);
    m_sequence = nullptr;
    setVisible(false);
}

QString CSequenceBar::Text() const { return m_text->text(); }

void CSequenceBar::ShowProgress(int item, int expected) {
    // Progress that still arrives after Cancel would overwrite the note about stopping.
    if (!m_sequence || m_sequence->CancelRequested()) return;
    m_text->setText(QStringLiteral("%1: item %2 of %3").arg(m_action).arg(item).arg(expected));
}

}  // namespace pst
