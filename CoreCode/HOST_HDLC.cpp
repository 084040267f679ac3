// HdlcLink and its response queue; the file keeps the link's heritage name (see HOST_HDLC.h).

#include "CoreCode/HOST_HDLC.h"

#include <algorithm>
#include <cstring>

#include "logging/ErrorLog.h"
#include "logging/LogContext.h"
#include "logging/Logger.h"

namespace pst {
namespace {

// How long Close waits before it logs and aborts the port again; it does not limit the whole wait.
constexpr uint32_t kCloseWaitMs = 2000;
constexpr uint32_t kReadFailurePauseMs = 20;
// A read takes what the port holds up to this: a burst is framed in one pass.
constexpr size_t kReadChunk = 4096;

// Error responses, in the order they are tested, with the code each one reports.
constexpr std::pair<uint8_t, int> kErrorResponses[] = {
    {0x13, kLinkBadCommand},  {0x15, kLinkBadLength}, {0x14, kLinkBadParameter},
    {0x18, kLinkBadMode},     {0x42, kLinkLocked},    {0x47, kLinkBadSecurityMode},
    {0x16, kLinkNotAccepted},
};

// Whether the packet may be the awaited one: command byte and second byte (the word is
// compared only by Find).
bool MatchesFirstTwo(std::span<const uint8_t> packet, MatchKey key) {
    if (packet.empty() || packet[0] != (key & 0xFF)) return false;
    // Bits 8 to 15 of the key; 0xFF accepts any second byte, even a missing one.
    const uint8_t second = static_cast<uint8_t>(key >> 8);
    return second == 0xFF || (packet.size() > 1 && packet[1] == second);
}

// An error response that names the awaited command ends the wait too.
bool IsErrorResponseTo(std::span<const uint8_t> packet, MatchKey key) {
    // An error response carries its code in byte 0 and the refused command in byte 1, so 13 26
    // (hex) refuses command 0x26.
    return packet.size() >= 2 && packet[1] == (key & 0xFF) && IsErrorResponseCode(packet[0]);
}

}  // namespace

bool IsErrorResponseCode(uint8_t code) {
    for (auto [response, linkError] : kErrorResponses)
        if (code == response) return true;
    return false;
}

bool MatchesKey(std::span<const uint8_t> packet, MatchKey key) {
    if (!MatchesFirstTwo(packet, key)) return false;
    // The key's upper half is compared with bytes 2 and 3, low byte first: 4B C9 84 FF gives
    // 0xFF84. The value 0xFFFF accepts any word, and also a packet too short to hold one.
    const uint16_t word = static_cast<uint16_t>(key >> 16);
    if (word == 0xFFFF) return true;
    return packet.size() >= 4 && (packet[2] | (packet[3] << 8)) == word;
}

size_t PacketHeader::Length() const {
    switch (kind) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return 0;
    }
}

// `out` must have room for Length() bytes. An unknown kind writes nothing and returns 0.
size_t PacketHeader::Write(uint8_t* out) const {
    switch (kind) {
        case 0:
            out[0] = command;
            break;
        case 1:
            out[0] = command;
            out[1] = subCommand;
            break;
        case 2:
            out[0] = command;
            out[1] = subsystemId;
            // Low byte first, the order in which MatchesKey reads the word back.
            out[2] = static_cast<uint8_t>(subsystemCommand & 0xFF);
            out[3] = static_cast<uint8_t>(subsystemCommand >> 8);
            break;
        default:
            break;
    }
    return Length();
}

// The key expects an answer that starts with the same bytes as the request's header.
MatchKey PacketHeader::Key() const {
    switch (kind) {
        case 0:
            return MakeMatchKey(command);
        case 1:
            return MakeMatchKey(command, subCommand);
        case 2:
            return MakeMatchKey(command, subsystemId, subsystemCommand);
        default:
            return 0;
    }
}

// ---- ResponseQueue ----

ResponseQueue::~ResponseQueue() {
    // Waiters still use the mutex and the list, so destruction holds until the last one has left
    // Wait.
    std::unique_lock lock(m_mutex);
    m_closing = true;
    m_cond.notify_all();
    m_cond.wait(lock, [this] { return m_waiters == 0; });
}

