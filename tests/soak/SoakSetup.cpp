/*
 * Lays out the soak's scratch folder and supplies the values that its cycles and end checks
 * compare against. One table of images drives the image files, the file list in the configuration
 * and the expected digests, so the three agree. The constructor makes the folders first, since the
 * later steps write into them, and saves the terminal's state last. After that the state passes
 * from cycle to cycle through that saved file, not through a member.
 */
#include "soak/SoakSetup.h"

#include <filesystem>
#include <stdexcept>

#include "download/DloadConfig.h"
#include "download/DloadKeys.h"
#include "download/ImageFileWriter.h"
#include "logging/IniFile.h"
#include "logging/ToolConfig.h"
#include "sim/FactoryNv.h"
#include "sim/Sha256.h"
#include "support/EscapeHeavyData.h"

namespace pst::soak {
namespace {

struct ImagePlan {
    const char* name;
    uint16_t type;
    size_t size;
    // Picks the version written into the image's fields: kNewApp when true, kNewOther when false.
    bool application;
};

// Two images of the full download: one other image, one application image of two packets.
constexpr ImagePlan kImages[] = {
    {"boot.bin", 1, 3000, false},
    {"amss.bin", 5, 20000, true},
};

// The error code is ignored because the check after it decides: a folder that already exists
// passes, a plain file of that name throws.
void MakeFolder(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path)) throw std::runtime_error("cannot make " + path);
}

}  // namespace

SecretScan SoakSecrets::Scan() {
    SecretScan scan;
    scan.Add(TextSecret("SPC", kSpc));
    // The suffix tells the variants apart in a hit: v = 0 gives "A-KEY 1", v = 1 gives "A-KEY 2".
    for (int v = 0; v < 2; ++v) {
        const std::string n = " " + std::to_string(v + 1);
        scan.Add(AKeySecret("A-KEY" + n, kAKeys[v]));
        scan.Add(TextSecret("EVDO password" + n, kEvdoPasswords[v]));
        scan.Add(TextSecret("PPP password" + n, kPppPasswords[v]));
        scan.Add(TextSecret("HA shared secret" + n, kHaSecrets[v]));
        scan.Add(TextSecret("AAA shared secret" + n, kAaaSecrets[v]));
    }
    return scan;
}

SoakSetup::SoakSetup(const std::string& scratch)
    : m_home(scratch + "/home"),
      m_terminalFolder(scratch + "/terminal"),
      m_imageFolder(scratch + "/images"),
      m_statePath(scratch + "/terminal/terminal.json") {
    for (const auto& folder : {m_home, m_terminalFolder, m_imageFolder}) MakeFolder(folder);
    MakeImages();
    WriteConfig();
    sim::TerminalState state;
    state.spc = SoakSecrets::kSpc;
    state.hardwareId = kHardware;
    state.nv.ReplaceValues(sim::FactoryNvItems());
    state.Save(m_statePath);
}

void SoakSetup::MakeImages() {
    for (const ImagePlan& image : kImages) {
        const auto data = test::EscapeHeavyData(image.size, image.type);
        const ImageFields fields{kHardware, image.application ? kNewApp : kNewOther, 0};
        const std::string path = m_imageFolder + "/" + image.name;
        if (!ImageFileWriter(fields).Write(path, data))
            throw std::runtime_error("cannot write " + path);
        // The digest covers the data handed to the writer, not the file read back. Entries follow
        // the order of kImages, and a cycle compares the whole list, so order counts.
        sim::Sha256 sha;
        sha.Update(data);
        m_expectedImages.push_back(
            {image.type, static_cast<uint32_t>(data.size()), sha.HexDigest()});
    }
}

void SoakSetup::WriteConfig() const {
    const IniFile ini(ConfigPath());
    // With the two images above the list becomes "|1|boot.bin|5|amss.bin|".
    std::string list = "|";
    for (const ImagePlan& image : kImages)
        list += std::to_string(image.type) + "|" + image.name + "|";
    namespace d = cfg::dload;
    // The chain stops at the first write that fails, so the entries after it are not written.
    const bool ok = ini.WriteString(cfg::kLoggers, cfg::kLogDir, LogFolder()) &&
                    ini.WriteInt(cfg::kLoggers, cfg::kTraceLogFilter, 3) &&
                    ini.WriteString(cfg::kDownloader, d::kFilesFolder, m_imageFolder) &&
                    ini.WriteInt(cfg::kDownloader, d::kType, 2) &&
                    ini.WriteString(cfg::kDownloader, FileListKey(2), list) &&
                    ini.WriteInt(cfg::kDownloader, d::kModeWaitTime, 10) &&
                    ini.WriteInt(cfg::kDownloader, d::kResetWaitTime, 10) &&
                    ini.WriteInt(cfg::kDownloader, d::kTransRetryTimes, 3);
    if (!ok) throw std::runtime_error("cannot write " + ConfigPath());
}

// Changes only the returned copy, not the file. Whatever is not set here, such as the NV values
// and applicationBroken, carries over from the cycle before. Clearing the images keeps an earlier
// download from passing for this one.
sim::TerminalState SoakSetup::StateForCycle() const {
    sim::TerminalState state = Saved();
    state.softwareVersion = kOldApp;
    state.otherVersion = kOldOther;
    state.nextAppVersion = kNewApp;
    state.nextOtherVersion = kNewOther;
    state.images.clear();
    return state;
}

}  // namespace pst::soak
