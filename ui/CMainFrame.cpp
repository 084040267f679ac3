/*
 * Builds the main window around the tool host and shows what the core reports. Menus and toolbar
 * share one set of actions; Connect and Disconnect only emit signals, and the stored request and
 * port holders decide how they look. Tools are chosen from the tree or the tool button through the
 * ToolRegistry, which is looked up each time and may be absent. Port text, holders and the gone
 * flag meet in ShowPort, so the methods that change them store the value first and then redraw.
 */
#include "ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <filesystem>

#include "CoreCode/MainControl.h"
#include "logging/AppFolder.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "res/StringResources.h"
#include "ui/CAboutDlg.h"
#include "ui/CToolHostWnd.h"
#include "ui/CToolTreeView.h"
#include "ui/ITool.h"
#include "ui/KeyboardNavigation.h"
#include "ui/MessageBoxes.h"
#include "ui/PortDescription.h"
#include "ui/ToolWindow.h"
#include "ui/UiText.h"

// Resources of a static library are linked in only when named.
static void InitUiResources() { Q_INIT_RESOURCE(icons); }

namespace pst {
namespace {

enum LogEntry : int64_t {
    kLogDownloadMode = text_id::LOG_STATE_DOWNLOAD_MODE,
    kLogForcedWait = text_id::LOG_STATE_FORCE_WAIT,
    kLogNoAnswer = text_id::LOG_STATE_NO_ANSWER,
};

constexpr int64_t kTextManualNotOpened = text_id::APP_MANUAL_NOT_OPENED;
constexpr int64_t kTextPageNotOpened = text_id::APP_PAGE_NOT_OPENED;
constexpr int64_t kCaptionInformation = text_id::CAPTION_INFORMATION;

enum StringId : uint32_t {
    kStrToolListTip = 101,
    kStrToolList = 129,
    kStrAboutFormat = 283,
    kStrHelpTip = 448,
    kStrReady = 57345,
};

// Status tips of the commands.
enum PromptId : uint32_t {
    kPromptConnect = 32750,
    kPromptDisconnect = 32751,
    kPromptHelp = 32776,
    kPromptHomePage = 32792,
    kPromptSupport = 32793,
    kPromptAbout = 57664,
    kPromptExit = 57665,
    kPromptToolBar = 59392,
    kPromptStatusBar = 59393,
};

// Indexed by pane; the 0 belongs to the ready pane, which takes the stretch instead of a minimum
// width.
constexpr int kPaneWidths[] = {0, 215, 170, 100, 100};
// Wide enough for the tool names.
constexpr int kToolListWidth = 190;
constexpr const char* kUnknown = "XXX";

QIcon Icon(const char* name) { return QIcon(QStringLiteral(":/icons/%1.png").arg(name)); }

// The status tip is the string resource numbered by prompt. In the text, & marks the mnemonic, so
// "Exit(&X)" answers to X.
QAction* MakeAction(QObject* parent, const char* text, uint32_t prompt) {
    auto* action = new QAction(QString::fromUtf8(text), parent);
    action->setStatusTip(Q(StringResource(prompt)));
    return action;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    // Registered before CreateActions, whose icons are loaded from :/icons.
    InitUiResources();
    m_toolHost = new CToolHostWnd(this);
    setCentralWidget(m_toolHost);
    // The order matters: menus and toolbar take the actions made first, CreateToolBar looks up the
    // View menu from CreateMenus, and CreateToolListBar adds to the toolbar. SetConnectRequested
    // needs both connect actions.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateToolListBar();
    SetConnectRequested(false);
}

CMainFrame::~CMainFrame() {
    ToolRegistry* registry = ToolRegistry::Existing();
    // The registry is reached through a static lookup and may outlast this window, so it is
    // detached before the canvas and host are destroyed. That is done only while its parent is
    // this window's canvas, which leaves a registry attached elsewhere alone.
    if (registry && registry->Parent() == m_toolHost->Canvas()) {
        registry->SetParent(nullptr);
        registry->SetHost(nullptr);
    }
}

void CMainFrame::CreateActions() {
    m_exitAction = MakeAction(this, "Exit(&X)", kPromptExit);
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);

    m_connectAction = MakeAction(this, "Connect(&C)", kPromptConnect);
    m_connectAction->setCheckable(true);
    m_connectAction->setIcon(Icon("connect"));
    m_connectAction->setToolTip(Q(StringResource(kPromptConnect)));
    connect(m_connectAction, &QAction::triggered, this, [this] { emit connectRequested(); });

    m_disconnectAction = MakeAction(this, "Disconnect(&D)", kPromptDisconnect);
    m_disconnectAction->setCheckable(true);
    m_disconnectAction->setIcon(Icon("disconnect"));
    m_disconnectAction->setToolTip(Q(StringResource(kPromptDisconnect)));
    connect(m_disconnectAction, &QAction::triggered, this, [this] { emit disconnectRequested(); });

