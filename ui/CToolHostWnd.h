#pragma once

#include <QScrollArea>

namespace pst {

// The main window's client area: the open tool's window sits centred on its canvas. A window
// larger than the area keeps its size and the area scrolls, so every control stays reachable
// on a small screen.
class CToolHostWnd : public QScrollArea {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = 0xFFBEBEBE;  // RGB(190, 190, 190)

    explicit CToolHostWnd(QWidget* parent = nullptr);

    // The parent of the tool windows: the visible area, or the open window's size when larger.
    QWidget* Canvas() const { return m_canvas; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the canvas to the area and the open window, then centres that window on it.
    void FitCanvas();

    QWidget* m_canvas = nullptr;
};

}  // namespace pst
