#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/TerminalState.h"
#include "soak/SecretScan.h"

namespace pst::soak {

// The values the soak writes that must never show up in the tool's files. Each comes in two
// variants, used in turn from cycle to cycle, so that a write that did not happen shows.
struct SoakSecrets {
    static constexpr const char* kSpc = "739184";
    static constexpr uint64_t kAKeys[2] = {0x3C5A96E1B2D40F87ull, 0x5B1E7D22C9A4F063ull};
    static constexpr const char* kEvdoPasswords[2] = {"Evdo-Pw-4417", "Evdo-Pw-9023"};
    static constexpr const char* kPppPasswords[2] = {"Ppp+Pw*6631", "Ppp+Pw*1285"};
    static constexpr const char* kHaSecrets[2] = {"HaSecret#5521", "HaSecret#0947"};
    static constexpr const char* kAaaSecrets[2] = {"AaaSecret%77", "AaaSecret%31"};

    // Every variant of every value, in all its forms.
    static SecretScan Scan();
};

// The soak's folders: the tool's home (configuration, texts, parameter files, logs), the
// terminal's own folder (its state file and its lines) and the image files.
class SoakSetup {
public:
    static constexpr const char* kHardware = "MV215_HW_A";
    static constexpr const char* kOldApp = "MV215_APP_V1.00";
    static constexpr const char* kNewApp = "MV215_APP_V2.00";
    static constexpr const char* kOldOther = "MV215_OTHER_V1.00";
    static constexpr const char* kNewOther = "MV215_OTHER_V2.00";

    // Makes the folders under `scratch`, the images and the configuration with tracing on, and
    // a terminal with its factory values. Throws std::runtime_error when it cannot.
    explicit SoakSetup(const std::string& scratch);

    const std::string& Home() const { return m_home; }
    std::string LogFolder() const { return m_home + "/log"; }
    std::string ConfigPath() const { return m_home + "/ToolCfg.ini"; }
    const std::string& StatePath() const { return m_statePath; }
    std::string LinePath(const std::string& name) const { return m_terminalFolder + "/" + name; }
    std::string HomeFile(const std::string& name) const { return m_home + "/" + name; }

    // The saved terminal made ready for a cycle's download: the old versions, the new ones to
    // report after it, no images.
    sim::TerminalState StateForCycle() const;
    sim::TerminalState Saved() const { return sim::TerminalState::Load(m_statePath); }
    // What the terminal holds after a download that finished.
    const std::vector<sim::ReceivedImage>& ExpectedImages() const { return m_expectedImages; }

private:
    void MakeImages();
    void WriteConfig() const;

    std::string m_home;
    std::string m_terminalFolder;
    std::string m_imageFolder;
    std::string m_statePath;
    std::vector<sim::ReceivedImage> m_expectedImages;
};

}  // namespace pst::soak