    m_toolAction = new QAction(Icon("tool"), QString(), this);
    m_toolAction->setCheckable(true);
    connect(m_toolAction, &QAction::triggered, this, &CMainFrame::OnToolButton);

    m_helpAction = MakeAction(this, "Help contents(&H)...", kPromptHelp);
    m_helpAction->setIcon(Icon("help"));
    m_helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    m_helpAction->setToolTip(Q(StringResource(kStrHelpTip)));
    connect(m_helpAction, &QAction::triggered, this, &CMainFrame::OnHelp);

    m_homePageAction = MakeAction(this, "Korvan Homepage", kPromptHomePage);
    connect(m_homePageAction, &QAction::triggered, this, [this] { OpenWebPage(kHomePageUrl); });
    m_supportAction = MakeAction(this, "Korvan Technical Support", kPromptSupport);
    connect(m_supportAction, &QAction::triggered, this, [this] { OpenWebPage(kSupportPageUrl); });

    const std::string about = SafeFormat(StringResource(kStrAboutFormat), {kToolTitle});
    m_aboutAction = new QAction(Q(about), this);
    m_aboutAction->setStatusTip(Q(StringResource(kPromptAbout)));
    connect(m_aboutAction, &QAction::triggered, this, &CMainFrame::OnAbout);
}

void CMainFrame::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File(&F)"));
    file->addAction(m_connectAction);
    file->addAction(m_disconnectAction);
    file->addSeparator();
    file->addAction(m_exitAction);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View(&V)"));
    // CreateToolBar finds the menu by this name to add its toggles.
    view->setObjectName(QStringLiteral("viewMenu"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help(&H)"));
    help->addAction(m_helpAction);
    QMenu* support = help->addMenu(QStringLiteral("Korvan Internet Support"));
    support->addAction(m_homePageAction);
    support->addAction(m_supportAction);
    help->addAction(m_aboutAction);
}

void CMainFrame::CreateToolBar() {
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setIconSize({24, 24});
    m_toolBar->addAction(m_toolAction);

    QMenu* view = menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu"));
    QAction* toolBarToggle = m_toolBar->toggleViewAction();
    toolBarToggle->setText(QStringLiteral("Toolbar(&T)"));
    toolBarToggle->setStatusTip(Q(StringResource(kPromptToolBar)));
    view->addAction(toolBarToggle);
    // A QToolBar brings its own toggle action but a QStatusBar doesn't, so this one is made by
    // hand and starts checked to match the visible bar.
    QAction* statusToggle = MakeAction(this, "Statusbar(&S)", kPromptStatusBar);
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
    view->addAction(statusToggle);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    for (int i = 0; i < kPaneCount; ++i) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == kPaneReady) {
            pane->setText(Q(StringResource(kStrReady)));
            // A long message (the programs that hold the port) wraps instead of being cut.
            pane->setWordWrap(true);
            // Command prompts cover this pane while they show.
            bar->addWidget(pane, 1);
        } else {
            pane->setMinimumWidth(kPaneWidths[i]);
            bar->addPermanentWidget(pane);
        }
        m_panes[static_cast<size_t>(i)] = pane;
    }
    ShowUnconnectedIdentity();
    m_panes[kPanePort]->setText(Q(m_portText));
}

void CMainFrame::CreateToolListBar() {
    const QString title = Q(StringResource(kStrToolList));
    m_toolList = new QDockWidget(title, this);
    m_toolList->setObjectName(QStringLiteral("toolListBar"));
    m_toolList->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_tree = new CToolTreeView(m_toolList);
    m_tree->setAccessibleName(title);
    m_toolList->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, m_toolList);
    resizeDocks({m_toolList}, {kToolListWidth}, Qt::Horizontal);
    connect(m_tree, &CToolTreeView::toolChosen, this, &CMainFrame::OnToolChosen);
    // F6 goes between the tool list and the open tool.
    auto* nextArea = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(nextArea, &QShortcut::activated, this, &CMainFrame::OnNextArea);

    // The toolbar is completed here and not in CreateToolBar, because the toggle exists only once
    // the dock does and its place is between the tool button and Help.
    QAction* toggle = m_toolList->toggleViewAction();
    toggle->setIcon(Icon("tool-list"));
    toggle->setToolTip(Q(StringResource(kStrToolListTip)));
    m_toolBar->addAction(toggle);
    m_toolBar->addAction(m_helpAction);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_connectAction);
    m_toolBar->addAction(m_disconnectAction);
}

QString CMainFrame::PaneText(int pane) const {
    return pane >= 0 && pane < kPaneCount ? m_panes[static_cast<size_t>(pane)]->text() : QString();
}

