#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "ui/ITool.h"
#include "ui/ToolWindow.h"

namespace pst {

// What makes one tool: its name, ids, tree place and how its window is made.
struct ToolDefinition {
    using WindowFactory = std::function<std::unique_ptr<ToolWindow>(QWidget* parent)>;

    int64_t nameText = 0;  // text-table number of the display name
    int toolId = 0;
    ToolTreeInfo tree;
    WindowFactory makeWindow;
};

// A tool whose window comes from its definition's window factory.
class Tool : public ITool {
public:
    explicit Tool(ToolDefinition definition) : m_definition(std::move(definition)) {}
    ~Tool() override;
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    bool Open(QWidget* parent) override;
    bool Close() override;
    bool IsOpen() const override { return !m_window.isNull(); }
    void MoveCenterTo(QPoint centre) override;
    QPoint GetCenter() const override;
    QSize GetSize() const override;
    std::string GetName() const override;
    void SetIndex(int index) override { m_index = index; }
    int GetIndex() const override { return m_index; }
    int GetToolId() const override { return m_definition.toolId; }
    ToolTreeInfo GetTreeInfo() const override { return m_definition.tree; }
    ToolWindow* GetWindow() const override { return m_window.data(); }
    int HandleEvent(Notification& n) override;

private:
    ToolDefinition m_definition;
    // Guarded: the parent deletes its children when it goes first.
    QPointer<ToolWindow> m_window;
    int m_index = -1;
};

}  // namespace pst
