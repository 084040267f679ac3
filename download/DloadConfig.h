#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pst {

// One image of a download: the file name inside the files folder and its image type (1..8),
// which orders the images and travels with the image to the boot loader.
struct DloadFileEntry {
    std::string fileName;
    int imageType = 0;

    bool operator==(const DloadFileEntry&) const = default;
};

inline constexpr int kMinImageType = 1;
inline constexpr int kMaxImageType = 8;
inline constexpr int kFullDloadType = 2;     // the type a forced download always uses
inline constexpr uint8_t kMaxPacketKb = 16;  // image data per packet, in kilobytes
inline constexpr uint32_t kFwtModelCode = 0xAAAAAAAA;
// The shortest waits a terminal can answer in: seconds, tenths of a second for the restore.
inline constexpr int32_t kMinBackupWait = 1;
inline constexpr int32_t kMinRestoreWait = 10;
inline constexpr int32_t kMinStateWait = 1;

// "DLOAD_FILE_LIST" followed by the type number in decimal.
std::string FileListKey(int dloadType);
// Path of an image file in the files folder.
std::string ImageFilePath(std::string_view folder, std::string_view fileName);

// Everything a download takes from [DOWNLOADER], loaded in one go at the start of each
// download. The object lives on between downloads: an empty file list keeps the last one.
class DloadConfig {
public:
    static constexpr size_t kFolderBufferSize = 261;
    static constexpr size_t kFileListBufferSize = 1024;

    // Reads the whole section; force takes the file list of the full type whatever the
    // selected type. False when the file is missing (nothing changed), or an integer is not
    // a number, a wait is below its minimum, the packet size is 0, the retry count below 1 or
    // the file list malformed (the configuration is then unusable); `problem` then says which,
    // in words, with the key and the value as written.
    bool Load(const std::string& path, bool force);
    // Parses a file list value into fileList (appending to it), drops empty names and
    // repeated names, then orders the list by image type. False on an image type outside
    // 1..8, a type without a file name or a file listed for two types (`problem` names it);
    // the list then holds the pairs before it, unsorted.
    bool ParseFileList(std::string_view value);

    uint32_t modelCode = kFwtModelCode;
    int32_t dloadType = kFullDloadType;
    std::string filesFolder;
    std::vector<DloadFileEntry> fileList;
    int32_t backupWaitTime = 10;   // seconds
    int32_t restoreWaitTime = 10;  // tenths of a second
    int32_t resetWaitTime = 20;    // seconds
    int32_t modeWaitTime = 20;     // seconds
    int32_t retryCount = 3;
    bool hiddenOptionsShown = false;
    int32_t autoBackupRestore = 0;
    int32_t autoCleanBackup = 0;
    int32_t rebuildEfs = 0;
    bool skipCurrent = false;
    bool discardBackup = false;  // back up over a backup the terminal never restored
    // The home folder's ToolCfg.ini: the file loaded, or the one a run's private copy was
    // made from. Messages name it, and the NV backup notes live beside it.
    std::string homeConfigPath;
    int32_t baudRate = 460800;
    uint8_t backupDataType = 2;
    uint8_t packetSizeKb = kMaxPacketKb;
    std::string problem;  // why the last Load failed
};

}  // namespace pst
