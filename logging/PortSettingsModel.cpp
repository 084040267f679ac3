/*
 * Maps the port settings in the configuration file to positions in the port boxes and back. The
 * constructor fixes the port list and remembers the selection then stored, against which BoxLeft()
 * detects edits. Apply() instead compares with the file as it is now, writes a differing selection
 * and then calls for a reconnect.
 */
#include "logging/PortSettingsModel.h"

#include <algorithm>

#include "logging/IniFile.h"
#include "logging/ToolConfig.h"

namespace pst {

PortSettingsModel::PortSettingsModel(std::string configPath, std::vector<std::string> ports)
    : m_configPath(std::move(configPath)), m_ports(std::move(ports)) {
    if (m_ports.size() > kMaxPorts) m_ports.resize(kMaxPorts);
    // Must follow the trimming, since Stored() looks the device up in the list and its position
    // has to stay valid.
    m_loaded = Stored();
}

PortSelection PortSettingsModel::Stored() const {
    IniFile ini;
    ini.SetPath(m_configPath);
    PortSettings stored;
    ini.ReadInt(cfg::kPortSet, cfg::kPortType, stored.portType);
    ini.ReadInt(cfg::kPortSet, cfg::kComNumber, stored.comIndex);
    ini.ReadInt(cfg::kPortSet, cfg::kBaudRate, stored.baudIndex);
    ini.ReadString(cfg::kPortSet, cfg::kComDevice, stored.comDevice);
    PortSelection selection{stored.portType, -1, stored.baudIndex};
    // A stored device missing from the list leaves the position at -1.
    if (const std::optional<std::string> device = stored.SerialDevice()) {
        const auto found = std::find(m_ports.begin(), m_ports.end(), *device);
        if (found != m_ports.end())
            selection.comPosition = static_cast<int>(found - m_ports.begin());
    }
    return selection;
}

void PortSettingsModel::BoxLeft(Box box, int position) {
    const int loaded = box == kPortTypeBox ? m_loaded.portType
                       : box == kComBox    ? m_loaded.comPosition
                                           : m_loaded.baudPosition;
    // The flag is only ever set here: putting a box back to its loaded position does not clear it.
    if (position != loaded) m_modified = true;
}

PortSettingsModel::ApplyResult PortSettingsModel::Apply(const PortSelection& selection,
                                                        const std::function<bool()>& reconnect) {
    m_problem.clear();
    if (selection == Stored()) return ApplyResult::kUnchanged;
    PortSettings settings;
    settings.portType = selection.portType;
    settings.comIndex = selection.comPosition;
    settings.baudIndex = selection.baudPosition;
    if (selection.comPosition >= 0 && static_cast<size_t>(selection.comPosition) < m_ports.size())
        settings.comDevice = m_ports[static_cast<size_t>(selection.comPosition)];
    // The link reads its port from the file: reopened now, it would not open the one chosen.
    if (!WritePortSettings(m_configPath, settings, &m_problem)) return ApplyResult::kNotSaved;
    // The settings are already saved here, so an empty callback also gives kReconnectFailed with
    // the new port kept in the file.
    return reconnect && reconnect() ? ApplyResult::kReconnected : ApplyResult::kReconnectFailed;
}

}  // namespace pst
