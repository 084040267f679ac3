#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/StdioFile.h"

namespace pst {

// What the log lines and trace records of a thread are about, for a program that serves many
// terminals at once: a label that goes in front of each operation-log line ("/dev/ttyUSB0 ESN
// 1234abcd "), and a log file of one run that gets a copy of each. A thread started by one that
// has a context takes it over (Current, then a Scope in the new thread).
class LogContext {
public:
    explicit LogContext(std::string label) : m_label(std::move(label)) {}

    void SetLabel(std::string label);
    std::string Label() const;
    // Opens the run's own log (private, its folders made); false when it cannot be made.
    bool OpenRunLog(const std::string& path);
    void CloseRunLog();
    bool HasRunLog() const;
    // Appended to the run's log when one is open.
    void Copy(std::string_view text);

    // The context of this thread; none outside one.
    static std::shared_ptr<LogContext> Current();

    // Makes `context` this thread's for its lifetime.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<LogContext> context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<LogContext> m_previous;
    };

private:
    mutable std::mutex m_mutex;
    std::string m_label;
    StdioFile m_runLog;
};

}  // namespace pst
