/*
 * Describes the four standard tools and puts a list of definitions into the registry. Each
 * definition carries a factory, so no window is made here; Tool::Open calls it later.
 * RegisterTools first connects the registry to the frame, then adds the tools, and builds the tree
 * only when all of them were added.
 */
#include "ui/ToolRegistration.h"

#include "logging/AppFolder.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "ui/CLogSettingsDlg.h"
#include "ui/CMV215DloadDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CPortSettingsDlg.h"
#include "ui/CServParaDlg.h"
#include "ui/CToolHostWnd.h"
#include "ui/CToolTreeView.h"

namespace pst {
namespace {

enum ToolName : int64_t {
    kDownloadName = text_id::DLOAD_TOOL_NAME,
    kServParaName = text_id::SERVPARA_TOOL_NAME,
    kPortSetName = text_id::PORTSET_TOOL_NAME,
    kLogSetName = text_id::LOGSET_TOOL_NAME,
};

constexpr ToolTreeInfo kDownloadFamily{0, 273};
constexpr ToolTreeInfo kSysConfigFamily{1, 274};

}  // namespace

std::vector<ToolDefinition> StandardTools() {
    // In an empty registry the position here becomes the tool's index, so the download tool has to
    // stay first to match kDownloadToolIndex.
    return {
        {kDownloadName, 0, kDownloadFamily,
         [](QWidget* parent) -> std::unique_ptr<ToolWindow> {
             return std::make_unique<CMV215DloadDlg>(ConfigFilePath(), parent);
         }},
        {kServParaName, 0, kDownloadFamily, &CServParaDlg::Make},
        {kPortSetName, 0, kDownloadFamily,
         [](QWidget* parent) -> std::unique_ptr<ToolWindow> {
             return std::make_unique<CPortSettingsDlg>(ConfigFilePath(), parent);
         }},
        {kLogSetName, 1, kSysConfigFamily,
         [](QWidget* parent) -> std::unique_ptr<ToolWindow> {
             return std::make_unique<CLogSettingsDlg>(parent);
         }},
    };
}

bool RegisterTools(CMainFrame& frame, std::vector<ToolDefinition> tools) {
    // Instance adds a reference that is not dropped here; a matching ToolRegistry::Release has to
    // follow.
    ToolRegistry& registry = ToolRegistry::Instance();
    registry.SetParent(frame.ToolHost()->Canvas());
    registry.SetHost(&frame);
    for (ToolDefinition& definition : tools)
        if (!registry.Add(std::make_unique<Tool>(std::move(definition)))) return false;
    frame.TreeView()->Build(registry);
    if (const ITool* first = registry.Get(0)) frame.SetUpToolButton(first->GetName());
    return true;
}

}  // namespace pst
