/*
 * Small helpers for tool windows: log lines built from text-table formats, a fixed window size and
 * a deferred closing of the current tool.
 */
#include "ui/ToolWindowSupport.h"

#include <QObject>
#include <QWidget>

#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "ui/ToolRegistry.h"

namespace pst {
namespace {

constexpr int64_t kLogToolOpened = text_id::LOG_TOOL_OPENED;
constexpr int64_t kLogToolClosed = text_id::LOG_TOOL_CLOSED;

void LogWithName(int64_t format, int64_t nameText) {
    const TextTable& texts = TextTable::Instance();
    Logger::Instance().LogText(SafeFormat(texts.Text(format), {texts.Text(nameText)}));
}

}  // namespace

void LogToolOpened(int64_t nameText) { LogWithName(kLogToolOpened, nameText); }

void LogToolClosed(int64_t nameText) { LogWithName(kLogToolClosed, nameText); }

void FixToolWindowSize(QWidget& window) {
    // Takes the larger value in each dimension: 400x300 with a hint of 380x320 becomes 400x320.
    window.resize(window.size().expandedTo(window.sizeHint()));
    window.setFixedSize(window.size());
}

void SelectNoToolLater(QObject* window) {
    QMetaObject::invokeMethod(
        window,
        [] {
            // Existing neither creates the registry nor adds a reference, so a call that arrives
            // after its deletion does nothing.
            if (ToolRegistry* registry = ToolRegistry::Existing()) registry->SelectTool(-1);
        },
        Qt::QueuedConnection);
}

}  // namespace pst
