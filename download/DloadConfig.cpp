/*
 * Reads the downloader section of an ini file into the settings of a download and the ordered list
 * of image files to send. Load takes the settings first, checks them, and only then picks the file
 * list key and hands its text to ParseFileList, which fills and sorts fileList. Both methods
 * report through the shared problem text: a setting that is unusable leaves its reason there and
 * makes Load return false. Fields may already have changed by then, so a failed Load leaves no
 * usable configuration.
 */
#include "download/DloadConfig.h"

#include <algorithm>
#include <climits>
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
    // With types 5 (a), 5 (b), 4 (c), the first entry is swapped with c, giving c, b, a: the two
    // 5s have changed places, where a stable sort would keep a before b. Writing i + 1 < size()
    // keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[i].imageType > list[j].imageType) std::swap(list[i], list[j]);
}

// The pointer refers into the list and is valid only until the list next grows; null means the
// name is not listed.
const DloadFileEntry* FindFileName(const std::vector<DloadFileEntry>& list, std::string_view name) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [name](const DloadFileEntry& e) { return e.fileName == name; });
    return it == list.end() ? nullptr : &*it;
}

// Optional spaces, an optional sign, digits, optional spaces.
bool IsDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // A sign or spaces alone are not a number; "0x10" passes here with its 0 and fails at the end,
    // where the x is left over.
    if (i == digits) return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i == text.size();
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
    problem.clear();
    homeConfigPath = path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = "the file does not exist or is not a regular file";
        return false;
    }

    namespace k = cfg::dload;
    // The path given stands as the home configuration unless the file names another one that is
    // not empty.
    const IniFile ini(path);
    if (const auto home = ini.Lookup(cfg::kDownloader, k::kHomeConfig); home && !home->empty())
        homeConfigPath = *home;
    // An integer is a decimal number as written; anything else is named, not read as 0.
    const auto readInt = [&](const char* key, int32_t defaultValue, int32_t minimum,
                             const char* unit) {
        // A missing or empty key takes the default silently; only text that is present can be a
        // problem.
        const auto raw = ini.Lookup(cfg::kDownloader, key);
        if (!raw || raw->empty()) return defaultValue;
        if (!IsDecimal(*raw)) {
            // The first problem found is kept, so the message names the earliest bad key in
            // reading order.
            if (problem.empty())
                problem = std::string(key) + " is \"" + *raw + "\", which is not a number";
            return defaultValue;
        }
        const int32_t value = ParseLeadingInt(*raw);
        // The low value is still returned, but the problem set here makes Load fail before the
        // download settings are accepted.
        if (value < minimum && problem.empty())
            problem = std::string(key) + " is \"" + *raw + "\"; set it to " +
                      std::to_string(minimum) + " or more" + unit;
        return value;
    };
    // No int32_t is below INT32_MIN, so settings read with this minimum have no range check here.
    constexpr int32_t kAny = INT32_MIN;
    filesFolder = ini.ReadProfileString(cfg::kDownloader, k::kFilesFolder, "", kFolderBufferSize);
    autoBackupRestore = readInt(k::kAutoBackupRestore, 0, kAny, "");
    autoCleanBackup = readInt(k::kAutoCleanBackupData, 0, kAny, "");
    rebuildEfs = readInt(k::kRebuildEfs, 0, kAny, "");
    skipCurrent = readInt(k::kSkipCurrent, 0, kAny, "") != 0;
    discardBackup = readInt(k::kDiscardBackup, 0, kAny, "") != 0;
    hiddenOptionsShown = ini.ReadProfileString(cfg::kDownloader, k::kHiddenOpts, "",
                                               IniFile::kReadBufferSize) == k::kHiddenOptsShow;
    baudRate = readInt(k::kBaudRate, 460800, kAny, "");
    dloadType = readInt(k::kType, kFullDloadType, kAny, "");
    // Waits shorter than the terminal can ever answer in would fail every download.
    backupWaitTime = readInt(k::kBackupWaitTime, 10, kMinBackupWait, " (seconds)");
    restoreWaitTime = readInt(k::kRestoreWaitTime, 10, kMinRestoreWait, " (tenths of a second)");
    resetWaitTime = readInt(k::kResetWaitTime, 20, kMinStateWait, " (seconds)");
    modeWaitTime = readInt(k::kModeWaitTime, 20, kMinStateWait, " (seconds)");
    retryCount = readInt(k::kTransRetryTimes, 3, kAny, "");
    modelCode =
        static_cast<uint32_t>(readInt(k::kModel, static_cast<int32_t>(kFwtModelCode), kAny, ""));
    backupDataType = static_cast<uint8_t>(readInt(k::kBackupDataType, 2, kAny, "") & 0xFF);
    const int32_t packetSetting = readInt(k::kPacketSize, kMaxPacketKb, kAny, "");
    // Checked once after all the integer settings are read, so no single reading needs its own
    // error path.
    if (!problem.empty()) return false;
    // The low byte is taken before the cap: 200 is cut to kMaxPacketKb, while 256 becomes 0 and is
    // refused below.
    packetSizeKb = static_cast<uint8_t>(packetSetting & 0xFF);
    if (packetSizeKb > kMaxPacketKb) packetSizeKb = kMaxPacketKb;
    // Packets of 0 bytes could carry no image data: the configuration is unusable.
    if (packetSizeKb == 0) {
        problem = std::string(k::kPacketSize) + " is " + std::to_string(packetSetting) +
                  ", which gives packets of 0 KB; set it to 1 to 16";
        return false;
    }
    // Without a single try no packet would ever be sent, yet each would count as delivered.
    if (retryCount <= 0) {
        problem = std::string(k::kTransRetryTimes) + " is " + std::to_string(retryCount) +
                  "; set it to 1 or more";
        return false;
    }

    // A forced download takes the full download's list whatever type is configured; dloadType
    // itself keeps the configured value.
    const int listType = force ? kFullDloadType : dloadType;
    const std::string key = FileListKey(listType);
    const std::string list = ini.ReadProfileString(cfg::kDownloader, key, "", kFileListBufferSize);
    // No list under the key is not an error, and fileList keeps what it held before the call.
    if (list.empty()) return true;
    fileList.clear();
    if (ParseFileList(list)) return true;
    // ParseFileList gives a reason only for a file listed under two types; a false result without
    // one means the text itself is malformed.
    if (!problem.empty()) {
        problem = key + ": " + problem;
        return false;
    }
    problem = key +
              " is malformed: each image needs a type from 1 to 8 and a file name, as in "
              "|4|amsshd.bin|5|amss.bin|";
    return false;
}

