#include "logging/LogCleanup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace pst {
namespace {

namespace fs = std::filesystem;

// Keeps the day arithmetic of a hand-edited expiry inside the range of struct tm.
constexpr int kMaxDays = 1000000;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool GreaterNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](char x, char y) {
        return LowerAscii(x) < LowerAscii(y);
    });
}

// Full paths of the files (not folders) of the folder whose names begin with `prefix`, case
// as written. False when the listing fails.
bool ListFiles(const std::string& folder, std::string_view prefix,
               const std::function<void(const std::string&)>& take) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        take(it->path().string());
    }
    return !ec;
}

}  // namespace

std::optional<std::time_t> FileCreationTime(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME) return static_cast<std::time_t>(sx.stx_btime.tv_sec);
    return static_cast<std::time_t>(sx.stx_mtime.tv_sec);
}

std::time_t MidnightDaysBefore(std::time_t now, int days) {
    std::tm tm{};
    ::localtime_r(&now, &tm);
    tm.tm_mday -= std::clamp(days, -kMaxDays, kMaxDays);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

bool FindExpiredOperationLogs(const std::string& folder, int expiryDays, std::time_t now,
                              std::vector<std::string>& expired) {
    expired.clear();
    // A file created on or after this midnight is younger than the expiry: its date at
    // midnight is not earlier than the threshold.
    const std::time_t threshold = MidnightDaysBefore(now, expiryDays);
    bool listed = ListFiles(folder, "Opr", [&](const std::string& path) {
        auto created = FileCreationTime(path);
        if (created && *created < threshold) expired.push_back(path);
    });
    if (!listed) expired.clear();
    return listed;
}

bool FindSurplusTraceLogs(const std::string& folder, int keep, std::vector<std::string>& surplus) {
    surplus.clear();
    const size_t kept = static_cast<size_t>(std::max(keep, 0));
    const std::string failed = std::string(kFailedTracePrefix) + "Trace";
    for (const std::string& prefix : {std::string("Trace"), failed}) {
        std::vector<std::string> traces;
        if (!ListFiles(folder, prefix, [&](const std::string& path) { traces.push_back(path); })) {
            surplus.clear();
            return false;
        }
        if (traces.size() <= kept) continue;
        // Names carry the time they were opened, so the newest sort first.
        std::sort(traces.begin(), traces.end(), GreaterNoCase);
        surplus.insert(surplus.end(),
                       std::make_move_iterator(traces.begin() + static_cast<std::ptrdiff_t>(kept)),
                       std::make_move_iterator(traces.end()));
    }
    return true;
}

}  // namespace pst
