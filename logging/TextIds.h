/*
 * Turns one list of names and numbers into two things that cannot drift apart: a compile-time
 * constant for each name, and an array pairing each number with its text key. PST_TEXT_IDS holds
 * the rows and is expanded twice, each time with a small macro that says what a row becomes, so an
 * edit to one row changes both. Lines ending in a backslash are joined before comments are
 * removed, so a // comment on a row would swallow the rows after it. The list macro stays defined
 * for includers, while the two row macros are undefined after use.
 */
#pragma once

// The number of every text in the text table (res/ResoueID.dat), by the key it has there less
// "IDS_". Code names a text or an error code by these names only; the shipped-text test holds
// this list and the file to each other, both ways.

#include <cstdint>
#include <string_view>

// X(name, number) for every entry, in the file's order.
#define PST_TEXT_IDS(X)                          \
    X(ERR_CARD_PORT_UNREADABLE, -1)              \
    X(ERR_COM_NUMBER, 1)                         \
    X(ERR_BAUD_RATE, 2)                          \
    X(ERR_PORT_ALREADY_OPEN, 3)                  \
    X(ERR_PORT_OPEN_FAILED, 4)                   \
    X(ERR_PORT_READ_SETTINGS, 5)                 \
    X(ERR_PORT_APPLY_SETTINGS, 6)                \
    X(ERR_PORT_NOT_OPEN, 7)                      \
    X(ERR_PORT_READ, 8)                          \
    X(ERR_PORT_WRITE, 9)                         \
    X(ERR_PORT_UNAVAILABLE, 10)                  \
    X(ERR_RECEIVE_BUFFER, 100)                   \
    X(ERR_ZERO_LENGTH_PACKET, 101)               \
    X(ERR_PACKET_TOO_LONG, 102)                  \
    X(ERR_TIMEOUT, 103)                          \
    X(ERR_LINK_WRITE, 104)                       \
    X(ERR_CARD_OFFLINE, 300)                     \
    X(ERR_NOT_OFFLINE, 301)                      \
    X(ERR_APP_FILE_MISSING, 302)                 \
    X(ERR_MAIN_CONTROL_BUSY, 303)                \
    X(ERR_AT_COMMAND, 304)                       \
    X(ERR_OUT_OF_MEMORY, 305)                    \
    X(ERR_DLOAD_PASSWORD, 306)                   \
    X(ERR_FLASH_UART_FILE, 307)                  \
    X(ERR_NO_ANSWER, 310)                        \
    X(RESULT_CODE_FORMAT, 311)                   \
    X(ERR_RESP_BAD_COMMAND, 1000)                \
    X(ERR_RESP_BAD_MODE, 1001)                   \
    X(ERR_RESP_BAD_LENGTH, 1002)                 \
    X(ERR_RESP_LOCKED, 1003)                     \
    X(ERR_RESP_BAD_PARAMETER, 1004)              \
    X(ERR_RESP_SECURITY_MODE, 1005)              \
    X(ERR_RESP_NOT_ACCEPTED, 1006)               \
    X(ERR_NV_BUSY, 1050)                         \
    X(ERR_NV_BAD_COMMAND, 1051)                  \
    X(ERR_NV_FULL, 1052)                         \
    X(ERR_NV_FAILED, 1053)                       \
    X(ERR_NV_NO_VALUE, 1054)                     \
    X(ERR_NV_BAD_PARAMETER, 1055)                \
    X(ERR_NV_READ_ONLY, 1056)                    \
    X(ERR_NV_BAD_ITEM, 1057)                     \
    X(ERR_NV_NO_MEMORY, 1058)                    \
    X(ERR_NV_NOT_ALLOCATED, 1059)                \
    X(ERR_NV_STATUS_UNKNOWN, 1060)               \
    X(ERR_NO_LINK, 1100)                         \
    X(ERR_MONITOR_NOT_ATTACHED, 1101)            \
    X(ERR_NO_DATA_CARD, 1102)                    \
    X(ERR_DATA_CARD_VANISHED, 1103)              \
    X(ERR_NOT_BACK, 1104)                        \
    X(ERR_DLOAD_NOT_READY, 1200)                 \
    X(ERR_DLOAD_RUNNING, 1201)                   \
    X(ERR_DLOAD_EVENT, 1202)                     \
    X(ERR_NOT_NORMAL_MODE, 1203)                 \
    X(ERR_VERSION_MISMATCH, 1204)                \
    X(ERR_DLOAD_CONFIG, 1205)                    \
    X(ERR_IMAGE_FILE, 1206)                      \
    X(ERR_IMAGE_CHECK, 1207)                     \
    X(ASK_SAME_VERSION, 1208)                    \
    X(ERR_NOT_FORCE_MODE, 1209)                  \
    X(ERR_DLOAD_CANCELLED, 1210)                 \
    X(ERR_RESTORE_REFUSED, 1211)                 \
    X(ERR_BACKUP_PENDING, 1212)                  \
    X(ERR_BACKUP_NOTE, 1213)                     \
    X(ERR_BOOT_NAK_1, 1250)                      \
    X(ERR_BOOT_NAK_2, 1251)                      \
    X(ERR_BOOT_NAK_3, 1252)                      \
    X(ERR_BOOT_NAK_4, 1253)                      \
    X(ERR_BOOT_NAK_5, 1254)                      \
    X(ERR_BOOT_NAK_UNKNOWN, 1255)                \
    X(ERR_BOOT_NAK_6, 1256)                      \
    X(ERR_BOOT_NAK_7, 1257)                      \
    X(ERR_BOOT_NAK_8, 1258)                      \
    X(ERR_BOOT_NAK_9, 1259)                      \
    X(ERR_BOOT_NAK_10, 1260)                     \
    X(ERR_BOOT_NAK_11, 1261)                     \
    X(ERR_BOOT_NAK_12, 1262)                     \
    X(ERR_BOOT_NAK_13, 1263)                     \
    X(LOG_APP_STARTED, 10000)                    \
    X(LOG_APP_EXIT, 10001)                       \
    X(LOG_OPENING_LINK, 10002)                   \
    X(LOG_LINK_OPEN, 10003)                      \
    X(LOG_TOOL_OPENED, 10004)                    \
    X(LOG_TOOL_CLOSED, 10005)                    \
    X(LOG_LOGGING_OFF, 10006)                    \
    X(APP_MANUAL_NOT_OPENED, 10007)              \
    X(APP_PAGE_NOT_OPENED, 10008)                \
    X(APP_SEQUENCE_RUNS, 10009)                  \
    X(LOG_STATE_DOWNLOAD_MODE, 10100)            \
    X(LOG_STATE_FORCE_WAIT, 10101)               \
    X(LOG_STATE_NORMAL, 10102)                   \
    X(LOG_STATE_NO_ANSWER, 10103)                \
    X(LOG_STATE_UNCHANGED, 10104)                \
    X(DLOAD_NO_FILE_LIST, 20000)                 \
    X(DLOAD_NOT_CONNECTED, 20001)                \
    X(DLOAD_TOOL_NAME, 20002)                    \
    X(DLOAD_CHOOSE_FOLDER, 20003)                \
    X(DLOAD_CHECKING_IMAGES, 20004)              \
    X(DLOAD_BACKING_UP, 20005)                   \
    X(DLOAD_PREPARING, 20006)                    \
    X(DLOAD_TRANSFERRING, 20007)                 \
    X(DLOAD_SWITCHING_MODE, 20008)               \
    X(DLOAD_VERIFYING, 20009)                    \
    X(DLOAD_RESETTING, 20010)                    \
    X(DLOAD_RESTORING, 20011)                    \
    X(DLOAD_FAILED, 20012)                       \
    X(DLOAD_CANCELLED, 20013)                    \
    X(DLOAD_FINISHED, 20014)                     \
    X(DLOAD_WAITING_TERMINAL, 20015)             \
    X(DLOAD_FILES_MISSING, 20016)                \
    X(FILE_NOT_FOUND, 20017)                     \
    X(CAPTION_ERROR, 20018)                      \
    X(CAPTION_INFORMATION, 20019)                \
    X(DLOAD_BUSY_CLOSE, 20020)                   \
    X(DLOAD_FILE_COLUMN, 20021)                  \
    X(DLOAD_NORMAL_STARTED, 20022)               \
    X(DLOAD_FORCE_STARTED, 20023)                \
    X(DLOAD_ASK_NO_BACKUP, 20024)                \
    X(DLOAD_BACKUP_FAILED, 20025)                \
    X(DLOAD_BACKUP_DONE, 20026)                  \
    X(DLOAD_RESTORE_FAILED, 20027)               \
    X(DLOAD_RESTORE_DONE, 20028)                 \
    X(DLOAD_CLEAN_DONE, 20029)                   \
    X(DLOAD_CLEAN_NO_ANSWER, 20030)              \
    X(DLOAD_IMAGE_MISSING, 20031)                \
    X(DLOAD_IMAGE_DAMAGED, 20032)                \
    X(DLOAD_FOLDER_MISSING, 20033)               \
    X(DLOAD_VERSIONS_DIFFER, 20034)              \
    X(DLOAD_HARDWARE_DIFFERS, 20035)             \
    X(DLOAD_WRONG_HARDWARE, 20036)               \
    X(DLOAD_NO_VERSION_ANSWER, 20037)            \
    X(DLOAD_VERSION_AFTER, 20038)                \
    X(DLOAD_IMAGE_CHANGED, 20039)                \
    X(DLOAD_LINE_LOST, 20040)                    \
    X(DLOAD_LEFT_APPLICATION, 20041)             \
    X(DLOAD_LEFT_BOOT_LOADER, 20042)             \
    X(DLOAD_IN_BOOT_LOADER, 20043)               \
    X(DLOAD_WAITS_FORCED, 20044)                 \
    X(DLOAD_NV_RESTORED_FIRST, 20045)            \
    X(DLOAD_NV_KEPT_IN_TERMINAL, 20046)          \
    X(DLOAD_RESTORE_NO_ANSWER, 20047)            \
    X(DLOAD_NO_ANSWER, 20048)                    \
    X(DLOAD_USE_NORMAL, 20049)                   \
    X(DLOAD_ASK_CANCEL, 20050)                   \
    X(DLOAD_CONFIG_PROBLEM, 20051)               \
    X(DLOAD_VERSION_REFUSED, 20052)              \
    X(DLOAD_UP_TO_DATE, 20053)                   \
    X(DLOAD_NO_IMAGES_LISTED, 20054)             \
    X(DLOAD_PACKET_NOT_TAKEN, 20055)             \
    X(DLOAD_PACKET_TERMINAL_GONE, 20056)         \
    X(DLOAD_NAK_ANSWER, 20057)                   \
    X(DLOAD_ERROR_ANSWER, 20058)                 \
    X(DLOAD_NOTHING_ANSWERED, 20059)             \
    X(DLOAD_RESET_PACKET, 20060)                 \
    X(DLOAD_BEGIN_PACKET, 20061)                 \
    X(DLOAD_DATA_PACKET, 20062)                  \
    X(DLOAD_END_PACKET, 20063)                   \
    X(DLOAD_MODE_APPLICATION, 20064)             \
    X(DLOAD_MODE_FORCED, 20065)                  \
    X(DLOAD_MODE_BOOT_LOADER, 20066)             \
    X(DLOAD_IMAGES_IN, 20067)                    \
    X(DLOAD_STATE_UNKNOWN, 20068)                \
    X(DLOAD_RUNS_APPLICATION, 20069)             \
    X(DLOAD_RUNS_APPLICATION_AGAIN, 20070)       \
    X(DLOAD_BACKUP_PENDING, 20071)               \
    X(DLOAD_NOTE_NOT_KEPT, 20072)                \
    X(DLOAD_NV_NOT_RESTORED, 20073)              \
    X(DLOAD_FINISHING, 20074)                    \
    X(DLOAD_NO_ESN_ANSWER, 20075)                \
    X(DLOAD_NO_VERSION_AFTER, 20076)             \
    X(DLOAD_AWAITING_RESTART, 20077)             \
    X(DLOAD_NOT_BACK, 20078)                     \
    X(SERVPARA_TOOL_NAME, 21000)                 \
    X(LOG_WRITE_NAM, 21020)                      \
    X(LOG_EXPORT, 21021)                         \
    X(LOG_READ_NAM, 21023)                       \
    X(LOG_WRITE_AKEY, 21037)                     \
    X(LOG_WRITE_PRL, 21038)                      \
    X(READ_TABLE_DONE, 21050)                    \
    X(AKEY_WRITTEN, 21051)                       \
    X(PRL_WRITTEN, 21052)                        \
    X(WRITE_TABLE_DONE, 21053)                   \
    X(EXPORT_DONE, 21054)                        \
    X(IMPORT_DONE, 21055)                        \
    X(TERMINAL_ACTION_FAILED, 21057)             \
    X(TRANSFER_FAILED, 21058)                    \
    X(NAM_WRITE_FAILED, 21059)                   \
    X(NAM_READ_FAILED, 21060)                    \
    X(CAPTION_CONFIRM_OVERWRITE, 21088)          \
    X(ASK_OVERWRITE, 21089)                      \
    X(NOT_HCP_FILE, 21090)                       \
    X(SERVPARA_FILE_MISSING, 21093)              \
    X(IMPORT_NO_KEYS, 21094)                     \
    X(IMPORT_REFUSED, 21095)                     \
    X(SERVPARA_NOT_SAVED, 21096)                 \
    X(SEQUENCE_CANCELLED, 21097)                 \
    X(SEQUENCE_CANCELLED_WRITES, 21098)          \
    X(SEQUENCE_CANCELLED_READS, 21099)           \
    X(AKEY_LENGTH, 21100)                        \
    X(AKEY_TOO_LARGE, 21101)                     \
    X(SPC_EMPTY, 21114)                          \
    X(SPC_REJECTED, 21115)                       \
    X(SPC_INVALID, 21116)                        \
    X(SPC_NO_ANSWER, 21117)                      \
    X(NAM_IMSI_INCOMPLETE, 21118)                \
    X(PARAM_FILE_CHANGED, 21119)                 \
    X(WRITE_STOPPED_PART_WAY, 21120)             \
    X(ASK_RESET, 21121)                          \
    X(SEQUENCE_CANCELLED_UNANSWERED, 21122)      \
    X(SEQUENCE_CANCELLED_READ_UNANSWERED, 21123) \
    X(SEQUENCE_CANCELLED_BEFORE_ITEMS, 21124)    \
    X(TERMINAL_SILENT_SINCE, 21125)              \
    X(LOGSET_TOOL_NAME, 22000)                   \
    X(LOGSET_CHOOSE_FOLDER, 22001)               \
    X(LOGSET_ASK_DELETE_OPR, 22002)              \
    X(LOGSET_ASK_DELETE_TRACE, 22003)            \
    X(LOGSET_ASK_APPLY, 22004)                   \
    X(LOGSET_FOLDER_EMPTY, 22005)                \
    X(LOGSET_COUNT_RANGE, 22006)                 \
    X(LOGSET_LENGTH_RANGE, 22007)                \
    X(LOGSET_NOT_APPLIED, 22008)                 \
    X(MRU_CLEARED, 25001)                        \
    X(ASK_CLEAR_MRU, 25002)                      \
    X(PRL_FILE_INVALID, 25003)                   \
    X(PRL_SAVED, 25020)                          \
    X(PRL_READ_FAILED, 25021)                    \
    X(PRL_FILE_CREATE_FAILED, 25022)             \
    X(PORTSET_TOOL_NAME, 26000)                  \
    X(PORTSET_ASK_APPLY, 26001)                  \
    X(PORTSET_RECONNECT_FAILED, 26002)           \
    X(PORTSET_NOT_SAVED, 26003)                  \
    X(NAM_TAB, 27000)                            \
    X(MIP_UPDATE, 28000)                         \
    X(MIP_ADD, 28001)                            \
    X(MIP_ASK_EMPTY_SECRET, 28002)               \
    X(MIP_PROFILES_FULL, 28003)                  \
    X(MIP_SECRETS_AWAITED, 28004)                \
    X(MIP_ASK_DELETE_SECRETS, 28005)             \
    X(ERR_FILE_OPEN, 4294967295LL)

