/*
 * Guards a line edit so that text reaches it through checks: a typed character, a paste by key,
 * menu or middle button, and the finished value when the focus leaves. Both key presses and pastes
 * first build the text that would result, then test its characters against the ranges of the
 * current mode and, in decimal mode, its value against the value range. A refusal leaves the text
 * as it was and says what the field takes. Deletions are not checked as they happen, so the check
 * at focus loss, which falls back on the text saved at focus gain, settles whether the remaining
 * value may stay.
 */
#include "ui/CNumberEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <algorithm>
#include <memory>

namespace pst {
namespace {

const std::vector<CNumberEdit::CharRange> kDigits{{u'0', u'9'}};
const std::vector<CNumberEdit::CharRange> kHexDigits{{u'0', u'9'}, {u'a', u'f'}, {u'A', u'F'}};

// Leading decimal integer, as atoi reads it.
int64_t LeadingValue(const QString& text) {
    // Text without a leading digit gives 0, and "12a" gives 12.
    int64_t value = 0;
    for (QChar c : text) {
        // The limit is tested before the multiplication, so the largest value that can come out is
        // 2147483647 * 10 + 9, which an int64_t holds with ease.
        if (!c.isDigit() || value > INT32_MAX) break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

}  // namespace

// Starts in decimal mode without a value range: until SetRange is called, digits are accepted
// whatever number they make.
CNumberEdit::CNumberEdit(QWidget* parent) : QLineEdit(parent), m_charRanges(kDigits) {
    // Text arriving by drag or input method would pass the checks by.
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void CNumberEdit::SetCharMode(int mode) {
    // Setting the mode that is already active changes nothing, so ranges added with AddCharRange
    // survive it. Changing to decimal or hexadecimal from another mode replaces them, while
    // changing to kCustom keeps the ranges of the mode before.
    if (mode == m_mode) return;
    if (mode == kDecimal) m_charRanges = kDigits;
    if (mode == kHexadecimal) m_charRanges = kHexDigits;
    m_mode = mode;
}

void CNumberEdit::SetCustomCharRange(QChar first, QChar last) {
    // Replaces the whole character set with one range; further ranges are added afterwards with
    // AddCharRange. Value ranges stay stored but have no effect outside decimal mode.
    m_mode = kCustom;
    m_charRanges = {{first, last}};
}

void CNumberEdit::AddCharRange(QChar first, QChar last) { m_charRanges.emplace_back(first, last); }

void CNumberEdit::SetRange(int32_t minimum, int32_t maximum) {
    // The mode has to be decimal, because RangeCheck accepts everything in the other modes.
    SetCharMode(kDecimal);
    m_valueRanges = {{minimum, maximum}};
}

bool CNumberEdit::IsAllowed(QChar c) const {
    // No ranges at all means no restriction, not that nothing is allowed.
    if (m_charRanges.empty()) return true;
    return std::any_of(m_charRanges.begin(), m_charRanges.end(),
                       [c](const CharRange& r) { return c >= r.first && c <= r.second; });
}

bool CNumberEdit::RangeCheck(const QString& text, bool whole) const {
    if (m_mode != kDecimal) return true;
    // An empty decimal text is refused even without a value range. Typing never produces one, but
    // a field that was emptied gets its earlier text back at focus loss.
    if (text.isEmpty()) return false;
    const auto length = text.size();
    for (const auto& [minimum, maximum] : m_valueRanges) {
        const QString low = QString::number(minimum);
        const QString high = QString::number(maximum);
        // More characters than the maximum has can't be in range, and leading zeros count too:
        // with a maximum of 255, "0005" is refused.
        if (high.size() < length) return false;
        // With 100 to 299, a typed "3" is refused since it lies above the "2" that 299 starts
        // with, while "15" passes between "10" and "29". Comparing as text is enough because both
        // sides have the same length.
        if (low.size() == high.size()) {
            // Digit by digit: the typed prefix must lie between the bounds' prefixes.
            if (high.left(length).compare(text, Qt::CaseInsensitive) < 0 ||
                low.left(length).compare(text, Qt::CaseInsensitive) > 0)
                return false;
        } else {
            // Bounds of unequal length: for 5 to 20, "21" is refused at once, being as long as the
            // maximum and above it.
            if (length == high.size() && high.compare(text, Qt::CaseInsensitive) < 0) return false;
            // A value below the minimum may still grow while it is typed. With 5 to 20, "1" is
            // accepted as a keystroke, since "12" may follow, but refused as a whole value.
            if (whole && LeadingValue(text) < minimum) return false;
        }
    }
    return true;
}

QString CNumberEdit::ResultOfInsert(const QString& insert) const {
    // Works on a copy, so the checks see the outcome before the field changes. With "25" in the
    // field and the 5 selected, typing 9 gives "29", not "259".
    QString result = text();
    if (hasSelectedText())
        result.replace(selectionStart(), selectedText().size(), insert);
    else
        result.insert(cursorPosition(), insert);
    return result;
}

QString CNumberEdit::RefusalText() const {
    if (m_mode == kDecimal && !m_valueRanges.empty()) {
        QStringList ranges;
        for (const auto& [minimum, maximum] : m_valueRanges)
            ranges << QStringLiteral("from %1 to %2").arg(minimum).arg(maximum);
        return QStringLiteral("Takes a number %1.").arg(ranges.join(QStringLiteral(" or ")));
    }
    if (m_mode == kDecimal) return QStringLiteral("Takes digits only.");
    if (m_mode == kHexadecimal) return QStringLiteral("Takes hexadecimal digits only.");
    // A range of one character is shown as that character alone, others as first-last, such as
    // "A-F".
    QString allowed;
    for (const auto& [first, last] : m_charRanges)
        allowed += (allowed.isEmpty() ? QString() : QStringLiteral(", ")) +
                   (first == last ? QString(first) : QString(first) + u'-' + last);
    return QStringLiteral("Takes only %1.").arg(allowed);
}

// A refused key is said beside the field, not only beeped: what the field takes.
void CNumberEdit::Beep() {
    QApplication::beep();
    m_lastRefusal = RefusalText();
    // The tooltip hangs from the lower left corner of the field; showText expects screen
    // coordinates, hence the mapping.
    QToolTip::showText(mapToGlobal(QPoint(0, height())), m_lastRefusal, this);
    emit warningBeep();
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
    // Must come before the test for printable characters: the shortcut is held with Ctrl, so it
    // would count as not printable and reach QLineEdit's own unchecked paste.
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    const QString typed = event->text();
    // Backspace (8) and Delete (127) fall outside 32 to 126, and Ctrl or Alt combinations are
    // commands, so these pass on to QLineEdit without a check.
    const bool printable = typed.size() == 1 && typed[0].unicode() >= 32 &&
                           typed[0].unicode() <= 126 &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && (!IsAllowed(typed[0]) || !RangeCheck(ResultOfInsert(typed), false))) {
        Beep();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CNumberEdit::Paste() { PasteText(QApplication::clipboard()->text()); }

void CNumberEdit::PasteText(const QString& pasted) {
    const QString result = ResultOfInsert(pasted);
    const bool allowed =
        std::all_of(pasted.begin(), pasted.end(), [this](QChar c) { return IsAllowed(c); });
    // The length is checked here because setText would cut a text that is too long without a word.
    // The range check is for a whole value, as a paste isn't followed by further digits as typing
    // is.
    if (result.size() > maxLength() || !allowed || !RangeCheck(result, true)) {
        Beep();
        return;
    }
    // Worked out before setText, which drops the selection and moves the cursor. Pasting "9" over
    // the "23" of "1234" gives "194" with the cursor at 1 + 1 = 2.
    const auto cursor = (hasSelectedText() ? selectionStart() : cursorPosition()) + pasted.size();
    setText(result);
    setCursorPosition(static_cast<int>(cursor));
}

QAction* CNumberEdit::FindPasteAction(const QMenu& menu) {
    // The standard menu names its actions only in their texts, which end with the shortcut.
    const QString shortcut =
        QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu.actions())
        if (action->text().endsWith(shortcut)) return action;
    return nullptr;
}

void CNumberEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The caller owns the menu that createStandardContextMenu returns; exec blocks until it is
    // closed, so it lives long enough.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's own paste would skip the checks.
    if (QAction* paste = FindPasteAction(*menu)) {
        // Disconnecting without arguments drops everything attached to the action's signals, so it
        // has to come before the new connection.
        paste->disconnect();
        connect(paste, &QAction::triggered, this, &CNumberEdit::Paste);
    }
    menu->exec(event->globalPos());
}

void CNumberEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the X selection.
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QApplication::clipboard();
        // Where the platform has no selection clipboard the click does nothing. The event is not
        // passed to QLineEdit in either case, as that would paste unchecked.
        if (clipboard->supportsSelection()) PasteText(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void CNumberEdit::focusInEvent(QFocusEvent* event) {
    m_textAtFocus = text();
    QLineEdit::focusInEvent(event);
}

void CNumberEdit::focusOutEvent(QFocusEvent* event) {
    const QString current = text();
    const bool allowed =
        std::all_of(current.begin(), current.end(), [this](QChar c) { return IsAllowed(c); });
    // Restored before the base class runs, because QLineEdit emits editingFinished from there and
    // its listeners should find the restored text.
    if (!allowed || !RangeCheck(current, true)) setText(m_textAtFocus);
    QLineEdit::focusOutEvent(event);
}

}  // namespace pst
