/*
 * Takes secrets without showing them on the command line or the screen, and detects the ones a run
 * was given in places other users can see. ReadSecret tries the environment, then a terminal
 * prompt with echo off, then a plain line of input. HoldsSecrets and PasswordInConnection only
 * inspect what they are given.
 */
#include "cli/SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "logging/PrivateFile.h"

namespace pst::cli {
namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : m_ok(::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
        if (!m_ok) return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        // Settings are put back only if they were read, so a failed tcgetattr never writes the
        // zeroed m_saved. TCSAFLUSH also drops typed input not yet read.
        if (m_ok) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_ok;
};

}  // namespace

bool HoldsSecrets(int argc, char** argv) {
    if (SecretInEnvironment("MV215_SPC") || SecretInEnvironment("MV215_AKEY")) return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--spc" || arg.starts_with("--spc=") || arg == "akey") return true;
    }
    return false;
}

std::string PasswordInConnection(const std::string& location) {
    const size_t scheme = location.find("://");
    if (scheme == std::string::npos) return {};
    const std::string rest = location.substr(scheme + 3);
    const std::string authority = rest.substr(0, rest.find_first_of("/?"));
    const size_t at = authority.rfind('@');
    const bool inUser =
        at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos;
    const size_t query = rest.find('?');
    // The added "&" lets one search find password= as the first parameter too, while sslpassword=
    // does not match.
    const bool inQuery = query != std::string::npos &&
                         ("&" + rest.substr(query + 1)).find("&password=") != std::string::npos;
    if (!inUser && !inQuery) return {};
    return "the connection string holds a password, which every local user can see in the "
           "process list: leave it out and put it in the file PGPASSFILE names, else in "
           "~/.pgpass (mode 0600), or in PGPASSWORD";
}

bool SecretInEnvironment(const char* environmentVariable) {
    const char* value = std::getenv(environmentVariable);
    return value && *value;
}

std::optional<std::string> ReadSecret(const char* environmentVariable, const char* prompt) {
    KeepSecretsOutOfDumps();
    if (SecretInEnvironment(environmentVariable)) return std::getenv(environmentVariable);
    std::string line;
    if (::isatty(STDIN_FILENO)) {
        // Off before the prompt shows, so that nothing typed at once is echoed.
        const EchoOff echoOff;
        std::cerr << prompt << std::flush;
        const bool got = static_cast<bool>(std::getline(std::cin, line));
        std::cerr << "\n";
        if (!got) return std::nullopt;
    } else if (!std::getline(std::cin, line)) {
        return std::nullopt;
    }
    // Input with CRLF line ends leaves a '\r' that getline keeps.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace pst::cli
