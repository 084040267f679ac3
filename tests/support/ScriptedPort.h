/*
 * Plays the far end of the line within the process, so that code written for a NetPort can be
 * tested without a device. Write feeds the bytes to a frame assembler, records the requests and
 * queues the handler's answers as input, which Read then takes out byte by byte. What both ends
 * need lies in Shared behind one mutex; a test keeps its own pointer to it and can inject packets
 * unasked or look at the requests from another thread.
 */
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/HOST_NetPort.h"

namespace pst::test {

// A terminal in memory: every framed request written to the port goes to the handler, and the
// packets it returns come back as frames. The requests are kept for the test to look at.
class ScriptedPort : public NetPort {
public:
    using Packet = std::vector<uint8_t>;
    using Handler = std::function<std::vector<Packet>(const Packet& request)>;

    struct Shared {
        std::mutex mutex;
        std::condition_variable cond;
        std::deque<uint8_t> input;
        std::vector<Packet> requests;
        // May be left empty: requests are then recorded and meet silence.
        Handler handler;
        // Good for one Read, which clears it; set while no Read waits, it ends the next one.
        bool aborted = false;

        void Inject(const Packet& packet) {
            // The buffer starts at the largest frame size and is then cut to the length the
            // encoder returns.
            std::vector<uint8_t> frame(kMaxFrameSize);
            frame.resize(EncodeHdlcFrame(packet, false, frame));
            std::lock_guard lock(mutex);
            input.insert(input.end(), frame.begin(), frame.end());
            cond.notify_all();
        }
        // Returns a copy, so the caller can go through it while Write adds more.
        std::vector<Packet> Requests() {
            std::lock_guard lock(mutex);
            return requests;
        }
    };

    explicit ScriptedPort(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    int Write(std::span<const uint8_t> data, SecretRanges) override {
        std::vector<Packet> answers;
        for (uint8_t b : data) {
            // The assembler keeps its state between calls, so a frame may be spread over several
            // writes, and one write may hold several frames.
            if (m_assembler.Push(b) != HdlcFrameAssembler::Result::kFrame) continue;
            auto packet = CheckedPacket(m_assembler.Frame());
            if (packet.empty()) continue;
            Packet request(packet.begin(), packet.end());
            // The handler is copied out and called with the mutex released. It may therefore call
            // Inject or Requests itself, which would deadlock if the lock were still held.
            Handler handler;
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->requests.push_back(request);
                handler = m_shared->handler;
            }
            if (handler)
                for (auto& a : handler(request)) answers.push_back(std::move(a));
        }
        for (const auto& a : answers) m_shared->Inject(a);
        return 1;
    }
    // Waits for the full count: with 3 bytes queued, a read of 4 blocks until another arrives or
    // Abort is called. There is no time limit.
    int Read(uint8_t* buffer, int count, int* countRead) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cond.wait(lock, [&] {
            return m_shared->aborted || m_shared->input.size() >= static_cast<size_t>(count);
        });
        // An abort goes before queued bytes, which stay for the next Read. It is reported as
        // success with a count of 0.
        if (m_shared->aborted) {
            m_shared->aborted = false;
            if (countRead) *countRead = 0;
            return 1;
        }
        for (int i = 0; i < count; ++i) {
            buffer[i] = m_shared->input.front();
            m_shared->input.pop_front();
        }
        if (countRead) *countRead = count;
        return 1;
    }
    int GetLastError() const override { return 0; }
    int Close() override { return 1; }
    int Abort() override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->aborted = true;
        m_shared->cond.notify_all();
        return 1;
    }

private:
    std::shared_ptr<Shared> m_shared;
    HdlcFrameAssembler m_assembler;
};

}  // namespace pst::test
