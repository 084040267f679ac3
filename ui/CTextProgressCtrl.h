#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace pst {

// A progress bar that paints itself: the filled and the empty part, with the percentage (or
// its text, when it has one) across the middle in two colours, so that it reads over both.
// It repaints only when the filled width changes by a whole pixel.
class CTextProgressCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    // Returns the previous position.
    int SetPos(int position);
    int GetPos() const { return m_position; }
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // Shown instead of the percentage while not empty.
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // What the bar writes across its middle.
    QString DisplayText() const;

    QColor BarColour() const { return m_barColour; }
    QColor BackgroundColour() const { return m_backgroundColour; }
    QColor TextOverBarColour() const { return m_textOverBar; }
    QColor TextOverBackgroundColour() const { return m_textOverBackground; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double Fraction() const;

    int m_position = 0;
    int m_lower = 0;
    int m_upper = 100;
    QString m_text;
    int m_lastBarWidth = -1;
    QColor m_barColour;
    QColor m_backgroundColour;
    QColor m_textOverBar;
    QColor m_textOverBackground;
};

}  // namespace pst
