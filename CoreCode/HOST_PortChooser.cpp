/*
 * Turns the stored settings into an open serial port for the link. Open takes the override device
 * if one is set, otherwise a data card's port or a numbered serial port, and the caller owns the
 * port it gets back. The mutex covers only the stored strings, so reading the settings file or
 * opening a device does not hold up the setters.
 */
#include "CoreCode/HOST_PortChooser.h"

#include "CoreCode/HOST_CardPort.h"
#include "logging/AppFolder.h"
#include "logging/ToolConfig.h"

namespace pst {

void PortChooser::SetConfigPath(std::string configPath) {
    std::lock_guard lock(m_mutex);
    m_configPath = std::move(configPath);
}

void PortChooser::SetOverride(std::string devicePath) {
    std::lock_guard lock(m_mutex);
    m_override = std::move(devicePath);
}

std::string PortChooser::TriedDevicePath() const {
    std::lock_guard lock(m_mutex);
    return m_triedDevice;
}

std::unique_ptr<NetPort> PortChooser::Open(uint32_t cardBaudRate, int& error) {
    std::string device;
    std::string configPath;
    {
        // Open works on copies from here on; an empty m_configPath means the default path, asked
        // for again at each call.
        std::lock_guard lock(m_mutex);
        device = m_override;
        configPath = m_configPath.empty() ? ConfigFilePath() : m_configPath;
    }
    uint32_t rate = cardBaudRate;
    if (device.empty()) {
        const PortSettings settings = ReadPortSettings(configPath);
        if (settings.IsDataCard()) {
            error = FindCardPort(&device);
            if (error != kCardPortFound) return nullptr;
        } else {
            const auto path = settings.SerialDevice();
            const auto serialRate = BaudRateFromIndex(settings.baudIndex);
            if (!path) {
                error = kPortChoiceBadComNumber;
                return nullptr;
            }
            if (!serialRate) {
                error = kPortChoiceBadBaudRate;
                return nullptr;
            }
            device = *path;
            rate = *serialRate;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the attempt, so a failed open still has a path to report; the earlier
        // returns leave the previous path in place.
        m_triedDevice = device;
    }
    auto port = std::make_unique<SerialNetPort>();
    port->SetDevice(device, rate);
    if (!port->Open()) {
        error = port->GetLastError();
        return nullptr;
    }
    return port;
}

}  // namespace pst
