#pragma once

#include <memory>
#include <vector>

#include "ui/ITool.h"

class QWidget;

namespace pst {

// What the registry asks of the main window.
class IToolRegistryHost {
public:
    virtual ~IToolRegistryHost() = default;
    // Selects the tree entry of a tool index; -1 selects the root.
    virtual void SelectToolEntry(int index) = 0;
    // Shows every tool button released.
    virtual void ReleaseToolButtons() = 0;
};

// The tools in registration order and the one that is open. One per process, counted:
// Instance() adds a reference, Release() drops one and deletes the registry with the last.
class ToolRegistry {
public:
    static constexpr int kMaxTools = 50;

    static ToolRegistry& Instance();
    static void Release();
    // The registry when it exists, without a reference; GUI thread only.
    static ToolRegistry* Existing();

    void SetParent(QWidget* toolHost) { m_parent = toolHost; }
    QWidget* Parent() const { return m_parent; }
    void SetHost(IToolRegistryHost* host) { m_host = host; }

    // False for a tool beyond the limit.
    bool Add(std::unique_ptr<ITool> tool);
    int Count() const { return static_cast<int>(m_tools.size()); }
    ITool* Get(int index) const;
    ITool* Current() const { return Get(m_current); }
    int CurrentIndex() const { return m_current; }

    // Closes the open tool (it may refuse) and opens the tool of `index`; -1 opens none.
    bool SelectTool(int index);
    bool SelectToolById(int id);
    bool CloseCurrent();
    // Centres the open tool in the tool host.
    void CenterCurrent();

    ToolRegistry(const ToolRegistry&) = delete;
    ToolRegistry& operator=(const ToolRegistry&) = delete;
    ~ToolRegistry() = default;

private:
    ToolRegistry() = default;

    QWidget* m_parent = nullptr;
    IToolRegistryHost* m_host = nullptr;
    std::vector<std::unique_ptr<ITool>> m_tools;
    int m_current = -1;
    int m_references = 0;
};

}  // namespace pst
