#pragma once

#include <string>

namespace pst {

// Sets up what every program of the tool needs at start: the home folder (filled from the
// shipped defaults when new), the program folder, the logger and the text table. Returns the
// configuration file path.
std::string StartToolEnvironment(const std::string& homeOption);

// Releases the logger and the text table at exit.
void StopToolEnvironment();

}  // namespace pst
