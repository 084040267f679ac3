#include "cli/SecretInput.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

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
        if (m_ok) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_ok;
};

}  // namespace

bool SecretInEnvironment(const char* environmentVariable) {
    const char* value = std::getenv(environmentVariable);
    return value && *value;
}

std::optional<std::string> ReadSecret(const char* environmentVariable, const char* prompt) {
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace pst::cli