// A newly set port counts as present until a status update finds otherwise. The device path is
// kept for that check, and with an empty path the port is never taken as gone.
void CMainFrame::SetPortText(const std::string& text, const std::string& devicePath) {
    m_portText = text;
    m_portDevice = devicePath;
    m_portGone = false;
    ShowPort();
}

void CMainFrame::SetPortOverride(std::string description, std::string devicePath) {
    m_portOverride = std::move(description);
    m_portOverrideDevice = std::move(devicePath);
    // While an override is set, OnPortSettingsChanged shows it in place of the configured port.
    // Emptying it changes no pane by itself; the configured port appears with the next settings
    // change.
    if (!m_portOverride.empty()) SetPortText(m_portOverride, m_portOverrideDevice);
}

void CMainFrame::ShowPortHolders(const std::string& holders) {
    // Both redraws below are needed, since the holders change the port and ready panes as well as
    // the connect actions. An empty text means that no other program is known to hold the port.
    m_portHolders = holders;
    ShowPort();
    ShowConnectActions();
}

void CMainFrame::ShowDisconnected() {
    ShowUnconnectedIdentity();
    ShowPortHolders({});
}

void CMainFrame::ShowPort() {
    // Held wins over gone: with holders, both panes show the text and m_portGone isn't looked at.
    // Without them, the ready pane gets its plain text back and its tool tip is emptied, so no old
    // warning stays.
    if (m_portHolders.empty()) {
        m_panes[kPanePort]->setText(Q(m_portGone ? std::string("No port") : m_portText));
        m_panes[kPaneReady]->setText(Q(StringResource(kStrReady)));
        m_panes[kPaneReady]->setToolTip({});
        return;
    }
    const std::string held = m_portText + " " + m_portHolders;
    m_panes[kPanePort]->setText(Q(held));
    m_panes[kPaneReady]->setText(Q(held + ": close that program or choose another port"));
    m_panes[kPaneReady]->setToolTip(m_panes[kPaneReady]->text());
}

void CMainFrame::SetIdentityPanes(const std::string& software, const std::string& hardware,
                                  const std::string& esn) {
    m_panes[kPaneSoftware]->setText(Q("SW Ver: " + software));
    m_panes[kPaneHardware]->setText(Q("HW Ver: " + hardware));
    m_panes[kPaneEsn]->setText(Q("ESN: " + esn));
}

void CMainFrame::ShowUnconnectedIdentity() { SetIdentityPanes(kUnknown, kUnknown, kUnknown); }

// A terminal outside its application has no versions to show: its state stands in their place.
void CMainFrame::ShowTerminalState(const std::string& state) {
    // Resets all three panes first, so no hardware version or ESN of the last terminal stays
    // beside the new state.
    ShowUnconnectedIdentity();
    m_panes[kPaneSoftware]->setText(Q(state));
}

int CMainFrame::OnStatusUpdate(const Notification& n) {
    Logger& log = Logger::Instance();
    // The boot loader, forced download and no-answer states are logged as well as shown.
    // kUnchanged touches no pane and only logs a code if there is one, and kApplication without an
    // identity leaves the panes as they are.
    switch (n.State()) {
        case TerminalStateMonitor::kApplication:
            if (const auto& identity = n.identity) {
                // %08x pads the ESN to eight hex digits: 0x1A2B shows as 00001a2b.
                SetIdentityPanes(identity->softwareVersion, identity->hardwareVersion,
                                 SafeFormat("%08x", {identity->esn}));
                // The terminal answers: the port is the tool's, and it is there.
                m_portGone = false;
                ShowPortHolders({});
            }
            break;
        case TerminalStateMonitor::kBootLoader:
            log.LogCode(kLogDownloadMode);
            ShowTerminalState("Download boot loader");
            break;
        case TerminalStateMonitor::kForcedDownload:
            log.LogCode(kLogForcedWait);
            ShowTerminalState("Waiting for forced download");
            break;
        case TerminalStateMonitor::kNoAnswer:
            log.LogCode(kLogNoAnswer);
            // Said as it is: nothing answers on the port.
            ShowTerminalState("No terminal");
            // An unplugged terminal takes its port with it (a USB serial device).
            m_portGone = !m_portDevice.empty() && !std::filesystem::exists(m_portDevice);
            // Needed although the state is already shown, because m_portGone has just been set and
            // only ShowPort turns it into "No port".
            ShowPort();
            if (n.code) log.LogCode(*n.code);
            break;
        case TerminalStateMonitor::kUnchanged:
            if (n.code) log.LogCode(*n.code);
            break;
        default:
            break;
    }
    return 0;
}

