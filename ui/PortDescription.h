#pragma once

#include <string>

#include "logging/ToolConfig.h"

namespace pst {

// The port pane's text: "Data Card"; the chosen device's name and baud rate ("ttyUSB3:57600");
// or "Com%d:%d" with the COM number and baud rate that the stored indexes select (0 for an
// index outside its table).
std::string PortDescription(const PortSettings& settings);

}  // namespace pst
