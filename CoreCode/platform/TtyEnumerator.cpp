#include "CoreCode/platform/TtyEnumerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {
namespace {

// Descriptions are read into a 256-byte buffer that keeps room for the terminator.
constexpr size_t kDescriptionBufferSize = 256;

struct Attribute {
    enum class Status { kRead, kAbsent, kFailed };
    Status status = Status::kAbsent;
    std::string text;
};

// Reads the start of a sysfs attribute; the text ends at the first NUL or trailing newline.
Attribute ReadAttribute(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        const bool absent = errno == ENOENT || errno == ENOTDIR;
        return {absent ? Attribute::Status::kAbsent : Attribute::Status::kFailed, {}};
    }
    std::array<char, kDescriptionBufferSize> buffer{};
    size_t filled = 0;
    while (filled < buffer.size() - 1) {
        const ssize_t n = ::read(fd.Get(), buffer.data() + filled, buffer.size() - 1 - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Attribute::Status::kFailed, {}};
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    std::string text(buffer.data(), std::find(buffer.data(), buffer.data() + filled, '\0'));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return {Attribute::Status::kRead, std::move(text)};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Name order with digit runs compared as numbers: ttyUSB2 before ttyUSB10.
bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            const size_t startA = i;
            const size_t startB = j;
            while (i < a.size() && IsDigit(a[i])) ++i;
            while (j < b.size() && IsDigit(b[j])) ++j;
            const std::string_view runA = a.substr(startA, i - startA);
            const std::string_view runB = b.substr(startB, j - startB);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal up to leading zeros: keep a total order
}

// Serial-port names: the prefix is followed by the port's number only.
bool IsSerialName(std::string_view name) {
    static constexpr std::string_view kPrefixes[] = {
        "ttyS",   "ttyUSB", "ttyACM", "ttyAMA", "ttySAC", "ttyO",
        "ttymxc", "ttyTHS", "ttyMFD", "ttyHS",  "ttyGS",  "rfcomm",
    };
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes), [name](std::string_view p) {
        if (!name.starts_with(p) || name.size() == p.size()) return false;
        return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p.size()), name.end(),
                           IsDigit);
    });
}

// Reads one class/tty entry; nothing when it is not a present port or cannot be read.
std::optional<TtyEntry> ReadEntry(const std::string& classDir, const std::string& name,
                                  const std::string& devRoot) {
    const std::string dir = classDir + "/" + name;
    struct stat st {};
    if (::stat((dir + "/device").c_str(), &st) != 0) return std::nullopt;

    // A serial line whose UART was never found reports type 0.
    const Attribute type = ReadAttribute(dir + "/type");
    if (type.status == Attribute::Status::kFailed) return std::nullopt;
    if (type.status == Attribute::Status::kRead && type.text == "0") return std::nullopt;

    // ttyACM sits on the USB interface itself, ttyUSB one level below it.
    Attribute description = ReadAttribute(dir + "/device/interface");
    if (description.status == Attribute::Status::kAbsent) {
        description = ReadAttribute(dir + "/device/../interface");
    }
    if (description.status == Attribute::Status::kFailed) return std::nullopt;

    return TtyEntry{name, devRoot + "/" + name, std::move(description.text), IsSerialName(name)};
}

}  // namespace

std::string SysfsRoot() {
    const char* root = std::getenv("PST_SYSFS_ROOT");
    std::string r = (root && *root) ? root : "/sys";
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

std::optional<std::vector<TtyEntry>> ListTtys(const std::string& sysfsRoot,
                                              const std::string& devRoot) {
    const std::string classDir = sysfsRoot + "/class/tty";
    std::error_code ec;
    std::filesystem::directory_iterator it(classDir, ec);
    if (ec) return std::nullopt;

    std::vector<std::string> names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    if (ec) return std::nullopt;
    std::sort(names.begin(), names.end(), NaturalLess);

    std::vector<TtyEntry> entries;
    for (const std::string& name : names) {
        if (auto entry = ReadEntry(classDir, name, devRoot)) entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace pst