void ResponseQueue::Put(std::span<const uint8_t> packet) {
    std::lock_guard lock(m_mutex);
    // New packets go to the front, so Find meets the latest answer first and the oldest is at the
    // back.
    m_packets.emplace_front(packet.begin(), packet.end());
    if (m_packets.size() > kCapacity) {
        // Drop the oldest packet that is not the awaited one, so an answer cannot be pushed out
        // by unasked frames before its waiter takes it.
        auto victim = std::prev(m_packets.end());
        // The search runs from the oldest packet to the newest. If every packet matches the
        // awaited key, the oldest still goes.
        if (m_awaitedKey != kNoKey) {
            for (auto it = m_packets.rbegin(); it != m_packets.rend(); ++it) {
                if (!MatchesKey(*it, m_awaitedKey)) {
                    // base() points one past the element a reverse iterator stands for, so one
                    // step back gives the iterator that erase needs.
                    victim = std::prev(it.base());
                    break;
                }
            }
        }
        m_packets.erase(victim);
    }
    // This test is looser than MatchesKey; the woken waiter runs Find to decide. It looks at the
    // caller's bytes, as the queued copy may just have been dropped.
    if (m_awaitedKey != kNoKey &&
        (MatchesFirstTwo(packet, m_awaitedKey) || IsErrorResponseTo(packet, m_awaitedKey))) {
        m_signalled = true;
        m_cond.notify_all();
    }
}

// Called with m_mutex held. A found packet stays in the queue for Take to remove, while a matching
// error response is removed here.
ResponseQueue::FindResult ResponseQueue::Find(MatchKey key, std::list<Packet>::iterator& found,
                                              int& error) {
    const uint8_t command = static_cast<uint8_t>(key & 0xFF);
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        const Packet& p = *it;
        if (!p.empty() && p[0] == command) {
            if (MatchesKey(p, key)) {
                found = it;
                return FindResult::kFound;
            }
            // The right command with another second byte or word is left for a different waiter.
            continue;
        }
        if (p.size() >= 2 && p[1] == command) {
            for (auto [code, linkError] : kErrorResponses) {
                if (p[0] != code) continue;
                // Removed so that a later wait for the same command does not get this old refusal.
                // `it` is invalid from here on, hence the immediate return.
                m_packets.erase(it);
                error = linkError;
                return FindResult::kError;
            }
        }
    }
    return FindResult::kNothing;
}

bool ResponseQueue::Take(std::list<Packet>::iterator it, uint8_t* buffer, int capacity,
                         int& length) {
    // A packet that does not fit stays queued, so the caller can ask again with a larger buffer.
    if (capacity < 0 || static_cast<size_t>(capacity) < it->size()) {
        m_error = kLinkBufferTooSmall;
        return false;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!it->empty()) std::memcpy(buffer, it->data(), it->size());
    length = static_cast<int>(it->size());
    m_packets.erase(it);
    return true;
}

// Returns 1 with the packet copied out, or 0 with the reason in m_error. The queue is searched
// before any waiting, so an answer that came in before this call is found at once, and so is an
// old one with the same key.
int ResponseQueue::Wait(uint8_t* buffer, int capacity, int& length, MatchKey key,
                        uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    // One deadline serves all rounds: with 500 ms, a false wake after 200 ms leaves 300.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    m_signalled = false;
    ++m_waiters;
    int result = 0;
    for (;;) {
        std::list<Packet>::iterator found;
        int error = 0;
        const FindResult r = Find(key, found, error);
        if (r == FindResult::kFound) {
            result = Take(found, buffer, capacity, length) ? 1 : 0;
            break;
        }
        if (r == FindResult::kError) {
            m_error = error;
            break;
        }
        // Closing and stopping are tested after Find, so an answer already queued is still
        // delivered.
        if (m_closing) {
            m_error = kLinkTimeout;
            break;
        }
        if (m_waitsStopped) {
            m_error = kLinkWaitStopped;
            m_stoppedAWait = true;
            break;
        }
        // Wait for the next packet that may be the one; a packet that matches only the first two
        // bytes of the key wakes the wait, which then goes on for the rest of its time.
        m_awaitedKey = key;
        // Wakes WaitForWaiter, which shares this condition variable and looks for the key just
        // set.
        m_cond.notify_all();
        const bool woke = m_cond.wait_until(
            lock, deadline, [this] { return m_signalled || m_closing || m_waitsStopped; });
        // A signal left set would end the next wait at once and make the loop spin. Clearing the
        // key ends the protection Put gives to matching packets.
        m_signalled = false;
        m_awaitedKey = kNoKey;
        if (!woke) {
            // One last look: the answer may have come in with the time-out.
            const FindResult last = Find(key, found, error);
            if (last == FindResult::kFound)
                result = Take(found, buffer, capacity, length) ? 1 : 0;
            else
                m_error = last == FindResult::kError ? error : kLinkTimeout;
            break;
        }
    }
    // The last waiter out wakes the destructor. The lock is still held, so the queue cannot be
    // torn down before this call is done.
    if (--m_waiters == 0 && m_closing) m_cond.notify_all();
    return result;
}

