#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "CoreCode/platform/UniqueFd.h"

namespace pst {

// The termios speed constant of a bit rate; nothing for a rate the driver has no constant for.
std::optional<speed_t> BaudRateToSpeed(uint32_t baudRate);

// One serial device opened exclusively, non-blocking, in raw 8N1 without flow control.
// Not thread-safe: the owner serialises the calls.
class SerialDevice {
public:
    enum class OpenResult {
        kOk,
        kMissing,         // nothing at the path, or a device without its hardware
        kNotTerminal,     // a folder, a regular file, or a device that is not a tty
        kNoPermission,    // this user may not open it
        kHeld,            // another program holds it, with or without a lock
        kOpenFailed,      // any other reason the system gave
        kGetStateFailed,  // tcgetattr
        kSetStateFailed,  // unsupported rate, or tcsetattr refused the settings
    };
    enum class WaitResult { kReadable, kCancelled, kDeviceError };

    static constexpr std::chrono::milliseconds kDefaultWriteStall{5000};

    SerialDevice() = default;
    ~SerialDevice() { Close(); }
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Nothing stays open unless the result is kOk.
    OpenResult Open(const std::string& path, uint32_t baudRate);
    void Close();
    bool IsOpen() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }

    // Reads what is queued, up to `capacity` bytes, without waiting: 0 when nothing is;
    // nothing on an error or when the line hung up.
    std::optional<size_t> ReadQueued(uint8_t* buffer, size_t capacity) const;
    // Writes every byte; false on an error or when the device takes nothing for `stall`.
    bool WriteAll(std::span<const uint8_t> data,
                  std::chrono::milliseconds stall = kDefaultWriteStall) const;
    // Drops everything queued in both directions.
    void Purge() const;

    // Waits without a time limit until `deviceFd` has input, reports an error or hang-up, or
    // `cancelFd` becomes readable (which wins over the device). Takes the descriptor rather than
    // the object so that a waiter needs no lock.
    static WaitResult WaitReadable(int deviceFd, int cancelFd);

private:
    UniqueFd m_fd;
};

}  // namespace pst
