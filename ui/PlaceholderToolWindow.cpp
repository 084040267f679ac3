/*
 * Shows one tool name in a form of fixed size.
 */
#include "ui/PlaceholderToolWindow.h"

#include "ui/UiText.h"
#include "ui_PlaceholderToolWindow.h"

namespace pst {

PlaceholderToolWindow::PlaceholderToolWindow(const std::string& toolName, QWidget* parent)
    : ToolWindow(parent), m_ui(new Ui::PlaceholderToolWindow) {
    m_ui->setupUi(this);
    m_ui->toolName->setText(Q(toolName));
    setFixedSize(size());
}

// Defined here, where the form class is complete, as unique_ptr needs for deleting it.
PlaceholderToolWindow::~PlaceholderToolWindow() = default;

}  // namespace pst