// Returns true once a Wait is blocked on exactly this key, so a caller can hold back until
// somebody is listening, and false when the time runs out.
bool ResponseQueue::WaitForWaiter(MatchKey key, uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_awaitedKey == key; });
}

// Stays in force until ResumeWaits: a later Wait also ends at once unless its answer is already
// queued.
void ResponseQueue::StopWaits() {
    std::lock_guard lock(m_mutex);
    m_waitsStopped = true;
    m_cond.notify_all();
}

void ResponseQueue::ResumeWaits() {
    std::lock_guard lock(m_mutex);
    m_waitsStopped = false;
    m_stoppedAWait = false;
}

bool ResponseQueue::StoppedAWait() const {
    std::lock_guard lock(m_mutex);
    return m_stoppedAWait;
}

size_t ResponseQueue::Size() const {
    std::lock_guard lock(m_mutex);
    return m_packets.size();
}

void ResponseQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_packets.clear();
}

// ---- HdlcLink ----

HdlcLink::HdlcLink() = default;

// Close joins the receive thread; destroying a std::thread that is still joinable would end the
// program.
HdlcLink::~HdlcLink() { Close(); }

// Takes ownership of the port in every case: if the link already has one, the new port is
// destroyed on return and the result is 0.
int HdlcLink::Open(std::unique_ptr<NetPort> port) {
    if (!port) return 0;
    {
        // A sender looks at the port under this lock at any time, as Close resets it.
        std::lock_guard lock(m_sendMutex);
        if (m_pNetPort) return 0;
        m_pNetPort = std::move(port);
        m_transmitBuffer.assign(kMaxFrameSize, 0);
        m_packetBuffer.assign(kMaxPacketSize, 0);
    }
    {
        // A buffer with a size also tells ReceivePacket that the link is open.
        std::lock_guard lock(m_responseMutex);
        m_responseBuffer.assign(kMaxPacketSize, 0);
    }
    // From here to the events, all state the receive thread works on is set up before that thread
    // starts, because it uses the read buffer and assembler without a lock.
    m_readBuffer.assign(kReadChunk, 0);
    m_unread = {};
    m_assembler = std::make_unique<HdlcFrameAssembler>();
    // Answers left from an earlier connection would otherwise satisfy the first wait for the same
    // command.
    m_queue.Clear();
    m_stop = false;
    m_portFailed = false;
    m_stopEvent.Reset();
    m_threadEnded.Reset();
    // The terminal's log context goes with its traces.
    m_receiveThread = std::thread([this, context = LogContext::Current()] {
        const LogContext::Scope scope(context);
        ReceiveLoop();
    });
    m_open = true;
    return 1;
}

bool HdlcLink::IsOpen() const { return m_open; }

// Stops the receive thread first and only then releases the port and buffers. It must not be
// called from an observer's OnReceive, which runs on that thread: Close would wait for itself
// without end.
int HdlcLink::Close() {
    if (!m_pNetPort) return 1;
    // Set before the abort, so that ReadMore takes the read it breaks off for a close and not for
    // a port failure.
    m_stop = true;
    m_stopEvent.Set();
    m_pNetPort->Abort();
    // The port and buffers are the receive thread's until it has ended.
    while (!m_threadEnded.WaitMs(kCloseWaitMs)) {
        PST_ERROR_LOG("Receive thread did not end after the link was closed; waiting on");
        // Repeated in each round to catch a read that began just after the previous abort.
        m_pNetPort->Abort();
    }
    m_receiveThread.join();
    {
        // A send in progress finishes before the port goes away; later ones find no port and
        // report kLinkWriteFailed.
        std::lock_guard lock(m_sendMutex);
        m_open = false;
        m_pNetPort->Close();
        m_pNetPort.reset();
        m_transmitBuffer = {};
        m_packetBuffer = {};
    }
    {
        // ReceivePacket holds this lock while it waits, so Close gets past here only after such a
        // wait has ended.
        std::lock_guard lock(m_responseMutex);
        m_responseBuffer = {};
    }
    m_readBuffer = {};
    m_unread = {};
    m_assembler.reset();
    m_stop = false;
    // A caller that needs the last error must read it before closing.
    m_lastError = 0;
    return 1;
}