namespace pst::text_id {

// Makes a constant of a row: X(ERR_TIMEOUT, 103) becomes inline constexpr int64_t ERR_TIMEOUT =
// 103. As constexpr values the names can serve as case labels, and inline lets many source files
// include the header and share one definition. The type has to be 64 bits wide, because the list
// holds both -1 (ERR_CARD_PORT_UNREADABLE) and 4294967295 (ERR_FILE_OPEN); cut to a 32-bit int,
// the second would also read as -1 and the two codes would be equal. For the same reason, keep a
// code in 64 bits when passing it on. The semicolon belongs to the macro, since the rows have no
// separator between them.
#define PST_TEXT_ID_CONSTANT(name, number) inline constexpr int64_t name = number;
// The row macro is passed by its bare name, which is not expanded until the list puts parentheses
// after it. A name used twice stops the build here as a redefinition; a number used twice does
// not, and would give two names that compare equal. Don't work out one number from another:
// ERR_BOOT_NAK_1 to ERR_BOOT_NAK_5 are 1250 to 1254, but ERR_BOOT_NAK_UNKNOWN takes 1255, so
// ERR_BOOT_NAK_6 is 1256 and ERR_BOOT_NAK_13 is 1263. Adding the answer's number to 1249 would be
// right up to 5 and one too low from 6 on.
PST_TEXT_IDS(PST_TEXT_ID_CONSTANT)
#undef PST_TEXT_ID_CONSTANT

struct Entry {
    // Equal to the constant made from the same row, and as wide. With a 32-bit int here the table
    // would not compile, because brace initialization refuses to narrow 4294967295. A code that
    // arrives in 32 bits needs care before it is compared with this field: with all bits set it
    // widens to -1 if it was signed, which matches ERR_CARD_PORT_UNREADABLE, but to 4294967295 if
    // it was unsigned, which matches ERR_FILE_OPEN. The type it is widened from thus decides which
    // entry is found.
    int64_t number;
    std::string_view key;  // as in the file, with "IDS_"
};

// Makes a table element of a row: X(ERR_TIMEOUT, 103) becomes Entry{103, "IDS_ERR_TIMEOUT"} and a
// comma. The # turns the name into a string as it is spelled in the list, and the compiler joins
// the two adjacent literals, so the key needs no allocation and stays valid for the whole run.
// Renaming a row therefore changes its key too, which has to match the file. The name is taken
// here before macro expansion but in the constant after it, so a macro of the same name from an
// earlier header would alter the constant and leave the key as it is.
#define PST_TEXT_ID_ENTRY(name, number) Entry{number, "IDS_" #name},
// Holds one element per row in list order; the compiler counts the length, and the comma left
// after the last element is allowed. The numbers ascend without duplicates, but only because the
// rows are arranged so: a search relying on that needs each new row put in its numeric place. A
// number is not an index. ERR_COM_NUMBER (1) to ERR_PORT_UNAVAILABLE (10) happen to stand at
// indexes 1 to 10, after -1 at index 0, but ERR_RECEIVE_BUFFER (100) stands at 11. Find an entry
// by comparing its number, and allow for a code that matches none, such as 0.
inline constexpr Entry kAll[] = {PST_TEXT_IDS(PST_TEXT_ID_ENTRY)};
#undef PST_TEXT_ID_ENTRY

}  // namespace pst::text_id
