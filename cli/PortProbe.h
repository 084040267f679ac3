#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pst::cli {

// What a port said when it was opened once and asked for the terminal's state.
struct PortProbe {
    std::string device;
    int state = 0;                // a TerminalStateMonitor state; kNoAnswer when none answered
    std::optional<uint32_t> esn;  // read from a terminal in its application
    int code = 0;                 // why the port did not open, or the terminal's refusal
};

// The serial ports present (those `ports` lists), by their device paths.
std::vector<std::string> PresentSerialPorts();

// Probes every device at the same time, each once and for at most `wait`, then closes it.
std::vector<PortProbe> ProbePorts(const std::vector<std::string>& devices,
                                  const std::string& configPath, std::chrono::milliseconds wait);

// "ESN 8f00a1b2", "download boot loader", "no answer" or why the port did not open.
std::string ProbeText(const PortProbe& probe);

// "/dev/ttyUSB0 (ESN 8f00a1b2), /dev/ttyUSB1 (boot loader), /dev/ttyUSB2 (no answer)".
std::string ProbesText(const std::vector<PortProbe>& probes);

}  // namespace pst::cli
