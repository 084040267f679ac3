#pragma once

#include <memory>
#include <string>

#include "ui/ToolWindow.h"

namespace Ui {
class PlaceholderToolWindow;
}

namespace pst {

// A plain window for a tool whose own window is not there yet: it shows the tool's name and
// always lets itself be closed.
class PlaceholderToolWindow : public ToolWindow {
    Q_OBJECT

public:
    PlaceholderToolWindow(const std::string& toolName, QWidget* parent);
    ~PlaceholderToolWindow() override;

private:
    std::unique_ptr<Ui::PlaceholderToolWindow> m_ui;
};

}  // namespace pst
