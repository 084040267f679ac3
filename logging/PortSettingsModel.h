#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pst {

// The selected positions of the port tool's three boxes; -1 for a box without a selection.
struct PortSelection {
    int portType = -1;
    int comPosition = -1;
    int baudPosition = -1;

    bool operator==(const PortSelection&) const = default;
};

// The port settings tool's rules: what [PORTSET] shows as box positions, when the choice
// counts as changed, and what Apply writes. The "Index" box lists device paths; the stored
// port is COM_DEVICE (else the device of COM_NUMBER), so the box shows the port the link
// opens, and a choice is stored as its position and its device together.
class PortSettingsModel {
public:
    enum Box : int { kPortTypeBox = 0, kComBox = 1, kBaudBox = 2 };
    enum class ApplyResult { kUnchanged, kReconnected, kReconnectFailed, kNotSaved };

    static constexpr std::array<const char*, 2> kPortTypeNames = {"Data Card", "Serial Port"};
    static constexpr std::array<const char*, 5> kBaudRateNames = {"115200", "57600", "38400",
                                                                  "19200", "9600"};
    static constexpr size_t kMaxPorts = 19;

    // Reads [PORTSET] against the present ports (at most the first 19 are offered).
    PortSettingsModel(std::string configPath, std::vector<std::string> ports);

    const std::vector<std::string>& Ports() const { return m_ports; }
    const PortSelection& Loaded() const { return m_loaded; }
    // "Index" and "Baudrate" are for a serial port only.
    static bool SerialBoxesEnabled(int portTypePosition) { return portTypePosition != 0; }

    // A box lost the focus: a position other than the loaded one marks the settings changed.
    void BoxLeft(Box box, int position);
    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }

    // Writes the selection unless [PORTSET] holds it already, then has the link reopened.
    // A selection that cannot be stored leaves the link as it is: kNotSaved, and Problem()
    // names the file and why.
    ApplyResult Apply(const PortSelection& selection, const std::function<bool()>& reconnect);
    const std::string& Problem() const { return m_problem; }

private:
    // [PORTSET] as box positions, read now.
    PortSelection Stored() const;

    std::string m_configPath;
    std::vector<std::string> m_ports;
    PortSelection m_loaded;
    bool m_modified = false;
    std::string m_problem;
};

}  // namespace pst
