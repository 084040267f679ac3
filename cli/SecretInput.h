#pragma once

#include <optional>
#include <string>

namespace pst::cli {

// A secret that the command line did not get: from the environment variable, else asked on
// the terminal without echo, else one line of standard input. Nothing when none came.
std::optional<std::string> ReadSecret(const char* environmentVariable, const char* prompt);
// Whether the environment variable holds a secret (an empty one counts as none).
bool SecretInEnvironment(const char* environmentVariable);

}  // namespace pst::cli