// Appends to fileList, so the caller clears it first. In "|5|amss.bin|4|amsshd.bin|" the bar that
// closes amss.bin also opens the 4, and sorting then puts amsshd.bin first. On failure the entries
// read so far stay in the list, unsorted.
bool DloadConfig::ParseFileList(std::string_view value) {
    problem.clear();
    size_t pos = value.find('|');
    while (pos != std::string_view::npos) {
        const size_t numberEnd = value.find('|', pos + 1);
        // The closing bar of the last name has no bar after it, which is the normal end; text
        // without any bar gives no entries and still succeeds.
        if (numberEnd == std::string_view::npos) break;
        const int32_t type = ParseLeadingInt(value.substr(pos + 1, numberEnd - pos - 1));
        if (type < kMinImageType || type > kMaxImageType) return false;
        const size_t nameEnd = value.find('|', numberEnd + 1);
        if (nameEnd == std::string_view::npos) return false;
        const std::string_view name = value.substr(numberEnd + 1, nameEnd - numberEnd - 1);
        pos = nameEnd;
        // A type with an empty name is passed over, though its type must still be in range:
        // "|4||5|amss.bin|" lists only amss.bin.
        if (name.empty()) continue;
        // The same name with the same type again is ignored, so the file is sent from one entry.
        if (const auto* listed = FindFileName(fileList, name)) {
            // One file cannot be two images: which type it is sent as would be a guess.
            if (listed->imageType == type) continue;
            problem = std::string(name) + " is listed for image types " +
                      std::to_string(listed->imageType) + " and " + std::to_string(type) +
                      "; list each file once";
            return false;
        }
        fileList.push_back({std::string(name), type});
    }
    ExchangeSortByType(fileList);
    return true;
}

}  // namespace pst
