// The port under the link, NetPort and its termios SerialNetPort, in the file the tool's link
// layer has always called HOST_NetPort; the link layer's files keep that HOST_ prefix.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "CoreCode/platform/EventFd.h"
#include "CoreCode/platform/SerialDevice.h"
#include "logging/SecretRange.h"
#include "logging/TextIds.h"

namespace pst {

// Port error codes.
enum PortError : int {
    kPortAlreadyOpen = text_id::ERR_PORT_ALREADY_OPEN,
    kPortGetStateFailed = text_id::ERR_PORT_READ_SETTINGS,
    kPortSetStateFailed = text_id::ERR_PORT_APPLY_SETTINGS,
    kPortOpenFailed = text_id::ERR_PORT_UNAVAILABLE,
    kPortMissing = text_id::ERR_PORT_MISSING,
    kPortNotTerminal = text_id::ERR_PORT_NOT_TERMINAL,
    kPortNoPermission = text_id::ERR_PORT_NO_PERMISSION,
    kPortHeld = text_id::ERR_PORT_HELD,
};

// Whether the port could not be opened, for any of the reasons the system tells apart.
bool IsPortOpenFailure(int code);

// The byte port under the framed link.
class NetPort {
public:
    virtual ~NetPort() = default;
    // 1 when the write completed, 0 on a device error. `secrets` marks bytes the trace masks.
    virtual int Write(std::span<const uint8_t> data, SecretRanges secrets = {}) = 0;
    // Waits until input is queued and reads what is, up to `capacity` bytes: 1 with countRead
    // > 0; 1 with countRead = 0 when Abort cancelled the wait; 0 on a device error.
    virtual int Read(uint8_t* buffer, int capacity, int* countRead) = 0;
    // Lets the rest of a frame that has begun come on before the next Read: a frame that
    // crosses the line a byte at a time would wake the reader for every byte. Waits a few byte
    // times, less when Abort is called (whose cancel stays for the Read).
    virtual void AwaitMore() = 0;
    virtual int GetLastError() const = 0;
    virtual int Close() = 0;
    virtual int Abort() = 0;
};

// A serial device on termios: raw 8N1, no flow control, opened exclusively. One reader, any
// number of writers; a Read that waits is ended with Abort before Close.
class SerialNetPort : public NetPort {
public:
    static constexpr uint32_t kDefaultBaudRate = 115200;

    SerialNetPort() = default;
    ~SerialNetPort() override;

    // COM n is /dev/ttyS{n-1} (below PST_DEV_ROOT when set).
    int SetPort(int comNumber, uint32_t baudRate);
    // Any device path, e.g. a data card's /dev/ttyUSB1 or a pseudo-terminal.
    int SetDevice(std::string devicePath, uint32_t baudRate);
    int Open();

    int Write(std::span<const uint8_t> data, SecretRanges secrets = {}) override;
    int Read(uint8_t* buffer, int capacity, int* countRead) override;
    void AwaitMore() override;
    int GetLastError() const override;
    int Close() override;
    int Abort() override;

    const std::string& DeviceName() const { return m_deviceName; }
    uint32_t BaudRate() const { return m_baudRate; }
    bool IsOpen() const;

private:
    // Guards the device against the reader, the writers and Abort; never held while the reader
    // waits.
    mutable std::mutex m_portLock;
    // Abort wakes a waiting Read through it; a signal stays pending until a Read consumes it.
    EventFd m_cancel;
    // Set up by the owning thread (SetPort/SetDevice, Open, Close).
    std::string m_deviceName;
    SerialDevice m_device;
    uint32_t m_baudRate = kDefaultBaudRate;
    std::atomic<int> m_lastError{0};
};

}  // namespace pst
