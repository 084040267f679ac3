#include "cli/Output.h"

#include <atomic>
#include <iostream>
#include <mutex>

#include "logging/Logger.h"

namespace pst::cli {
namespace {

std::atomic<bool> g_json{false};
// Events come from the download worker and the command's thread: each line goes out whole.
std::mutex g_lines;

}  // namespace

void Output::SetJson(bool on) { g_json = on; }
bool Output::Json() { return g_json; }

int Output::Error(int exit, int64_t code, const std::string& text) {
    Logger::Instance().LogText(code ? text + " (code " + std::to_string(code) + ")" : text);
    return ErrorLoggedBefore(exit, code, text);
}

int Output::ErrorLoggedBefore(int exit, int64_t code, const std::string& text) {
    const std::string line = code ? text + " (code " + std::to_string(code) + ")" : text;
    if (!Json()) {
        std::lock_guard lock(g_lines);
        std::cerr << "error: " << line << std::endl;
        return exit;
    }
    Emit("error", {{"exit", exit}, {"code", code}, {"text", text}});
    return exit;
}

void Output::Emit(const char* type, nlohmann::json object) {
    if (!Json()) return;
    object["type"] = type;
    // Text from files and terminals may hold bytes that are no UTF-8: shown, never fatal.
    const std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(g_lines);
    std::cout << line << std::endl;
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
