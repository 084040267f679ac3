#include "ui/ToolRegistration.h"

#include "logging/TextTable.h"
#include "ui/CMainFrame.h"
#include "ui/CServParaDlg.h"
#include "ui/CToolHostWnd.h"
#include "ui/CToolTreeView.h"
#include "ui/PlaceholderToolWindow.h"

namespace pst {
namespace {

enum ToolName : int64_t {
    kDownloadName = 20002,
    kServParaName = 21000,
    kPortSetName = 26000,
    kLogSetName = 22000,
};

constexpr ToolTreeInfo kDownloadFamily{0, 273};
constexpr ToolTreeInfo kSysConfigFamily{1, 274};

ToolSpec::WindowFactory Placeholder(int64_t nameText) {
    return [nameText](QWidget* parent) -> std::unique_ptr<ToolWindow> {
        return std::make_unique<PlaceholderToolWindow>(TextTable::Instance().Text(nameText),
                                                       parent);
    };
}

}  // namespace

std::vector<ToolSpec> StandardTools() {
    return {
        {kDownloadName, 0, kDownloadFamily, Placeholder(kDownloadName)},
        {kServParaName, 0, kDownloadFamily, &CServParaDlg::Make},
        {kPortSetName, 0, kDownloadFamily, Placeholder(kPortSetName)},
        {kLogSetName, 1, kSysConfigFamily, Placeholder(kLogSetName)},
    };
}

bool RegisterTools(CMainFrame& frame, std::vector<ToolSpec> tools) {
    ToolRegistry& registry = ToolRegistry::Instance();
    registry.SetParent(frame.ToolHost());
    registry.SetHost(&frame);
    for (ToolSpec& spec : tools)
        if (!registry.Add(std::make_unique<Tool>(std::move(spec)))) return false;
    frame.TreeView()->Build(registry);
    if (const ITool* first = registry.Get(0)) frame.SetUpToolButton(first->GetName());
    return true;
}

}  // namespace pst