int CMainFrame::OnPortSettingsChanged() {
    if (!m_portOverride.empty()) {
        SetPortText(m_portOverride, m_portOverrideDevice);
        return 0;
    }
    const PortSettings settings = ReadPortSettings(ConfigFilePath());
    SetPortText(PortDescription(settings), PortDevicePath(settings));
    return 0;
}

void CMainFrame::SetUpToolButton(const std::string& toolName) {
    m_toolAction->setToolTip(Q(toolName));
    m_toolAction->setStatusTip(Q(toolName));
}

void CMainFrame::UpdateToolButtons() {
    ToolRegistry* registry = ToolRegistry::Existing();
    // The button stands for the tool with index 0 and is checked only while that one is current;
    // without a registry it is unchecked.
    m_toolAction->setChecked(registry && registry->CurrentIndex() == 0);
}

void CMainFrame::SetConnectRequested(bool requested) {
    m_connectRequested = requested;
    ShowConnectActions();
}

// A port held by another program is not connected: Connect tries again once it is free.
void CMainFrame::ShowConnectActions() {
    const bool connected = m_connectRequested && m_portHolders.empty();
    // The two actions are opposites: the one that can be used is enabled and unchecked, the other
    // is checked and disabled. With a request made but a holder known, Connect is the usable one.
    // setChecked emits no triggered, so no request goes out from here.
    m_connectAction->setChecked(connected);
    m_connectAction->setEnabled(!connected);
    m_disconnectAction->setChecked(!connected);
    m_disconnectAction->setEnabled(connected);
}

void CMainFrame::SelectToolEntry(int index) { m_tree->SelectEntry(index); }

void CMainFrame::ReleaseToolButtons() { m_toolAction->setChecked(false); }

void CMainFrame::OnToolChosen(int index) {
    if (ToolRegistry* registry = ToolRegistry::Existing()) registry->SelectTool(index);
    // Set from the registry's current index rather than the one asked for, so the button is right
    // even if the tool did not change.
    UpdateToolButtons();
}

// Focus in the tree goes to the tool's first tab stop; from anywhere else, also from inside the
// tool, it goes to the tree. With no tool open, or a tool without a tab stop, the tree keeps it.
void CMainFrame::OnNextArea() {
    ToolRegistry* registry = ToolRegistry::Existing();
    ITool* tool = registry ? registry->Current() : nullptr;
    QWidget* toolWindow = tool ? tool->GetWindow() : nullptr;
    const bool inTool = toolWindow && toolWindow->isAncestorOf(QApplication::focusWidget());
    if (!inTool && toolWindow && m_tree->hasFocus()) {
        if (QWidget* first = FirstTabStop(toolWindow)) {
            first->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A hidden widget can't take the focus, so the tool list is opened first.
    if (!m_toolList->isVisible()) m_toolList->show();
    m_tree->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnToolButton() {
    // The button works as a switch: while tool 0 is current it selects -1, which stands for no
    // tool, and otherwise it selects tool 0.
    if (ToolRegistry* registry = ToolRegistry::Existing())
        registry->SelectTool(registry->CurrentIndex() == 0 ? -1 : 0);
    // The click has already flipped the checkable action; this sets it to what the registry holds.
    UpdateToolButtons();
}

// Without a browser the technician still learns where the manual is.
void CMainFrame::OnHelp() {
    const QString manual = HelpFilePath();
    // A false return means that the manual could not be opened; only then is its path logged and
    // shown.
    if (m_openUrl(QUrl::fromLocalFile(manual))) return;
    const std::string text =
        SafeFormat(TextTable::Instance().Text(kTextManualNotOpened), {U8(manual)});
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(this, text, kCaptionInformation, kMbIconInformation);
}

void CMainFrame::OpenWebPage(const char* url) {
    if (m_openUrl(QUrl(QString::fromLatin1(url)))) return;
    const std::string text = SafeFormat(TextTable::Instance().Text(kTextPageNotOpened), {url});
    Logger::Instance().LogText(text);
    ShowGivenTextMessage(this, text, kCaptionInformation, kMbIconInformation);
}

void CMainFrame::OnAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    ToolRegistry* registry = ToolRegistry::Existing();
    // The current tool can refuse, as the download window does during a run, and that keeps the
    // main window open too.
    if (registry && !registry->CloseCurrent()) {
        event->ignore();
        return;
    }
    event->accept();
}

QString CMainFrame::HelpFilePath() {
    // The manual ships with the defaults: in the share folder of an installed tool, beside the
    // program in a build tree.
    const std::string defaults = ShippedDefaultsFolder(ExecutableFolder());
    // An empty defaults folder falls back to the program's own. No separator is added before the
    // file name, and whether the file exists isn't checked here; OnHelp deals with a failed
    // opening.
    return Q((defaults.empty() ? ExecutableFolder() : defaults) + kHelpFile);
}

}  // namespace pst
