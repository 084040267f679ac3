/*
 * Gives each thread a current context and lets threads share one: a mutex guards its label and run
 * log, while the thread-local pointer needs no lock.
 */
#include "logging/LogContext.h"

#include <filesystem>

#include "logging/PrivateFile.h"

namespace pst {
namespace {

thread_local std::shared_ptr<LogContext> t_context;

}  // namespace

void LogContext::SetLabel(std::string label) {
    std::lock_guard lock(m_mutex);
    m_label = std::move(label);
}

std::string LogContext::Label() const {
    std::lock_guard lock(m_mutex);
    return m_label;
}

bool LogContext::OpenRunLog(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // The previous log is let go first, so a failed open leaves none.
    m_runLog.reset();
    if (!CreateFolders(std::filesystem::path(path).parent_path().string())) return false;
    m_runLog = OpenAppendFile(path);
    return m_runLog != nullptr;
}

void LogContext::CloseRunLog() {
    std::lock_guard lock(m_mutex);
    m_runLog.reset();
}

bool LogContext::HasRunLog() const {
    std::lock_guard lock(m_mutex);
    return m_runLog != nullptr;
}

void LogContext::Copy(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (!m_runLog) return;
    std::fwrite(text.data(), 1, text.size(), m_runLog.get());
    // Flushed each time so text does not wait in the stdio buffer.
    std::fflush(m_runLog.get());
}

std::shared_ptr<LogContext> LogContext::Current() { return t_context; }

// The outer context is saved for the destructor, so nested scopes must end in reverse order, on
// their own thread.
LogContext::Scope::Scope(std::shared_ptr<LogContext> context) : m_previous(std::move(t_context)) {
    t_context = std::move(context);
}

LogContext::Scope::~Scope() { t_context = std::move(m_previous); }

}  // namespace pst