// The link does not own the observer. A packet being delivered during the change may still reach
// the previous one, so that object must outlive the call.
int HdlcLink::SetObserver(LinkObserver* observer) {
    m_observer = observer;
    return 1;
}

// Needs m_sendMutex held and the bytes already in m_transmitBuffer; the secret ranges count from
// the start of that buffer.
int HdlcLink::WriteFrame(size_t length, SecretRanges frameSecrets) {
    if (!m_pNetPort->Write({m_transmitBuffer.data(), length}, frameSecrets)) {
        m_lastError = kLinkWriteFailed;
        return 0;
    }
    return 1;
}

int HdlcLink::Send(int mode, const uint8_t* data, int length, SecretRanges secrets) {
    // Checked before the cast, which would turn a negative length into a huge one.
    if (length < 0) {
        m_lastError = kLinkPacketTooLong;
        return 0;
    }
    std::lock_guard lock(m_sendMutex);
    return SendLocked(mode, {data, static_cast<size_t>(length)}, secrets);
}

// Needs m_sendMutex held; it is separate from Send so that SendPacket can call it while holding
// the lock. Modes 0 and 2 encode an HDLC frame, and any other mode writes the bytes as they are.
int HdlcLink::SendLocked(int mode, std::span<const uint8_t> packet, SecretRanges secrets) {
    const bool framed = mode == 0 || mode == 2;
    // Raw bytes may fill the whole transmit buffer, while a packet to be framed has the smaller
    // limit because framing adds bytes.
    if (packet.size() > (framed ? kMaxPacketSize : kMaxFrameSize)) {
        m_lastError = kLinkPacketTooLong;
        return 0;
    }
    if (!m_pNetPort) {
        m_lastError = kLinkWriteFailed;
        return 0;
    }
    if (!framed) {
        std::copy(packet.begin(), packet.end(), m_transmitBuffer.begin());
        return WriteFrame(packet.size(), secrets);
    }
    std::vector<SecretRange> frameSecrets;
    // Encoding moves bytes, so the encoder also reports where the secret ranges end up in the
    // frame.
    const size_t frameLength = EncodeHdlcFrame(packet, mode == 2, m_transmitBuffer, secrets,
                                               secrets.empty() ? nullptr : &frameSecrets);
    if (frameLength == 0) {
        m_lastError = kLinkPacketTooLong;
        return 0;
    }
    return WriteFrame(frameLength, frameSecrets);
}

int HdlcLink::SendPacket(const PacketHeader& header, const uint8_t* payload, int length,
                         SecretRanges secrets) {
    const size_t headerLength = header.Length();
    if (length < 0 || headerLength + static_cast<size_t>(length) > kMaxPacketSize) {
        m_lastError = kLinkPacketTooLong;
        return 0;
    }
    std::lock_guard lock(m_sendMutex);
    if (!m_pNetPort) {
        m_lastError = kLinkWriteFailed;
        return 0;
    }
    const size_t total = headerLength + static_cast<size_t>(length);
    std::fill_n(m_packetBuffer.begin(), total, uint8_t{0});
    header.Write(m_packetBuffer.data());
    if (length > 0)
        std::memcpy(m_packetBuffer.data() + headerLength, payload, static_cast<size_t>(length));
    std::vector<SecretRange> shifted;
    // The caller counts from the payload's start: with a four-byte header, a range at 2 moves to
    // 6.
    for (const auto& s : secrets) shifted.push_back({s.offset + headerLength, s.length});
    return SendLocked(0, {m_packetBuffer.data(), total}, shifted);
}

// Hands over the whole packet, header included, whereas ReceivePacket strips the header.
int HdlcLink::Receive(uint8_t* buffer, int capacity, int& length, MatchKey key,
                      uint32_t timeoutMs) {
    if (m_queue.Wait(buffer, capacity, length, key, timeoutMs)) return 1;
    m_lastError = m_queue.Error();
    return 0;
}

