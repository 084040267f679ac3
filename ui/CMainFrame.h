#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "ui/ToolRegistry.h"

class QAction;
class QDockWidget;
class QLabel;
class QToolBar;
class QUrl;

namespace pst {

class CToolHostWnd;
class CToolTreeView;

// The tool's main window: menus, toolbar, the "Tool list" dock with the tool tree, the tool
// host in the middle and the status bar with the terminal's identity and the port.
class CMainFrame : public QMainWindow, public IToolRegistryHost {
    Q_OBJECT

public:
    // Status-bar panes.
    enum Pane : int {
        kPaneReady = 0,
        kPaneSoftware,
        kPaneHardware,
        kPaneEsn,
        kPanePort,
        kPaneCount
    };
    static constexpr const char* kHelpFile = "manual/index.html";
    static constexpr const char* kHomePageUrl = "https://www.korvan.example/";
    static constexpr const char* kSupportPageUrl = "https://www.korvan.example/support/";

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CToolHostWnd* ToolHost() const { return m_toolHost; }
    CToolTreeView* TreeView() const { return m_tree; }
    QDockWidget* ToolListBar() const { return m_toolList; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QAction* ToolButton() const { return m_toolAction; }
    QAction* ConnectAction() const { return m_connectAction; }
    QAction* DisconnectAction() const { return m_disconnectAction; }
    QString PaneText(int pane) const;

    // The port pane's text, kept for the identity updates; `devicePath` is the device it names
    // (empty: none to look for), which the pane stops naming once it is gone.
    void SetPortText(const std::string& text, const std::string& devicePath = {});
    // The run uses this port instead of [PORTSET] (--simulate, a device given for the run): the
    // port pane keeps showing it when the port settings change. Empty: [PORTSET] again.
    void SetPortOverride(std::string description, std::string devicePath = {});
    // The programs that keep the link's port from opening ("in use by ..."), empty when none:
    // shown beside the port and in the first pane.
    void ShowPortHolders(const std::string& holders);
    // The link was closed by the user: the terminal's identity is no longer known.
    void ShowDisconnected();
    // Status update from the status poll (the terminal state and its record).
    int OnStatusUpdate(const Notification& n);
    // The port settings changed: rebuild the port pane from [PORTSET].
    int OnPortSettingsChanged();
    // Sets up the tool button for tool 0 once the tools are registered.
    void SetUpToolButton(const std::string& toolName);
    // Shows the tool button pressed while its tool is open.
    void UpdateToolButtons();
    // Shows Connect and Disconnect as the connect request says.
    void SetConnectRequested(bool requested);

    void SelectToolEntry(int index) override;
    void ReleaseToolButtons() override;

    // The manual that Help opens.
    static QString HelpFilePath();
    // Opens the manual and the web pages; false when nothing could show them (no browser).
    using UrlOpener = std::function<bool(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

signals:
    void connectRequested();
    void disconnectRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateToolListBar();
    void OnToolChosen(int index);
    void OnToolButton();
    void OnNextArea();
    void OnAbout();
    void OnHelp();
    void OpenWebPage(const char* url);
    void ShowUnconnectedIdentity();
    void ShowTerminalState(const std::string& state);
    void ShowPort();
    void ShowConnectActions();
    void SetIdentityPanes(const std::string& software, const std::string& hardware,
                          const std::string& esn);

    CToolHostWnd* m_toolHost = nullptr;
    CToolTreeView* m_tree = nullptr;
    QDockWidget* m_toolList = nullptr;
    QToolBar* m_toolBar = nullptr;
    std::array<QLabel*, kPaneCount> m_panes{};
    std::string m_portText = "Data Card";
    std::string m_portOverride;
    std::string m_portOverrideDevice;
    std::string m_portDevice;  // the device the port pane names, empty when none
    bool m_portGone = false;   // that device vanished: the pane no longer names it
    std::string m_portHolders;
    bool m_connectRequested = false;
    UrlOpener m_openUrl;

    QAction* m_exitAction = nullptr;
    QAction* m_connectAction = nullptr;
    QAction* m_disconnectAction = nullptr;
    QAction* m_toolAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_homePageAction = nullptr;
    QAction* m_supportAction = nullptr;
    QAction* m_aboutAction = nullptr;
};

}  // namespace pst
