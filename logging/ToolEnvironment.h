#pragma once

#include <stdexcept>
#include <string>

namespace pst {

// A home folder the tool cannot run in; the text names it and what to do.
class HomeFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets up what every program of the tool needs at start: the home folder (filled from the
// shipped defaults when new), the program folder, the logger and the text table. Returns the
// configuration file path. Throws HomeFolderError when there is no usable home folder; a
// logger that cannot start leaves its reason in Logger::Problem().
std::string StartToolEnvironment(const std::string& homeOption);

// Releases the logger and the text table at exit.
void StopToolEnvironment();

}  // namespace pst
