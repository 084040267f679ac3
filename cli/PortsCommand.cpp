// The serial ports of this machine, for a person or a script: which is the data card's DIAG
// port, what drives each one and which program holds it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include "CoreCode/HOST_CardPort.h"
#include "CoreCode/platform/PortHolders.h"
#include "CoreCode/platform/TtyEnumerator.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/PortProbe.h"
#include "logging/SafeFormat.h"

namespace pst::cli {
namespace {

// A data card's DIAG port, its other port, or a plain serial port.
const char* PortKind(const TtyEntry& tty) {
    if (tty.description.find(kCardAppInterfaceName) != std::string::npos) return "diag";
    if (tty.description.find(kCardPcUiInterfaceName) != std::string::npos) return "card";
    return "serial";
}

// The kernel driver bound to the port's device; empty when sysfs names none.
std::string DriverOf(const TtyEntry& tty) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(
        std::filesystem::path(SysfsRoot()) / "class/tty" / tty.name / "device/driver", ec);
    return ec ? std::string() : link.filename().string();
}

// Each serial port's state and ESN, probed once and all at the same time; empty without
// --probe.
std::vector<PortProbe> Probes(const CommonOptions& common, const std::vector<TtyEntry>& ttys,
                              bool probe) {
    if (!probe) return {};
    std::vector<std::string> devices;
    for (const TtyEntry& tty : ttys)
        if (tty.serial) devices.push_back(tty.devicePath);
    const CliSession session(common);
    return ProbePorts(devices, session.ConfigPath(),
                      std::chrono::seconds(std::max(common.timeoutSeconds, 0)));
}

int RunPorts(const CommonOptions& common, bool probe) {
    const auto ttys = ListSystemTtys();
    if (!ttys)
        return Output::Error(
            kExitFailed, 0,
            "the serial ports cannot be listed: " + SysfsRoot() + "/class/tty cannot be read");
    if (probe) InstallInterruptHandler();
    const std::vector<PortProbe> probes = Probes(common, *ttys, probe);
    nlohmann::json list = nlohmann::json::array();
    size_t shown = 0;
    for (const TtyEntry& tty : *ttys) {
        if (!tty.serial) continue;
        const PortProbe* probed = probe ? &probes[shown] : nullptr;
        ++shown;
        const auto holders = FindPortHolders(tty.devicePath);
        const std::string driver = DriverOf(tty);
        if (!Output::Json()) {
            std::cout << tty.devicePath << "  " << PortKind(tty);
            if (!tty.description.empty()) std::cout << "  \"" << tty.description << "\"";
            if (!driver.empty()) std::cout << "  driver " << driver;
            if (!holders.empty()) std::cout << "  in use by " << HoldersText(holders);
            if (probed) std::cout << "  " << ProbeText(*probed);
            std::cout << "\n";
            continue;
        }
        nlohmann::json held = nlohmann::json::array();
        for (const PortHolder& h : holders) held.push_back({{"name", h.name}, {"pid", h.pid}});
        list.push_back({{"device", tty.devicePath},
                        {"kind", PortKind(tty)},
                        {"interface", tty.description},
                        {"driver", driver},
                        {"held_by", std::move(held)}});
        if (!probed) continue;
        list.back()["state"] = StateKey(probed->state);
        if (probed->esn) list.back()["esn"] = SafeFormat("%08x", {*probed->esn});
        if (probed->code) list.back()["code"] = probed->code;
    }
    // A list is one JSON array of its entries.
    if (Output::Json())
        Output::EmitList("port", std::move(list));
    else if (shown == 0)
        std::cout << "No serial ports are present.\n";
    return kExitOk;
}

}  // namespace

void AddPortsCommand(CLI::App& app, const CommonOptions& common, int& exitCode) {
    auto* cmd = app.add_subcommand(
        "ports",
        "List the serial ports: device, kind (diag: a data card's DIAG port, card: its other "
        "port, serial: a plain serial port), USB interface string, driver and the program that "
        "holds the port");
    auto probe = std::make_shared<bool>(false);
    cmd->add_flag("--probe", *probe,
                  "Also open each port once, all at the same time within --timeout, and show "
                  "the state of the terminal on it and, in its application, its ESN");
    cmd->callback([&common, &exitCode, probe] { exitCode = RunPorts(common, *probe); });
}

}  // namespace pst::cli
