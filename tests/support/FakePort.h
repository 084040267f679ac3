/*
 * Plays the device end of a NetPort in memory. Bytes fed by the test and frames made from a
 * handler's answers collect in one queue that Read empties; Write records its data, picks the
 * framed requests out of it and queues the answers before it returns. The state lies in a struct
 * the test can hold together with the port, under one mutex, with a condition that wakes a waiting
 * Read.
 */
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/HOST_NetPort.h"

namespace pst::test {

// A port in memory. A read takes what the test fed so far; writes are kept. With a
// handler it is a scripted terminal: every framed request goes to the handler, and the packets
// it returns come back as frames.
class FakePort : public NetPort {
public:
    using Packet = std::vector<uint8_t>;
    using Handler = std::function<std::vector<Packet>(const Packet& request)>;

    struct Shared {
        std::mutex mutex;
        std::condition_variable cond;
        std::deque<uint8_t> input;
        std::vector<Packet> writes;
        std::vector<std::vector<SecretRange>> writeSecrets;
        std::vector<Packet> requests;  // the packets of the framed writes
        Handler handler;
        // One Abort ends one Read: the flag stays set until a Read takes it, also when none was
        // waiting.
        bool aborted = false;
        bool failWrites = false;
        // Nothing here signals a change of this flag, so a test that sets it while a Read waits
        // has to notify cond itself.
        bool failReads = false;
        int readFailures = 0;

        void Feed(const Packet& bytes) {
            std::lock_guard lock(mutex);
            input.insert(input.end(), bytes.begin(), bytes.end());
            cond.notify_all();
        }
        void Inject(const Packet& packet) {
            Packet frame(kMaxFrameSize);
            frame.resize(EncodeHdlcFrame(packet, false, frame));
            Feed(frame);
        }
        std::vector<Packet> Requests() {
            std::lock_guard lock(mutex);
            return requests;
        }
    };

    explicit FakePort(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    int Write(std::span<const uint8_t> data, SecretRanges secrets) override {
        Handler handler;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->failWrites) return 0;
            m_shared->writes.emplace_back(data.begin(), data.end());
            m_shared->writeSecrets.emplace_back(secrets.begin(), secrets.end());
            // Copied here and called after the lock is released, because recording the request and
            // queueing the answers take the same mutex again.
            handler = m_shared->handler;
        }
        Answer(data, handler);
        return 1;
    }
    int Read(uint8_t* buffer, int capacity, int* countRead) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cond.wait(lock, [&] {
            return m_shared->aborted || m_shared->failReads || !m_shared->input.empty();
        });
        // An abort goes before a failure and before queued bytes; it is a successful read of 0
        // bytes, and the bytes stay for the next one.
        if (m_shared->aborted) {
            m_shared->aborted = false;
            if (countRead) *countRead = 0;
            return 1;
        }
        if (m_shared->failReads) {
            ++m_shared->readFailures;
            m_shared->cond.notify_all();
            return 0;
        }
        // With 6 bytes queued and room for 4, this read takes 4 and the next one 2.
        const int count = std::min(capacity, static_cast<int>(m_shared->input.size()));
        for (int i = 0; i < count; ++i) {
            buffer[i] = m_shared->input.front();
            m_shared->input.pop_front();
        }
        if (countRead) *countRead = count;
        return 1;
    }
    // Fed bytes come all at once: nothing to wait for.
    void AwaitMore() override {}
    int GetLastError() const override { return 0; }
    int Close() override { return 1; }
    int Abort() override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->aborted = true;
        m_shared->cond.notify_all();
        return 1;
    }

private:
    // The assembler keeps its state between calls, so a request may come in pieces over several
    // writes, and one write may hold several. It is used without the lock, so writes must not
    // overlap.
    void Answer(std::span<const uint8_t> data, const Handler& handler) {
        for (uint8_t b : data) {
            if (m_assembler.Push(b) != HdlcFrameAssembler::Result::kFrame) continue;
            auto packet = CheckedPacket(m_assembler.Frame());
            if (packet.empty()) continue;
            Packet request(packet.begin(), packet.end());
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->requests.push_back(request);
            }
            if (handler)
                for (const auto& answer : handler(request)) m_shared->Inject(answer);
        }
    }

    std::shared_ptr<Shared> m_shared;
    HdlcFrameAssembler m_assembler;
};

}  // namespace pst::test
