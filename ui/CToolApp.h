#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "CoreCode/MainControl.h"
#include "ui/AppObserver.h"
#include "ui/GuiDispatcher.h"
#include "ui/SingleInstance.h"
#include "ui/Tool.h"

namespace pst {

class CMainFrame;
class SimulatorProcess;

struct ToolAppOptions {
    std::string home;  // --home; empty: the usual home folder
    bool simulate = false;
    std::string portOverride;  // a device path used instead of [PORTSET] for this run
    QString runtimeFolder = SingleInstance::DefaultFolder();
    std::vector<ToolDefinition> tools;  // empty: the four standard tools
};

// The application object: start-up and shut-down, the connection, and the observer that
// routes the main control object's notifications. One per process; create it on the GUI
// thread after the QApplication.
class CToolApp {
public:
    // The port pane under --simulate.
    static constexpr const char* kSimulatedPort = "Virtual terminal";

    CToolApp();
    ~CToolApp();
    CToolApp(const CToolApp&) = delete;
    CToolApp& operator=(const CToolApp&) = delete;

    static CToolApp* Instance();

    // False ends the process: another instance runs (StartFailed() false), or the start
    // failed (StartFailed() true, the reason on stderr).
    bool InitInstance(const ToolAppOptions& options);
    int ExitInstance();
    bool StartFailed() const { return m_startFailed; }
    bool IsInitialised() const { return m_initialised; }

    MainControl& Control() { return m_control; }
    // The observer the main control object reports to.
    IMainControlObserver& Observer() { return m_observer; }
    GuiDispatcher& Dispatcher() { return m_dispatcher; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    const std::string& ConfigPath() const { return m_configPath; }

    bool Connect();
    void Disconnect();
    bool IsConnected() const { return m_observer.IsConnected(); }
    bool ConnectRequested() const { return m_connectRequested; }
    std::string PendingText() const { return m_observer.PendingText(); }
    // The Connect and Disconnect commands.
    void OnConnectCommand();
    void OnDisconnectCommand();

    // The port settings tool changed [PORTSET].
    void PortSettingsChanged();
    // Shows a DIAG or NV result code's message.
    void ShowResultCode(int result);

private:
    bool StartSimulator(const ToolAppOptions& options);
    void BringForward();
    bool Fail(const QString& reason);

    // Members go in reverse order: the main control object stops its threads while the
    // observer and the dispatcher they call still exist.
    GuiDispatcher m_dispatcher;
    AppObserver m_observer{m_dispatcher};
    MainControl m_control;

    std::unique_ptr<SingleInstance> m_singleInstance;
    std::unique_ptr<SimulatorProcess> m_simulator;
    std::unique_ptr<CMainFrame> m_frame;
    std::string m_configPath;
    bool m_environmentStarted = false;
    bool m_registered = false;
    bool m_initialised = false;
    bool m_startFailed = false;
    bool m_connectRequested = false;
};

}  // namespace pst
