#include "download/DloadConfig.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "download/DloadKeys.h"
#include "logging/IniFile.h"
#include "logging/ToolConfig.h"

namespace pst {
namespace {

// The pairwise exchange order of the list: equal types are never swapped with each other, but
// a swap with a third entry may still reorder them, and that order is the one the terminal
// sees, so no library sort stands in for it.
void ExchangeSortByType(std::vector<DloadFileEntry>& list) {
    for (size_t i = 0; i + 1 < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[i].imageType > list[j].imageType) std::swap(list[i], list[j]);
}

bool HasFileName(const std::vector<DloadFileEntry>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [name](const DloadFileEntry& e) { return e.fileName == name; });
}

}  // namespace

std::string FileListKey(int dloadType) {
    return std::string(cfg::dload::kFileListPrefix) + std::to_string(dloadType);
}

std::string ImageFilePath(std::string_view folder, std::string_view fileName) {
    std::string path(folder);
    path += '/';
    path += fileName;
    return path;
}

bool DloadConfig::Load(const std::string& path, bool force) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;

    namespace k = cfg::dload;
    const IniFile ini(path);
    const auto readInt = [&ini](const char* key, int32_t defaultValue) {
        return ini.ReadProfileInt(cfg::kDownloader, key, defaultValue);
    };
    filesFolder = ini.ReadProfileString(cfg::kDownloader, k::kFilesFolder, "", kFolderBufferSize);
    autoBackupRestore = readInt(k::kAutoBackupRestore, 0);
    autoCleanBackup = readInt(k::kAutoCleanBackupData, 0);
    rebuildEfs = readInt(k::kRebuildEfs, 0);
    hiddenOptionsShown = ini.ReadProfileString(cfg::kDownloader, k::kHiddenOpts, "",
                                               IniFile::kReadBufferSize) == k::kHiddenOptsShow;
    baudRate = readInt(k::kBaudRate, 460800);
    dloadType = readInt(k::kType, kFullDloadType);
    backupWaitTime = readInt(k::kBackupWaitTime, 10);
    restoreWaitTime = readInt(k::kRestoreWaitTime, 10);
    resetWaitTime = readInt(k::kResetWaitTime, 20);
    modeWaitTime = readInt(k::kModeWaitTime, 20);
    retryCount = readInt(k::kTransRetryTimes, 3);
    modelCode = static_cast<uint32_t>(readInt(k::kModel, static_cast<int32_t>(kFwtModelCode)));
    backupDataType = static_cast<uint8_t>(readInt(k::kBackupDataType, 2) & 0xFF);
    packetSizeKb = static_cast<uint8_t>(readInt(k::kPacketSize, kMaxPacketKb) & 0xFF);
    if (packetSizeKb > kMaxPacketKb) packetSizeKb = kMaxPacketKb;
    // Packets of 0 bytes could carry no image data: the configuration is unusable.
    if (packetSizeKb == 0) return false;

    const int listType = force ? kFullDloadType : dloadType;
    const std::string list =
        ini.ReadProfileString(cfg::kDownloader, FileListKey(listType), "", kFileListBufferSize);
    if (list.empty()) return true;
    fileList.clear();
    return ParseFileList(list);
}

bool DloadConfig::ParseFileList(std::string_view value) {
    size_t pos = value.find('|');
    while (pos != std::string_view::npos) {
        const size_t numberEnd = value.find('|', pos + 1);
        if (numberEnd == std::string_view::npos) break;
        const int32_t type = ParseLeadingInt(value.substr(pos + 1, numberEnd - pos - 1));
        if (type < kMinImageType || type > kMaxImageType) return false;
        const size_t nameEnd = value.find('|', numberEnd + 1);
        if (nameEnd == std::string_view::npos) return false;
        const std::string_view name = value.substr(numberEnd + 1, nameEnd - numberEnd - 1);
        pos = nameEnd;
        if (name.empty() || HasFileName(fileList, name)) continue;
        fileList.push_back({std::string(name), type});
    }
    ExchangeSortByType(fileList);
    return true;
}

}  // namespace pst
