#pragma once

#include <vector>

#include "ui/Tool.h"

namespace pst {

class CMainFrame;

// Tool 0 is the download tool: Disconnect and the close of the window ask it first.
inline constexpr int kDownloadToolIndex = 0;

// The four tools in their order: download, service parameters, port settings, log settings.
std::vector<ToolDefinition> StandardTools();

// Registers the tools with the registry (taking a reference), puts them into the frame's tree
// and sets up its tool button. False when a tool cannot be added.
bool RegisterTools(CMainFrame& frame, std::vector<ToolDefinition> tools);

}  // namespace pst
