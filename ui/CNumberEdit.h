#pragma once

#include <QLineEdit>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace pst {

// An edit box for numbers: it refuses, with a warning beep and a message of what it takes,
// every keystroke or paste that would put a disallowed character into it or take the number
// out of its range, and restores
// the previous text when it loses the focus with a value that is not valid.
class CNumberEdit : public QLineEdit {
    Q_OBJECT

public:
    enum CharMode : int { kDecimal = 0, kHexadecimal = 1, kCustom = 2 };
    using CharRange = std::pair<QChar, QChar>;
    using ValueRange = std::pair<int32_t, int32_t>;

    explicit CNumberEdit(QWidget* parent = nullptr);

    void SetCharMode(int mode);
    void SetCustomCharRange(QChar first, QChar last);
    void AddCharRange(QChar first, QChar last);
    // Decimal mode with this one value range.
    void SetRange(int32_t minimum, int32_t maximum);
    int CharModeValue() const { return m_mode; }

    bool IsAllowed(QChar c) const;
    // What the field takes, as said when it refuses a key.
    QString RefusalText() const;
    // What was said at the last refusal; empty before the first.
    const QString& LastRefusal() const { return m_lastRefusal; }
    // The range check: partial while typing, whole for a finished value.
    bool RangeCheck(const QString& text, bool whole) const;
    // Puts the clipboard's text in place of the selection, when the result is allowed.
    void Paste();
    // The paste entry of a standard edit menu, or none.
    static QAction* FindPasteAction(const QMenu& menu);

signals:
    // A keystroke or paste was refused.
    void warningBeep();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The text after `insert` replaces the selection (or goes in at the cursor).
    QString ResultOfInsert(const QString& insert) const;
    void PasteText(const QString& pasted);
    void Beep();

    int m_mode = kDecimal;
    std::vector<CharRange> m_charRanges;
    std::vector<ValueRange> m_valueRanges;
    QString m_textAtFocus;
    QString m_lastRefusal;
};

}  // namespace pst
