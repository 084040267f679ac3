/*
 * Opens serial ports, waits on each for a terminal to report its state, and words the outcome.
 * ProbePorts runs ProbeOne on one thread per device, each with its own MainControl, and returns
 * the results in the order of the devices given, so index i of both lists is the same port. A
 * failed open is kept in the result's code, which ProbeText later reads.
 */
#include "cli/PortProbe.h"

#include <thread>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/MainControl.h"
#include "CoreCode/TerminalStateMonitor.h"
#include "cli/Commands.h"
#include "logging/SafeFormat.h"

namespace pst::cli {
namespace {

constexpr uint32_t kLinkBaudRate = 115200;

PortProbe ProbeOne(const std::string& device, const std::string& configPath,
                   std::chrono::milliseconds wait) {
    // Starting from kNoAnswer lets the early returns below report a port that never opened by
    // setting the code alone.
    PortProbe probe{device, TerminalStateMonitor::kNoAnswer, std::nullopt, 0};
    MainControl control;
    control.Port().SetConfigPath(configPath);
    control.Port().SetOverride(device);
    int error = 0;
    auto port = control.Port().Open(kLinkBaudRate, error);
    if (!port) {
        probe.code = error;
        return probe;
    }
    if (!control.Link().Open(std::move(port))) {
        probe.code = control.Link().GetLastError();
        return probe;
    }
    probe.state = control.AwaitTerminalState(
        {TerminalStateMonitor::kApplication, TerminalStateMonitor::kBootLoader,
         TerminalStateMonitor::kForcedDownload},
        static_cast<uint32_t>(wait.count()), Interrupted);
    if (probe.state == TerminalStateMonitor::kNoAnswer) probe.code = control.GetLastError();
    if (probe.state == TerminalStateMonitor::kApplication) {
        MainControlLock lock(control);
        uint32_t esn = 0;
        int result = 0;
        // A failed read leaves esn empty, so ProbeText falls back to the state's name.
        if (control.NV_ReadESN(esn, &result)) probe.esn = esn;
    }
    control.Uninit();
    return probe;
}

}  // namespace

std::vector<std::string> PresentSerialPorts() {
    std::vector<std::string> devices;
    const auto ttys = ListSystemTtys();
    // A failed listing gives the same empty result as a machine without ports.
    if (!ttys) return devices;
    for (const TtyEntry& tty : *ttys)
        if (tty.serial) devices.push_back(tty.devicePath);
    return devices;
}

std::vector<PortProbe> ProbePorts(const std::vector<std::string>& devices,
                                  const std::string& configPath, std::chrono::milliseconds wait) {
    std::vector<PortProbe> probes(devices.size());
    {
        // The inner scope makes the jthreads join before probes is returned. Each thread writes
        // only its own preallocated element, so no lock is needed.
        std::vector<std::jthread> probers;
        for (size_t i = 0; i < devices.size(); ++i)
            probers.emplace_back([&, i] { probes[i] = ProbeOne(devices[i], configPath, wait); });
    }
    return probes;
}

std::string ProbeText(const PortProbe& probe) {
    // The ESN outranks the state, and the code counts only without either. Zero padding prints
    // 0x1a as "ESN 0000001a".
    if (probe.esn) return "ESN " + SafeFormat("%08x", {*probe.esn});
    if (probe.state != TerminalStateMonitor::kNoAnswer) return StateName(probe.state);
    if (IsPortOpenFailure(probe.code)) return "not opened: " + ErrorText(probe.code);
    return "no answer";
}

std::string ProbesText(const std::vector<PortProbe>& probes) {
    std::string text;
    for (const PortProbe& probe : probes)
        text += (text.empty() ? "" : ", ") + probe.device + " (" + ProbeText(probe) + ")";
    return text.empty() ? "none" : text;
}

}  // namespace pst::cli