int HdlcLink::ReceivePacket(const PacketHeader& header, uint8_t* buffer, int capacity, int& length,
                            uint32_t timeoutMs) {
    const size_t headerLength = header.Length();
    // Leaves room for the header, so the copy of `capacity` bytes below stays inside the response
    // buffer.
    if (capacity < 0 || static_cast<size_t>(capacity) > kMaxPacketSize - headerLength) {
        m_lastError = kLinkBufferTooSmall;
        return 0;
    }
    std::lock_guard lock(m_responseMutex);
    if (m_responseBuffer.empty()) {
        m_lastError = kLinkTimeout;
        return 0;
    }
    // Zeroed first, so the bytes past a short response read as zeros.
    std::fill(m_responseBuffer.begin(), m_responseBuffer.end(), uint8_t{0});
    int responseLength = 0;
    if (!m_queue.Wait(m_responseBuffer.data(), static_cast<int>(m_responseBuffer.size()),
                      responseLength, header.Key(), timeoutMs)) {
        m_lastError = m_queue.Error();
        return 0;
    }
    // Copies `capacity` bytes whatever the response's length, so the caller's buffer must really
    // be that large.
    if (capacity > 0)
        std::memcpy(buffer, m_responseBuffer.data() + headerLength, static_cast<size_t>(capacity));
    // The length received, not the length copied: a 133-byte answer behind a one-byte header gives
    // 132. It exceeds `capacity` when the copy was cut short.
    length = responseLength - static_cast<int>(headerLength);
    return 1;
}

// Runs on the receive thread, and only once m_unread is used up, as it overwrites the buffer that
// m_unread points into. After a failure m_unread stays empty, so the caller comes back here.
void HdlcLink::ReadMore() {
    int count = 0;
    int ok = 0;
    try {
        ok = m_pNetPort->Read(m_readBuffer.data(), static_cast<int>(m_readBuffer.size()), &count);
    } catch (...) {
        PST_ERROR_LOG_CAUGHT("Fatal Error :Unknown EXCEPTION throwed from m_pNetPort->Read");
        return;
    }
    // A read that the close ended says nothing about the port.
    if (m_stop) return;
    // The next good read clears the mark.
    m_portFailed = !ok;
    if (!ok) {
        // A port that keeps failing (a card pulled out) must not spin a core.
        if (const int portError = m_pNetPort->GetLastError()) m_lastError = portError;
        // Bytes may be missing after a failure, so a half-built frame is not joined to what comes
        // next.
        m_assembler->Reset();
        // Waiting on the stop event lets Close cut the pause short.
        m_stopEvent.WaitMs(kReadFailurePauseMs);
        return;
    }
    m_unread = {m_readBuffer.data(), static_cast<size_t>(count)};
}

// Returns the next good packet, or an empty span only when the link is stopping. One read may hold
// several frames; the rest stays in m_unread for the next call.
std::span<uint8_t> HdlcLink::ReadCheckedFrame() {
    while (!m_stop) {
        if (m_unread.empty()) {
            if (m_assembler->InFrame()) m_pNetPort->AwaitMore();
            ReadMore();
            continue;
        }
        HdlcFrameAssembler::Result result = HdlcFrameAssembler::Result::kNeedMore;
        // Advances by the number of bytes the assembler took, which may be fewer than were
        // offered.
        m_unread = m_unread.subspan(m_assembler->PushSome(m_unread, result));
        switch (result) {
            case HdlcFrameAssembler::Result::kNeedMore:
                break;
            case HdlcFrameAssembler::Result::kOverflow:
                m_lastError = kLinkBufferTooSmall;
                break;
            case HdlcFrameAssembler::Result::kFrame: {
                std::span<uint8_t> packet = CheckedPacket(m_assembler->Frame());
                // A frame that yields no packet is skipped here, since ReceiveLoop takes an empty
                // span as the sign to end.
                if (packet.empty()) break;
                // The list is reused from packet to packet, so old ranges must go before the
                // callback adds those to hide in the trace.
                m_receiveSecretRanges.clear();
                if (m_receiveSecrets) m_receiveSecrets(packet, m_receiveSecretRanges);
                Logger::Instance().TraceReceive(packet, m_receiveSecretRanges);
                return packet;
            }
        }
    }
    return {};
}

void HdlcLink::ReceiveLoop() {
    for (;;) {
        std::span<uint8_t> packet = ReadCheckedFrame();
        if (packet.empty()) break;
        if (LinkObserver* observer = m_observer.load()) {
            try {
                observer->OnReceive(0, static_cast<int>(packet.size()), packet.data());
            } catch (...) {
                // The packet is still queued for its waiter.
                PST_ERROR_LOG_CAUGHT("a received packet failed in its observer");
            }
        }
        // Queued after the observer has returned, so a waiter never gets a packet ahead of the
        // observer, and a slow observer delays the waiters.
        m_queue.Put(packet);
    }
    // The thread's last step: from here on it leaves the port and buffers alone, which is what
    // Close waits for.
    m_threadEnded.Set();
}

}  // namespace pst
