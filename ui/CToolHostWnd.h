#pragma once

#include <QFrame>

namespace pst {

// The main window's client area: the open tool's window sits centred in it.
class CToolHostWnd : public QFrame {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = 0xFFBEBEBE;  // RGB(190, 190, 190)

    explicit CToolHostWnd(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace pst
