// SerialNetPort; the file keeps the port's heritage name (see HOST_NetPort.h).

#include "CoreCode/HOST_NetPort.h"

#include <chrono>
#include <utility>

#include "logging/Logger.h"
#include "logging/ToolConfig.h"

namespace pst {

bool IsPortOpenFailure(int code) {
    return code == kPortOpenFailed || code == kPortMissing || code == kPortNotTerminal ||
           code == kPortNoPermission || code == kPortHeld;
}

SerialNetPort::~SerialNetPort() { Close(); }

int SerialNetPort::SetPort(int comNumber, uint32_t baudRate) {
    return SetDevice(ComDevicePath(comNumber), baudRate);
}

int SerialNetPort::SetDevice(std::string devicePath, uint32_t baudRate) {
    std::lock_guard lock(m_portLock);
    m_deviceName = std::move(devicePath);
    m_baudRate = baudRate;
    return 1;
}

int SerialNetPort::Open() {
    std::lock_guard lock(m_portLock);
    if (m_device.IsOpen()) {
        m_lastError = kPortAlreadyOpen;
        return 0;
    }
    if (!m_cancel.Valid()) {
        // Without the cancel descriptor a waiting Read could never be ended.
        m_lastError = kPortOpenFailed;
        return 0;
    }
    using R = SerialDevice::OpenResult;
    switch (m_device.Open(m_deviceName, m_baudRate)) {
        case R::kOk:
            return 1;
        case R::kMissing:
            m_lastError = kPortMissing;
            break;
        case R::kNotTerminal:
            m_lastError = kPortNotTerminal;
            break;
        case R::kNoPermission:
            m_lastError = kPortNoPermission;
            break;
        case R::kHeld:
            m_lastError = kPortHeld;
            break;
        case R::kOpenFailed:
            m_lastError = kPortOpenFailed;
            break;
        case R::kGetStateFailed:
            m_lastError = kPortGetStateFailed;
            break;
        case R::kSetStateFailed:
            m_lastError = kPortSetStateFailed;
            break;
    }
    return 0;
}

int SerialNetPort::Write(std::span<const uint8_t> data, SecretRanges secrets) {
    std::lock_guard lock(m_portLock);
    if (!m_device.IsOpen() || !m_device.WriteAll(data)) return 0;
    // Traced under the port lock so the records keep the order of the writes.
    Logger::Instance().TraceSend(data, secrets);
    return 1;
}

int SerialNetPort::Read(uint8_t* buffer, int capacity, int* countRead) {
    if (countRead) *countRead = 0;
    if (capacity <= 0 || buffer == nullptr) return 0;
    for (;;) {
        int fd = -1;
        {
            std::lock_guard lock(m_portLock);
            if (!m_device.IsOpen()) return 0;
            const auto got = m_device.ReadQueued(buffer, static_cast<size_t>(capacity));
            if (!got) return 0;
            if (*got > 0) {
                if (countRead) *countRead = static_cast<int>(*got);
                return 1;
            }
            fd = m_device.Fd();
        }
        switch (SerialDevice::WaitReadable(fd, m_cancel.Fd())) {
            case SerialDevice::WaitResult::kReadable:
                break;
            case SerialDevice::WaitResult::kCancelled:
                m_cancel.Consume();
                return 1;
            case SerialDevice::WaitResult::kDeviceError:
                return 0;
        }
    }
}

void SerialNetPort::AwaitMore() {
    // Four byte times, the receive time-out of a UART's FIFO: a frame wakes the reader every
    // four bytes or so, and its end is read at most four byte times late.
    constexpr int64_t kBitsAwaited = 4 * 10;
    uint32_t baudRate = 0;
    {
        // An open device has a rate it could be set to, so never 0.
        std::lock_guard lock(m_portLock);
        if (!m_device.IsOpen()) return;
        baudRate = m_baudRate;
    }
    m_cancel.Wait(std::chrono::nanoseconds(kBitsAwaited * 1'000'000'000 / baudRate));
}

int SerialNetPort::GetLastError() const { return m_lastError; }

int SerialNetPort::Close() {
    std::lock_guard lock(m_portLock);
    if (!m_device.IsOpen()) return 1;
    m_device.Close();
    m_baudRate = kDefaultBaudRate;
    m_lastError = 0;
    return 1;
}

int SerialNetPort::Abort() {
    std::lock_guard lock(m_portLock);
    if (!m_device.IsOpen()) return 1;
    m_cancel.Signal();
    m_device.Purge();
    return 1;
}

bool SerialNetPort::IsOpen() const {
    std::lock_guard lock(m_portLock);
    return m_device.IsOpen();
}

}  // namespace pst
