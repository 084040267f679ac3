#include "servpara/PrlFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "servpara/ReplacementFile.h"
#include "servpara/ServParaCodes.h"

namespace pst {
namespace {

// Closes the descriptor when the load ends, however it ends.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads at most `limit` bytes; a longer file shows as limit bytes read.
bool ReadUpTo(int fd, std::vector<uint8_t>& data, size_t limit) {
    data.resize(limit);
    size_t done = 0;
    while (done < limit) {
        ssize_t n = ::read(fd, data.data() + done, limit - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    data.resize(done);
    return true;
}

}  // namespace

uint16_t Crc16Genibus(std::span<const uint8_t> data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : data) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> LoadPrlFile(const std::string& path) {
    ReadOnlyFile file(path);
    struct stat st {};
    if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode))
        throw kErrFileNotFound;
    // One byte past the limit tells a file that grew since fstat from one that fits.
    std::vector<uint8_t> data;
    if (!ReadUpTo(file.Fd(), data, kMaxPrlSize + 1)) throw kErrFileNotFound;
    if (data.size() <= 2 || data.size() > kMaxPrlSize) throw kErrPrlFileInvalid;
    size_t body = data.size() - 2;
    uint16_t stored = static_cast<uint16_t>((data[body] << 8) | data[body + 1]);
    if (Crc16Genibus(std::span(data).first(body)) != stored) throw kErrPrlFileInvalid;
    return data;
}

bool SavePrlFile(const std::string& path, std::span<const uint8_t> data) {
    return WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace pst
