#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace pst {

class TerminalSequence;

// The line under a tool window's buttons while a terminal sequence runs: what it does, how far
// it is ("item 7 of 20") and Cancel, which stops it at the next item.
class CSequenceBar : public QWidget {
    Q_OBJECT

public:
    explicit CSequenceBar(QWidget* parent = nullptr);

    // Shows the sequence until Hide; `action` names what it does.
    void Show(TerminalSequence& sequence, const QString& action);
    void Hide();
    QString Text() const;
    QPushButton* CancelButton() const { return m_cancel; }

private:
    void ShowProgress(int item, int expected);

    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;
    TerminalSequence* m_sequence = nullptr;
    QString m_action;
};

}  // namespace pst
