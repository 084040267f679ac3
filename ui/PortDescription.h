#pragma once

#include <string>
#include <vector>

#include "CoreCode/platform/PortHolders.h"
#include "logging/ToolConfig.h"

namespace pst {

// The port pane's text: "Data Card"; the chosen device's name and baud rate ("ttyUSB3:57600");
// or "Com%d:%d" with the COM number and baud rate that the stored indexes select (0 for an
// index outside its table).
std::string PortDescription(const PortSettings& settings);
// The device that description names: the serial settings' device; empty for a data card.
std::string PortDevicePath(const PortSettings& settings);

// The port pane's text for a device the run uses instead of [PORTSET] ("pts/4:115200"): its
// path below /dev, else its file name, at the link's own rate.
std::string OverridePortDescription(const std::string& devicePath, unsigned baudRate);

// "in use by NAME (process N)" for the programs that hold a port, joined with ", "; empty when
// there are none.
std::string PortHoldersText(const std::vector<PortHolder>& holders);

}  // namespace pst
