/*
 * Turns a position within a range into a fraction and derives the bar, its text and the screen
 * reader's value from the stored state. SetPos repaints at once when the filled width changes,
 * while SetText only schedules a paint. paintEvent works everything out afresh, so m_lastBarWidth
 * decides when to repaint but not what is drawn.
 */
#include "ui/CTextProgressCtrl.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

namespace pst {
namespace {

// What a screen reader learns of the bar: a progress bar with its position in its range.
class AccessibleTextProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleTextProgress(CTextProgressCtrl* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Qt asks for the value interface through this cast; without the branch a screen reader would
    // find no position or range.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Bar()->DisplayText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->GetPos(); }
    void setCurrentValue(const QVariant&) override {}  // the download moves it, not the user
    QVariant maximumValue() const override { return Bar()->Upper(); }
    QVariant minimumValue() const override { return Bar()->Lower(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    const CTextProgressCtrl* Bar() const { return static_cast<CTextProgressCtrl*>(widget()); }
};

// Null passes the object on to Qt's other factories. The name includes the namespace, and matching
// it is what makes the cast below valid.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("pst::CTextProgressCtrl")) return nullptr;
    return new AccessibleTextProgress(static_cast<CTextProgressCtrl*>(object));
}

}  // namespace

// The text colours copy the two colours before them, so the order of these fields in the class
// matters.
CTextProgressCtrl::CTextProgressCtrl(QWidget* parent)
    : QWidget(parent),
      m_barColour(palette().color(QPalette::Highlight)),
      m_backgroundColour(palette().color(QPalette::Base)),
      m_textOverBar(m_backgroundColour),
      m_textOverBackground(m_barColour) {
    // Every pixel is painted; nothing underneath needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The static runs the installation once per process, however many bars are made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)factoryInstalled;
}

QSize CTextProgressCtrl::sizeHint() const { return {200, fontMetrics().height() + 6}; }

void CTextProgressCtrl::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

double CTextProgressCtrl::Fraction() const {
    // An empty or reversed range counts as 0, which also avoids dividing by zero. In 0 to 200,
    // position 50 gives 0.25.
    if (m_lower >= m_upper) return 0.0;
    const double f = static_cast<double>(m_position - m_lower) / (m_upper - m_lower);
    return std::clamp(f, 0.0, 1.0);
}

int CTextProgressCtrl::SetPos(int position) {
    const int previous = std::exchange(m_position, position);
    if (previous != position && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, position);
        QAccessible::updateAccessibility(&changed);
    }
    // On a bar 200 wide with the range 0 to 1000, positions 500 and 504 both give 100 pixels, so
    // nothing is repainted.
    const int width = static_cast<int>(rect().width() * Fraction());
    if (width != m_lastBarWidth) {
        m_lastBarWidth = width;
        repaint();
    }
    return previous;
}

void CTextProgressCtrl::SetText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    update();
}

QString CTextProgressCtrl::DisplayText() const {
    if (!m_text.isEmpty()) return m_text;
    return QStringLiteral("%1%").arg(static_cast<int>(Fraction() * 100));
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No real width is -1, so the next SetPos repaints.
    m_lastBarWidth = -1;
}

void CTextProgressCtrl::paintEvent(QPaintEvent*) {
    if (m_lower >= m_upper) return;
    const QRect client = rect();
    const int split = client.left() + static_cast<int>(client.width() * Fraction());
    const QRect filled(client.left(), client.top(), split - client.left(), client.height());
    // QRect::right() is the last pixel inside, hence the + 1. With width 200 and fraction 0.25 the
    // split is 50 and this part is 150 wide.
    const QRect empty(split, client.top(), client.right() + 1 - split, client.height());

    QPainter painter(this);
    painter.fillRect(filled, m_barColour);
    painter.fillRect(empty, m_backgroundColour);
    const QString text = DisplayText();
    // The same text is drawn twice in the same place, each time clipped to one part, so a letter
    // across the split changes colour there.
    painter.setClipRect(filled);
    painter.setPen(m_textOverBar);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.setClipRect(empty);
    painter.setPen(m_textOverBackground);
    painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

}  // namespace pst
