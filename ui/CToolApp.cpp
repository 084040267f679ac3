/*
 * Runs the program from start to end. InitInstance claims the home folder, starts the environment
 * and the log, tries to open the link, and then builds the window and registers the tools.
 * ExitInstance takes this down, using the flags set on the way to undo only what was reached. In
 * between, Connect and Disconnect do the slow link work beside the GUI thread and then tell the
 * observer the new state.
 */
#include "ui/CToolApp.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <atomic>
#include <iostream>

#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/PortHolders.h"
#include "download/FwtDloadTask.h"
#include "logging/AppFolder.h"
#include "logging/Logger.h"
#include "logging/SafeFormat.h"
#include "logging/TextIds.h"
#include "logging/TextTable.h"
#include "logging/ToolConfig.h"
#include "logging/ToolEnvironment.h"
#include "res/StringResources.h"
#include "ui/CMainFrame.h"
#include "ui/CToolTreeView.h"
#include "ui/MessageBoxes.h"
#include "ui/PortDescription.h"
#include "ui/SimulatorProcess.h"
#include "ui/TerminalSequence.h"
#include "ui/ToolRegistration.h"
#include "ui/UiText.h"
#include "ui/WindowGeometry.h"

namespace pst {
namespace {

enum LogEntry : int64_t {
    kLogStarted = text_id::LOG_APP_STARTED,
    kLogExit = text_id::LOG_APP_EXIT,
    kLogOpening = text_id::LOG_OPENING_LINK,
    kLogLinkOpen = text_id::LOG_LINK_OPEN,
};
constexpr uint32_t kErrorCaption = 133;
constexpr int64_t kTextSequenceRuns = text_id::APP_SEQUENCE_RUNS;
constexpr int64_t kTextLoggingOff = text_id::LOG_LOGGING_OFF;

std::atomic<CToolApp*> g_app{nullptr};

}  // namespace

CToolApp::CToolApp() { g_app = this; }

CToolApp::~CToolApp() {
    // Also cleans up after a start that failed halfway. After an earlier ExitInstance the cleared
    // flags keep the registry and the environment from being released twice.
    ExitInstance();
    CToolApp* self = this;
    // Clears the pointer only while it still names this object, so a later instance's entry
    // survives.
    g_app.compare_exchange_strong(self, nullptr);
}

CToolApp* CToolApp::Instance() { return g_app.load(); }

// Always returns false, so a caller can report and leave in one statement. The flag tells a failed
// start from one given up because another instance runs.
bool CToolApp::Fail(const QString& reason) {
    std::cerr << "mv215pst: " << reason.toStdString() << "\n";
    m_startFailed = true;
    return false;
}

bool CToolApp::InitInstance(const ToolAppOptions& options) {
    // The claim is made per home folder, so the folder is resolved before the environment starts.
    const std::string home = ResolveHomeFolder(options.home, ExecutableFolder());
    m_singleInstance = std::make_unique<SingleInstance>(options.runtimeFolder, Q(home));
    if (!m_singleInstance->Claim()) {
        std::cout << "mv215pst: already running for the home folder " << home
                  << (m_singleInstance->ReachedRunning()
                          ? "; its window is brought to the front\n"
                          : ", but it does not answer; end it or start with another --home\n")
                  << std::flush;
        return false;
    }
    QObject::connect(m_singleInstance.get(), &SingleInstance::showRequested,
                     [this] { BringForward(); });

    try {
        m_configPath = StartToolEnvironment(options.home);
    } catch (const HomeFolderError& error) {
        ShowGivenTextMessage(nullptr, error.what(), 0, kMbIconError);
        return Fail(QString::fromStdString(error.what()));
    }
    // Set only once the start has succeeded, so ExitInstance does not stop an environment that
    // never ran.
    m_environmentStarted = true;
    if (!Logger::Instance().IsEnabled())
        ShowGivenTextMessage(
            nullptr,
            SafeFormat(TextTable::Instance().Text(kTextLoggingOff), {Logger::Instance().Problem()}),
            0, kMbIconWarning);
    const PortSettings portSettings = ReadPortSettings(m_configPath);
    Logger::Instance().LogCode(kLogStarted);
    Logger::Instance().LogCode(kLogOpening);

    m_control.Port().SetConfigPath(m_configPath);
    std::string portOverride;
    if (options.simulate) {
        if (!StartSimulator(options)) return false;
        portOverride = kSimulatedPort;
    }
    // Comes after the simulator, so a device given for the run replaces the simulator's path and
    // its text in the port pane.
    if (!options.portOverride.empty()) {
        m_control.Port().SetOverride(options.portOverride);
        // The link opens a device given for the run at its default rate.
        portOverride =
            OverridePortDescription(options.portOverride, SerialNetPort::kDefaultBaudRate);
    }
    // Port holders are looked up only while the link is closed and the last error says the port is
    // held; otherwise the text is empty.
    m_observer.SetPortHoldersProbe([this] {
        if (m_control.Link().IsOpen() || m_control.GetLastError() != kPortHeld)
            return std::string();
        return PortHoldersText(FindPortHolders(m_control.Port().TriedDevicePath()));
    });
    // Made when the link first opens; its backup question is a box on the GUI thread.
    RegisterFwtDloadTask({}, [this](uint32_t text, uint32_t caption) {
        // Starts as No, so a question that is never shown counts as refused. The shared pointer
        // lets the function sent to the GUI thread own the answer too.
        auto answer = std::make_shared<int>(kIdNo);
        m_dispatcher.Send(
            [answer, text, caption] {
                *answer = ShowTextMessage(nullptr, text, caption, kMbYesNo | kMbIconInformation);
            },
            GuiDispatcher::OnRelease::kWithdraw);
        return *answer == kIdYes;
    });
    m_control.SetObserver(&m_observer);
    // A link that does not open is logged but does not fail the start; the window still comes up.
    const bool opened = m_control.Init();
    m_observer.SetConnected(opened);
    if (opened)
        Logger::Instance().LogCode(kLogLinkOpen);
    else
        Logger::Instance().LogCode(m_control.GetLastError());

    m_frame = std::make_unique<CMainFrame>();
    m_frame->setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    m_frame->SetPortOverride(portOverride, options.portOverride);
    // Start-up connects: the background thread keeps the link open from now on.
    m_connectRequested = true;
    m_frame->SetConnectRequested(true);
    QObject::connect(m_frame.get(), &CMainFrame::connectRequested, [this] { OnConnectCommand(); });
    QObject::connect(m_frame.get(), &CMainFrame::disconnectRequested,
                     [this] { OnDisconnectCommand(); });

    // Set before registering, so that ExitInstance releases the registry even when registration
    // fails partway.
    m_registered = true;
    if (!RegisterTools(*m_frame, options.tools.empty() ? StandardTools() : options.tools))
        return Fail(QStringLiteral("the tools cannot be registered"));
    // Routing needs the window, and by now the tools it can reach are registered.
    m_observer.StartRouting(*m_frame);

    // Where the technician left it, else maximised.
    if (WindowGeometry(ProgramFolder() + WindowGeometry::kFileName).Restore(*m_frame))
        m_frame->show();
    else
        m_frame->showMaximized();
    m_frame->setWindowTitle(Q(kToolTitle));
    m_frame->TreeView()->ExpandRoot();
    m_initialised = true;
    // With an override the pane already has its text, and the configured port must not replace it.
    if (portOverride.empty())
        m_frame->SetPortText(PortDescription(portSettings), PortDevicePath(portSettings));
    return true;
}

// Must run before the link is opened, because the override set here names the device to open.
bool CToolApp::StartSimulator(const ToolAppOptions& options) {
    const QString program = Q(ExecutableFolder() + SimulatorProcess::kProgramName);
    m_simulator = std::make_unique<SimulatorProcess>();
    if (!m_simulator->Start(program, options.runtimeFolder))
        return Fail(QStringLiteral("--simulate: %1").arg(m_simulator->Error()));
    // For this run only: ToolCfg.ini keeps its port.
    m_control.Port().SetOverride(U8(m_simulator->LinkPath()));
    return true;
}

int CToolApp::ExitInstance() {
    // No sender may wait for the GUI thread once it stops serving them.
    m_dispatcher.Close();
    m_observer.StopRouting();
    m_control.Uninit();
    // The tools go while the window they were registered on still exists.
    if (m_registered) {
        m_registered = false;
        ToolRegistry::Release();
    }
    if (m_environmentStarted) {
        m_environmentStarted = false;
        const WindowGeometry geometry(ProgramFolder() + WindowGeometry::kFileName);
        // m_initialised is tested first because m_frame may be null after a failed start. Saving
        // comes before the environment stops, so a failure can still be logged.
        if (m_initialised && !geometry.Save(*m_frame))
            Logger::Instance().LogText("The window's size and position could not be kept in " +
                                       ProgramFolder() + WindowGeometry::kFileName);
        Logger::Instance().LogCode(kLogExit);
        StopToolEnvironment();
    }
    m_initialised = false;
    m_frame.reset();
    // The link was closed above, so the simulator outlives its use.
    m_simulator.reset();
    // Goes last, so the home folder stays claimed during the shut-down.
    m_singleInstance.reset();
    return 0;
}

bool CToolApp::Connect() {
    if (m_observer.IsConnected()) return true;
    bool opened = false;
    // The work must have finished when this call returns: `opened` lives on this stack and is read
    // next.
    RunBesideGuiThread(m_control, [this, &opened] { opened = m_control.Init(); });
    m_observer.SetConnected(opened);
    m_control.SetObserver(&m_observer);
    if (m_initialised) m_frame->OnPortSettingsChanged();
    return opened;
}

void CToolApp::Disconnect() {
    // The background thread may be in the middle of an exchange with a silent terminal.
    RunBesideGuiThread(m_control, [this] { m_control.Uninit(); });
    m_observer.SetConnected(false);
}

void CToolApp::OnConnectCommand() {
    // Recorded before the attempt, so the request stands even when Connect fails.
    m_connectRequested = true;
    if (m_frame) m_frame->SetConnectRequested(true);
    Connect();
}

void CToolApp::OnDisconnectCommand() {
    ToolRegistry* registry = ToolRegistry::Existing();
    // A tool's terminal sequence holds the device lock: closing the link would wait for it.
    const ITool* current = registry ? registry->Current() : nullptr;
    if (current && current->GetWindow() && current->GetWindow()->IsBusy()) {
        ShowTextMessage(m_frame.get(), kTextSequenceRuns, 0, kMbIconInformation);
        return;
    }
    if (registry && registry->CurrentIndex() == kDownloadToolIndex) {
        // A running download keeps the link: the download window refuses and says so.
        const bool closed = registry->SelectTool(-1);
        if (m_frame) m_frame->UpdateToolButtons();
        // Leaves before the request is cleared, so a refused close changes nothing about the
        // connection.
        if (!closed) return;
    }
    // Cleared before the link closes, so ConnectRequested() no longer asks for a link that is
    // being taken down.
    m_connectRequested = false;
    Disconnect();
    if (m_frame) {
        m_frame->SetConnectRequested(false);
        m_frame->ShowDisconnected();
    }
}

void CToolApp::PortSettingsChanged() {
    if (m_frame) m_frame->OnPortSettingsChanged();
}

void CToolApp::ShowResultCode(int result) {
    ShowGivenTextResourceCaption(m_frame.get(), StringResource(ResultMessageId(result)),
                                 kErrorCaption, kMbIconError);
}

void CToolApp::BringForward() {
    if (!m_frame) return;
    m_frame->showMaximized();
    m_frame->raise();
    m_frame->activateWindow();
    // A modal box blocks the main window, so it is raised after it and does not end up hidden
    // behind it.
    if (QWidget* popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
}

}  // namespace pst
