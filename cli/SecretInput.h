#pragma once

#include <optional>
#include <string>

namespace pst::cli {

// A secret that the command line did not get: from the environment variable, else asked on
// the terminal without echo, else one line of standard input. Nothing when none came.
std::optional<std::string> ReadSecret(const char* environmentVariable, const char* prompt);
// Whether the environment variable holds a secret (an empty one counts as none).
bool SecretInEnvironment(const char* environmentVariable);
// Whether the run holds a secret from its start: in MV215_SPC or MV215_AKEY, or among its
// arguments (--spc, the A-KEY of akey write).
bool HoldsSecrets(int argc, char** argv);
// Why a --results connection string may not be given so (it holds a password), or empty.
std::string PasswordInConnection(const std::string& location);

}  // namespace pst::cli
