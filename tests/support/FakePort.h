#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "CoreCode/HOST_NetPort.h"

namespace pst::test {

// A port in memory: bytes fed by the test are read one call at a time, writes are kept.
class FakePort : public NetPort {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cond;
        std::deque<uint8_t> input;
        std::vector<std::vector<uint8_t>> writes;
        std::vector<std::vector<SecretRange>> writeSecrets;
        bool aborted = false;
        bool failWrites = false;
        bool failReads = false;
        int readFailures = 0;
    };

    explicit FakePort(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    int Write(std::span<const uint8_t> data, SecretRanges secrets) override {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->failWrites) return 0;
        m_shared->writes.emplace_back(data.begin(), data.end());
        m_shared->writeSecrets.emplace_back(secrets.begin(), secrets.end());
        m_shared->cond.notify_all();
        return 1;
    }
    int Read(uint8_t* buffer, int count, int* countRead) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->cond.wait(lock, [&] {
            return m_shared->aborted || m_shared->failReads ||
                   m_shared->input.size() >= static_cast<size_t>(count);
        });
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
        for (int i = 0; i < count; ++i) {
            buffer[i] = m_shared->input.front();
            m_shared->input.pop_front();
        }
        if (countRead) *countRead = count;
        m_shared->cond.notify_all();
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
};

}  // namespace pst::test
