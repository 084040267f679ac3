#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/platform/UniqueFd.h"

namespace pst::test {

// The host's end of the sim's line, opened with plain termios calls.
class HostLine {
public:
    explicit HostLine(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)),
          m_assembler(std::make_unique<HdlcFrameAssembler>()) {
        if (!m_fd.Valid()) throw std::runtime_error("cannot open " + path);
        termios tio{};
        ::tcgetattr(m_fd.Get(), &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B115200);
        ::tcsetattr(m_fd.Get(), TCSANOW, &tio);
    }

    void Send(const std::vector<uint8_t>& packet, bool leadingFlag = false) {
        std::vector<uint8_t> frame(2 * packet.size() + 8);
        frame.resize(EncodeHdlcFrame(packet, leadingFlag, frame));
        WriteRaw(frame);
    }

    void WriteRaw(std::span<const uint8_t> bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd.Get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) throw std::runtime_error("write");
            pollfd p{m_fd.Get(), POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }

    // The next frame as it came off the line (unstuffed, frame check included), or none when
    // nothing complete arrived within the time-out or the line went away.
    std::optional<std::vector<uint8_t>> ReadFrame(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (!m_pending.empty()) {
                const uint8_t b = m_pending.front();
                m_pending.pop_front();
                if (m_assembler->Push(b) == HdlcFrameAssembler::Result::kFrame) {
                    const auto f = m_assembler->Frame();
                    return std::vector<uint8_t>(f.begin(), f.end());
                }
            }
            if (!Fill(deadline)) return std::nullopt;
        }
    }

    // The packet of the next frame, which must pass its frame check.
    std::optional<std::vector<uint8_t>> ReadPacket(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        auto frame = ReadFrame(timeout);
        if (!frame) return std::nullopt;
        const auto packet = CheckedPacket(*frame);
        if (packet.empty()) throw std::runtime_error("a frame failed its check");
        return std::vector<uint8_t>(packet.begin(), packet.end());
    }

    std::vector<uint8_t> Exchange(const std::vector<uint8_t>& request, bool leadingFlag = false) {
        Send(request, leadingFlag);
        auto answer = ReadPacket();
        if (!answer) throw std::runtime_error("no answer");
        return *answer;
    }

    // Whether the far end went away (a read fails or the line hangs up) within the time-out.
    bool WaitGone(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Fill(deadline)) m_pending.clear();
        return m_gone;
    }

private:
    // Reads what is there, waiting until the deadline; false at the deadline or when gone.
    bool Fill(std::chrono::steady_clock::time_point deadline) {
        using namespace std::chrono;
        for (;;) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = ::read(m_fd.Get(), buffer, sizeof buffer);
            if (n > 0) {
                m_pending.insert(m_pending.end(), buffer, buffer + n);
                return true;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR) || (p.revents & POLLHUP)) {
                m_gone = true;
                return false;
            }
        }
    }

    UniqueFd m_fd;
    std::unique_ptr<HdlcFrameAssembler> m_assembler;
    std::deque<uint8_t> m_pending;
    bool m_gone = false;
};

}  // namespace pst::test
