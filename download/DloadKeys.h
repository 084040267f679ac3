#pragma once

namespace pst::cfg::dload {

// Keys of [DOWNLOADER] in ToolCfg.ini (the section name is cfg::kDownloader).
inline constexpr const char* kTypes = "DLOAD_TYPES";
inline constexpr const char* kType = "DLOAD_TYPE";
inline constexpr const char* kFileListPrefix = "DLOAD_FILE_LIST";  // followed by a type number
inline constexpr const char* kFilesFolder = "DLOAD_FILES_FOLDER";
inline constexpr const char* kAutoBackupRestore = "DLOAD_AUTO_BACKUP_RESTORE";
inline constexpr const char* kAutoCleanBackupData = "DLOAD_AUTO_CLEAN_BACKUP_DATA";
inline constexpr const char* kRebuildEfs = "DLOAD_REBUILD_EFS_KEY";
inline constexpr const char* kHiddenOpts = "DLOAD_HIDDEN_OPTS";
// 1: a terminal that already runs the images' versions gets nothing and the run succeeds.
inline constexpr const char* kSkipCurrent = "DLOAD_SKIP_CURRENT";
// 1: a backup the terminal holds from an earlier download, never restored, may be replaced.
inline constexpr const char* kDiscardBackup = "DLOAD_DISCARD_BACKUP";
// Written only into a run's private copy of ToolCfg.ini: the home's file it was made from.
inline constexpr const char* kHomeConfig = "DLOAD_HOME_CONFIG";
inline constexpr const char* kBackupWaitTime = "DLOAD_BACKUP_WAIT_TIME";
inline constexpr const char* kRestoreWaitTime = "DLOAD_RESTORE_WAIT_TIME";
inline constexpr const char* kResetWaitTime = "DLOAD_RESET_WAIT_TIME";
inline constexpr const char* kModeWaitTime = "DLOAD_MODE_WAIT_TIME";
inline constexpr const char* kTransRetryTimes = "DLOAD_TRANS_RETRY_TIMES";
inline constexpr const char* kPacketSize = "DOWNLOAD_PACKET_SIZE";
inline constexpr const char* kBackupDataType = "BACKUP_DATA_TYPE";
inline constexpr const char* kBaudRate = "DLOAD_BANDRATE";
inline constexpr const char* kModel = "MODEL";

inline constexpr const char* kHiddenOptsShow = "SHOW";
inline constexpr const char* kHiddenOptsHide = "HIDE";

}  // namespace pst::cfg::dload
