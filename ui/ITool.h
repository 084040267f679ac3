#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>

#include "CoreCode/Notification.h"

class QWidget;

namespace pst {

class ToolWindow;

// Where a tool sits in the tool tree: its group and the string naming its family.
struct ToolTreeInfo {
    int group = 0;
    uint32_t nameStringId = 0;
};

// One tool of the tool registry: it opens, centres and closes its own window inside the
// tool host.
class ITool {
public:
    virtual ~ITool() = default;

    // Creates the window on first use as a child of `parent`, tells it its index, shows it.
    virtual bool Open(QWidget* parent) = 0;
    // Asks the window's close rule; false when it refuses, else the window is destroyed.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
    // Moves the window, keeping its size, so that its centre lies at `centre` (in the
    // parent's coordinates).
    virtual void MoveCenterTo(QPoint centre) = 0;
    virtual QPoint GetCenter() const = 0;
    virtual QSize GetSize() const = 0;
    // The display name, a text-table text.
    virtual std::string GetName() const = 0;
    virtual void SetIndex(int index) = 0;
    virtual int GetIndex() const = 0;
    virtual int GetToolId() const = 0;
    virtual ToolTreeInfo GetTreeInfo() const = 0;
    virtual ToolWindow* GetWindow() const = 0;
    // Passes a main-control notification to the open window; a question's answer goes into
    // `n.answer`.
    virtual int HandleEvent(Notification& n) = 0;
};

}  // namespace pst
