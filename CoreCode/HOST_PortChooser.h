// Choosing the link's port; a link-layer file, so it has the HOST_ prefix.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CoreCode/HOST_NetPort.h"
#include "logging/TextIds.h"

namespace pst {

// Settings that name no port; like the port's and the card discovery's codes they become the
// last error of the link's owner.
enum PortChoiceError : int {
    kPortChoiceBadComNumber = text_id::ERR_COM_NUMBER,
    kPortChoiceBadBaudRate = text_id::ERR_BAUD_RATE,
};

// Chooses and opens the terminal's port: the override device when one is set, else the port of
// [PORTSET], a data card's found by its interface name or a serial port at its rate.
class PortChooser {
public:
    void SetConfigPath(std::string configPath);
    // A device that takes the place of [PORTSET], e.g. the virtual terminal's line.
    void SetOverride(std::string devicePath);

    // The chosen port, open; null with the code in `error`. `cardBaudRate` is the rate of a
    // data card's port and of the override device; a serial port has its own.
    std::unique_ptr<NetPort> Open(uint32_t cardBaudRate, int& error);
    // The device the last Open tried, whether it opened or not.
    std::string TriedDevicePath() const;

private:
    mutable std::mutex m_mutex;
    std::string m_configPath;
    std::string m_override;
    std::string m_triedDevice;
};

}  // namespace pst
