#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "CoreCode/MainControl.h"

namespace pst {

// A notification decoded once from Notify's (type, value, text), with everything the value and
// the text point to copied: it outlives the sender's records and may travel to another thread.
struct Notification {
    int type = 0;
    intptr_t value = 0;                           // 200: the monitor's state; 201: 0
    std::string text;                             // 5 and 6
    std::optional<TerminalIdentity> identity;     // 200 in state 1
    std::optional<int> code;                      // 200 in another state, when it names one
    std::optional<DownloadEventRecord> download;  // 201, without the sender's answer address
    bool asked = false;                           // 201: a question whose sender waits for `answer`
    int answer = 0;                               // a question's answer, given back to the sender

    static Notification Decode(int type, intptr_t value, const void* text);
    // The monitor's state of a 200.
    int State() const { return static_cast<int>(value); }
    bool IsStatus() const { return type == kNotifyStatus; }
    bool IsDownload() const { return type == kNotifyDownload && download.has_value(); }
};

// Decodes, then gives a question's answer back to the sender: the one implementation of
// Notify's pointer rules, for observers that hand the record on.
class NotificationDecoder : public IMainControlObserver {
public:
    int Notify(int type, intptr_t value, const void* text) final;

protected:
    // On the sending thread; a question's answer set in `n` goes back before Notify returns.
    virtual int Receive(Notification& n) = 0;
};

// The thread-safe queue of notifications for a thread that waits on them: the command line, the
// station's workers and the tests.
class NotificationQueue : public NotificationDecoder {
public:
    // Run on the sending thread before the notification is queued.
    using Watcher = std::function<void(const Notification&)>;
    // Gives the answer to a question; without one a question keeps the sender's default.
    using Answerer = std::function<int(const Notification&)>;

    void SetWatcher(Watcher watcher);
    void SetAnswerer(Answerer answerer);

    // The next notification, or nothing when none came within the time.
    std::optional<Notification> Next(std::chrono::milliseconds timeout);
    // The next notification that `wanted` accepts, dropping those before it; nothing when none
    // came within the time.
    std::optional<Notification> NextWhere(const std::function<bool(const Notification&)>& wanted,
                                          std::chrono::milliseconds timeout);

protected:
    int Receive(Notification& n) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Notification> m_queue;
    Watcher m_watcher;
    Answerer m_answerer;
};

}  // namespace pst
