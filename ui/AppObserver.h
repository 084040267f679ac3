#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "CoreCode/Notification.h"
#include "ui/GuiDispatcher.h"

namespace pst {

class CMainFrame;

// The application's observer of the main control object. Notify runs on the core's threads;
// whatever touches a window is handed to the GUI thread as a decoded notification: the status
// update and the download notices wait until the GUI thread has handled them, the rest is
// queued, all in the order sent.
class AppObserver : public NotificationDecoder {
public:
    explicit AppObserver(GuiDispatcher& dispatcher) : m_dispatcher(dispatcher) {}

    // Routing to the frame and the open tool starts once the tools are registered; until then
    // the GUI thread drops what it is handed (GUI thread).
    void StartRouting(CMainFrame& frame);
    void StopRouting();

    // Says which programs keep the link's port from opening ("in use by ..."), empty when none;
    // asked on the background thread after each attempt to open the link (notification 100).
    using PortHoldersProbe = std::function<std::string()>;
    void SetPortHoldersProbe(PortHoldersProbe probe) { m_portHolders = std::move(probe); }

    bool IsConnected() const { return m_connected; }
    void SetConnected(bool connected) { m_connected = connected; }
    // The last terminal text (notification 6).
    std::string PendingText() const;

protected:
    int Receive(Notification& n) override;

private:
    // GUI thread.
    int RouteStatus(Notification& n) const;
    int ToCurrentTool(Notification& n) const;

    GuiDispatcher& m_dispatcher;
    PortHoldersProbe m_portHolders;  // set before the main control object starts
    CMainFrame* m_frame = nullptr;   // GUI thread only
    std::atomic<bool> m_connected{false};
    mutable std::mutex m_textMutex;
    std::string m_pendingText;
};

}  // namespace pst
