#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace pst::cli {

// How a command speaks: lines for a person, or JSON for a script (--json). Under JSON only
// JSON goes to standard output: one result object, or one object a line for a command that
// runs on; warnings and questions go to standard error either way.
class Output {
public:
    static void SetJson(bool on);
    static bool Json();

    // A failure: "error: TEXT (code N)" on standard error, or an object of type "error" with
    // the exit status, the code (0 where the failure has none), the text and `extra` on
    // standard output. A code that carries a terminal's result code is told as 311 with the
    // result beside it as "result_code". Logged to the operation log. Returns the exit status.
    static int Error(int exit, int64_t code, const std::string& text,
                     nlohmann::json extra = nlohmann::json::object());
    // The same for a failure the operation log holds already.
    static int ErrorLoggedBefore(int exit, int64_t code, const std::string& text,
                                 nlohmann::json extra = nlohmann::json::object());
    // The one result of a command, or one event of a command that runs on: `object` gets its
    // "type" and the schema version and goes out as one line. Only under JSON.
    static void Emit(const char* type, nlohmann::json object);
    // A list: one array of `entries`, each with its "type" and the schema version.
    static void EmitList(const char* type, nlohmann::json entries);
    // The object as Emit sends it, for output that goes elsewhere.
    static nlohmann::json Typed(const char* type, nlohmann::json object);
    static void Warning(const std::string& text);
    // False once standard output is closed or its reader went away (a pipe whose reader
    // ended), so that a command that runs on can end.
    static bool StandardOutputTakes();
    // Whether standard output is a terminal that redraws a line in place (not TERM=dumb).
    static bool DrawsInPlace();
    // A line on standard error about what the command waits for.
    static void Note(const std::string& text);
};

}  // namespace pst::cli
