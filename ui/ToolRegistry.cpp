/*
 * Keeps the process's tools and lets at most one be current. SelectTool closes the current tool,
 * tells the host, then opens and centres the new one; a refused close stops the switch. The tools
 * open inside the widget given to SetParent, so that call comes before the first selection.
 */
#include "ui/ToolRegistry.h"

#include <QWidget>

namespace pst {
namespace {

std::unique_ptr<ToolRegistry>& Slot() {
    static std::unique_ptr<ToolRegistry> registry;
    return registry;
}

}  // namespace

ToolRegistry& ToolRegistry::Instance() {
    auto& slot = Slot();
    if (!slot) slot.reset(new ToolRegistry());
    ++slot->m_references;
    return *slot;
}

void ToolRegistry::Release() {
    auto& slot = Slot();
    if (slot && --slot->m_references <= 0) slot.reset();
}

ToolRegistry* ToolRegistry::Existing() { return Slot().get(); }

bool ToolRegistry::Add(std::unique_ptr<ITool> tool) {
    if (!tool || Count() >= kMaxTools) return false;
    // The count before the push is the position the tool gets: 0 for the first.
    tool->SetIndex(Count());
    m_tools.push_back(std::move(tool));
    return true;
}

ITool* ToolRegistry::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return m_tools[static_cast<size_t>(index)].get();
}

bool ToolRegistry::SelectTool(int index) {
    // Also covers -1 while nothing is open.
    if (index == m_current) return true;
    if (!CloseCurrent()) return false;
    if (m_host) m_host->SelectToolEntry(index);
    if (index == -1) return true;
    ITool* tool = Get(index);
    if (!tool || !tool->Open(m_parent)) return false;
    m_current = index;
    CenterCurrent();
    return true;
}

bool ToolRegistry::SelectToolById(int id) {
    // Ids may repeat; the first match in registration order is taken.
    for (const auto& tool : m_tools)
        if (tool->GetToolId() == id) return SelectTool(tool->GetIndex());
    return false;
}

bool ToolRegistry::CloseCurrent() {
    ITool* current = Current();
    if (current && !current->Close()) {
        // The tool stayed open, so the tree selection goes back to it.
        if (m_host) m_host->SelectToolEntry(m_current);
        return false;
    }
    m_current = -1;
    if (m_host) m_host->ReleaseToolButtons();
    return true;
}

void ToolRegistry::CenterCurrent() {
    ITool* current = Current();
    if (!current || !m_parent) return;
    const QRect client = m_parent->rect();
    current->MoveCenterTo({client.width() / 2, client.height() / 2});
}

}  // namespace pst
