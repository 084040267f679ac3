/*
 * Creates a tool's window when Open finds none and deletes it on Close or with the tool; without a
 * window the geometry queries return default values and HandleEvent returns 0.
 */
#include "ui/Tool.h"

#include "logging/ErrorLog.h"
#include "logging/TextTable.h"

namespace pst {

// Null if the parent has deleted the window already, and deleting null does nothing.
Tool::~Tool() { delete m_window.data(); }

bool Tool::Open(QWidget* parent) {
    if (!m_window) {
        if (!m_definition.makeWindow) return false;
        std::unique_ptr<ToolWindow> window = m_definition.makeWindow(parent);
        if (!window) return false;
        window->setParent(parent);
        window->SetToolIndex(m_index);
        m_window = window.release();
    }
    m_window->show();
    return true;
}

bool Tool::Close() {
    if (!m_window) return true;
    try {
        if (!m_window->CanClose()) return false;
    } catch (...) {
        // A close rule that fails cannot keep the window.
        PST_ERROR_LOG_CAUGHT("the close rule of " + GetName() + " failed");
    }
    // The guarded pointer clears itself here, so IsOpen turns false and the next Open makes a new
    // window.
    delete m_window.data();
    return true;
}

void Tool::MoveCenterTo(QPoint centre) {
    if (!m_window) return;
    const QSize size = m_window->size();
    // A width of 301 centred on 400 gives x = 400 - 150 = 250, and GetCenter gets back 250 + 150 =
    // 400.
    m_window->move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
}

QPoint Tool::GetCenter() const {
    if (!m_window) return {};
    const QRect r = m_window->geometry();
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

QSize Tool::GetSize() const { return m_window ? m_window->size() : QSize(); }

std::string Tool::GetName() const { return TextTable::Instance().Text(m_definition.nameText); }

int Tool::HandleEvent(Notification& n) { return m_window ? m_window->HandleEvent(n) : 0; }

}  // namespace pst
