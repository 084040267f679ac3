/*
 * Prints what commands have to say, as plain lines for a person or as JSON for a script, depending
 * on one process-wide flag. A failure goes from Error, which logs it, to ErrorLoggedBefore, which
 * keeps the run's traces and then writes to standard error or hands an object to Emit. Emit and
 * EmitList stamp objects through Typed before they serialize them. Serializing happens before the
 * shared line mutex is taken, so the lock covers just the write. SetJson has to run before the
 * first output, or earlier lines come out in the plain form.
 */
#include "cli/Output.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string_view>

#include "cli/CliSession.h"
#include "logging/JsonSchemaVersion.h"
#include "logging/Logger.h"
#include "servpara/TransferCodes.h"

namespace pst::cli {
namespace {

std::atomic<bool> g_json{false};
// Events come from the download worker and the command's thread: each line goes out whole.
std::mutex g_lines;

}  // namespace

void Output::SetJson(bool on) { g_json = on; }
bool Output::Json() { return g_json; }

int Output::Error(int exit, int64_t code, const std::string& text, nlohmann::json extra) {
    // The sign is tested before the cast, because a negative code would turn into a large unsigned
    // number and could pass for one that carries a result.
    const int64_t listed =
        code >= 0 && CarriesResultCode(static_cast<uint32_t>(code)) ? kTextResultCodeFormat : code;
    Logger::Instance().LogText(listed ? text + " (code " + std::to_string(listed) + ")" : text);
    return ErrorLoggedBefore(exit, code, text, std::move(extra));
}

namespace {

// A failed run's traces are kept apart from the ordinary ones, which later runs push out; the
// words and the log name them.
std::string KeepTraces(int exit, nlohmann::json& extra) {
    // Wrong usage and a cancelled run keep no traces; the empty return leaves the error text as it
    // was.
    if (exit == kExitUsage || exit == kExitCancelled) return {};
    const std::vector<std::string> traces = Logger::Instance().KeepTracesOfFailedRun();
    if (traces.empty()) return {};
    std::string names;
    for (const std::string& trace : traces) names += (names.empty() ? "" : ", ") + trace;
    Logger::Instance().LogText("the trace of this failed run is kept in " + names);
    extra["trace_files"] = traces;
    return " The trace of this run is kept in " + names + ".";
}

}  // namespace

int Output::ErrorLoggedBefore(int exit, int64_t code, const std::string& given,
                              nlohmann::json extra) {
    // Has to come before extra is moved into Emit, since it can add trace_files to it.
    const std::string kept = KeepTraces(exit, extra);
    if (code >= 0 && CarriesResultCode(static_cast<uint32_t>(code))) {
        extra["result_code"] = ResultOf(static_cast<uint32_t>(code));
        code = kTextResultCodeFormat;
    }
    const std::string line = (code ? given + " (code " + std::to_string(code) + ")" : given) + kept;
    if (!Json()) {
        std::lock_guard lock(g_lines);
        std::cerr << "error: " << line << std::endl;
        return exit;
    }
    extra["exit"] = exit;
    extra["code"] = code;
    extra["text"] = given + kept;
    Emit("error", std::move(extra));
    return exit;
}

nlohmann::json Output::Typed(const char* type, nlohmann::json object) {
    object["type"] = type;
    object["schema"] = kJsonSchemaVersion;
    return object;
}

void Output::Emit(const char* type, nlohmann::json object) {
    if (!Json()) return;
    // Text from files and terminals may hold bytes that are no UTF-8: shown, never fatal.
    const std::string line = Typed(type, std::move(object))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(g_lines);
    std::cout << line << std::endl;
}

void Output::EmitList(const char* type, nlohmann::json entries) {
    // Json() is not asked here as in Emit, so the caller decides whether a list is printed.
    for (auto& entry : entries) entry = Typed(type, std::move(entry));
    const std::string line = entries.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(g_lines);
    std::cout << line << std::endl;
}

bool Output::StandardOutputTakes() {
    if (!std::cout) return false;
    // No events are requested: poll reports errors and invalid descriptors regardless, and the
    // zero timeout makes it return at once.
    pollfd out{STDOUT_FILENO, 0, 0};
    // A pipe whose reader ended reports an error; a closed descriptor is invalid.
    if (::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLNVAL))) return false;
    return true;
}

bool Output::DrawsInPlace() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) && term && *term && std::string_view(term) != "dumb";
}

void Output::Warning(const std::string& text) {
    std::lock_guard lock(g_lines);
    std::cerr << "warning: " << text << std::endl;
}

void Output::Note(const std::string& text) {
    std::lock_guard lock(g_lines);
    std::cerr << text << std::endl;
}

}  // namespace pst::cli
