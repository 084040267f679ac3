/*
 * Opens a tty for exclusive use, puts it in raw mode and moves bytes through it. Open keeps the
 * descriptor in a local owner until the checks and the configuration have succeeded, so an early
 * return closes it; only then does it pass to m_fd, which reads and writes use. Waiting for input
 * is separate: WaitReadable blocks on the device and a cancel descriptor, and ReadQueued then
 * takes what has arrived.
 */
#include "CoreCode/platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "CoreCode/platform/PortHolders.h"

namespace pst {

namespace {

// The size must match the number of rows: a spare row would be zeros, and a rate of 0 would then
// match it. Rates are matched exactly, so 250000 is refused.
constexpr std::array<std::pair<uint32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

constexpr tcflag_t kFrameBits = CSIZE | PARENB | CSTOPB | CRTSCTS;
constexpr tcflag_t kSoftFlowBits = IXON | IXOFF | IXANY;

void MakeRaw8N1(termios& tio, speed_t speed) {
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits and hardware flow control as they were, and clears only IXON
    // among the software flow bits, so both groups are cleared here.
    tio.c_cflag &= ~kFrameBits;
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~kSoftFlowBits;
    // With VMIN at 1, an empty queue on a non-blocking descriptor gives EAGAIN, which lets
    // ReadQueued take a read of 0 as a hang-up. With VMIN at 0 the two could look alike.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
}

// tcsetattr reports success when any of the settings took hold, so read them back.
bool SettingsTookHold(const termios& now, speed_t speed) {
    return ::cfgetospeed(&now) == speed && ::cfgetispeed(&now) == speed &&
           (now.c_cflag & kFrameBits) == CS8 && (now.c_iflag & kSoftFlowBits) == 0 &&
           (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (now.c_oflag & OPOST) == 0;
}

SerialDevice::OpenResult Configure(int fd, uint32_t baudRate) {
    using R = SerialDevice::OpenResult;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return R::kGetStateFailed;
    const auto speed = BaudRateToSpeed(baudRate);
    if (!speed) return R::kSetStateFailed;
    MakeRaw8N1(tio, *speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return R::kSetStateFailed;
    termios now{};
    if (::tcgetattr(fd, &now) != 0 || !SettingsTookHold(now, *speed)) return R::kSetStateFailed;
    return R::kOk;
}

// A folder fails with EISDIR because Open asks for write access; a regular file opens and is
// turned away by the fstat check instead.
SerialDevice::OpenResult OpenFailureOf(int error) {
    using R = SerialDevice::OpenResult;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
            return R::kMissing;
        case EISDIR:
            return R::kNotTerminal;
        case EACCES:
        case EPERM:
            return R::kNoPermission;
        case EBUSY:  // another opener set the exclusive flag
            return R::kHeld;
        default:
            return R::kOpenFailed;
    }
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // Rounded up so that a remainder of 0.4 ms still waits 1 ms, and 0 means that the deadline has
    // passed.
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::optional<speed_t> BaudRateToSpeed(uint32_t baudRate) {
    for (const auto& [rate, speed] : kSpeeds)
        if (rate == baudRate) return speed;
    return std::nullopt;
}

SerialDevice::OpenResult SerialDevice::Open(const std::string& path, uint32_t baudRate) {
    // Comes first because reopening the same path would otherwise run into this object's own lock.
    Close();
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the tty from
    // becoming the process's controlling terminal.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return OpenFailureOf(errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd.Get()))
        return OpenResult::kNotTerminal;
    // The advisory lock keeps out other programs even where TIOCEXCL does not (root).
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? OpenResult::kHeld : OpenResult::kOpenFailed;
    // A program that took no lock (a terminal program, a getty) would read the answers.
    if (HasRival(FindPortHolders(path))) return OpenResult::kHeld;
    // Turns away later opens only; descriptors that were already open keep working, which is why
    // the holders are checked as well.
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) return OpenResult::kOpenFailed;
    const OpenResult result = Configure(fd.Get(), baudRate);
    if (result != OpenResult::kOk) {
        ::ioctl(fd.Get(), TIOCNXCL);
        return result;
    }
    m_fd = std::move(fd);
    return OpenResult::kOk;
}

void SerialDevice::Close() {
    if (!m_fd.Valid()) return;
    // The exclusive flag lives on the tty, not on this descriptor: drop it for the next opener.
    ::ioctl(m_fd.Get(), TIOCNXCL);
    m_fd.Reset();
}

std::optional<size_t> SerialDevice::ReadQueued(uint8_t* buffer, size_t capacity) const {
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), buffer, capacity);
        if (n > 0) return static_cast<size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // The end of input of a raw tty is a hang-up.
        return std::nullopt;
    }
}

bool SerialDevice::WriteAll(std::span<const uint8_t> data, std::chrono::milliseconds stall) const {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + stall;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_fd.Get(), data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            // The limit is on time without progress, not on the whole write: any accepted bytes
            // restart it, so a slow device may take much longer than `stall` in total.
            deadline = Clock::now() + stall;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const int left = RemainingMs(deadline);
        if (left == 0) return false;
        pollfd p{m_fd.Get(), POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        // An interrupted or timed-out poll goes round to one more write attempt, with the deadline
        // unchanged.
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

void SerialDevice::Purge() const { ::tcflush(m_fd.Get(), TCIOFLUSH); }

SerialDevice::WaitResult SerialDevice::WaitReadable(int deviceFd, int cancelFd) {
    std::array<pollfd, 2> fds{{{deviceFd, POLLIN, 0}, {cancelFd, POLLIN, 0}}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return WaitResult::kDeviceError;
        }
        if (fds[1].revents & POLLIN) return WaitResult::kCancelled;
        // Input that arrived with a hang-up is still delivered; the next wait reports the
        // hang-up once the queue holds nothing new.
        if (fds[0].revents & POLLIN) return WaitResult::kReadable;
        // poll reports these bits unasked and would return at once again, so a fault on the cancel
        // descriptor must end the wait too, or the loop would spin.
        if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))
            return WaitResult::kDeviceError;
    }
}

}  // namespace pst
