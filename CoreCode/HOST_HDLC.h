// The framed link, HdlcLink, in the file the tool's link layer has always called HOST_HDLC; the
// link layer's files keep that HOST_ prefix, so its parts are found by the names its documents use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "CoreCode/HOST_HdlcFrame.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/Event.h"
#include "logging/SecretRange.h"
#include "logging/TextIds.h"

namespace pst {

// Error codes of the link, besides the port's and the card discovery's.
enum LinkError : int {
    kLinkNoError = 0,
    kLinkBufferTooSmall = text_id::ERR_RECEIVE_BUFFER,
    kLinkPacketTooLong = text_id::ERR_PACKET_TOO_LONG,
    kLinkTimeout = text_id::ERR_TIMEOUT,
    kLinkWriteFailed = text_id::ERR_LINK_WRITE,
    // The terminal answered the awaited request with an error response (its byte in brackets).
    kLinkBadCommand = text_id::ERR_RESP_BAD_COMMAND,  // [0x13] a command it does not know
    kLinkBadMode = text_id::ERR_RESP_BAD_MODE,        // [0x18] not in its current mode
    kLinkBadLength = text_id::ERR_RESP_BAD_LENGTH,    // [0x15] a wrong length
    kLinkLocked =
        text_id::ERR_RESP_LOCKED,  // [0x42] locked by the SPC: it was not given or not accepted
    kLinkBadParameter = text_id::ERR_RESP_BAD_PARAMETER,     // [0x14] a wrong parameter
    kLinkBadSecurityMode = text_id::ERR_RESP_SECURITY_MODE,  // [0x47] needs another security state
                                                             // (not the SPC's lock)
    kLinkNotAccepted =
        text_id::ERR_RESP_NOT_ACCEPTED,  // [0x16] the device did not accept the request
    kLinkWaitStopped = text_id::ERR_DLOAD_CANCELLED,  // the caller stopped its waits (a cancel)
};

// Whether the code says that the terminal refused the request (an error response).
constexpr bool IsRefusal(int code) { return code >= kLinkBadCommand && code <= kLinkNotAccepted; }

// Key of an awaited response: command byte in bits 0-7, second byte in 8-15 (0xFF any), the
// little-endian word at bytes 2-3 in 16-31 (0xFFFF any).
using MatchKey = uint32_t;
inline constexpr MatchKey kNoKey = 0xFFFFFFFF;

inline constexpr MatchKey MakeMatchKey(uint8_t command, uint8_t second = 0xFF,
                                       uint16_t word = 0xFFFF) {
    return static_cast<MatchKey>(command) | (static_cast<MatchKey>(second) << 8) |
           (static_cast<MatchKey>(word) << 16);
}
bool MatchesKey(std::span<const uint8_t> packet, MatchKey key);
// Whether a first byte is one of the terminal's error responses, which repeat the refused
// request behind it.
bool IsErrorResponseCode(uint8_t code);

// The header SendPacket puts in front of a payload and ReceivePacket expects in a response.
struct PacketHeader {
    uint8_t kind = 0;  // 0 [command], 1 [command, sub], 2 [command, subsystem, word]; else none
    uint8_t command = 0;
    uint8_t subCommand = 0;
    uint8_t subsystemId = 0;
    uint16_t subsystemCommand = 0;  // little-endian on the wire
    uint8_t reserved[2] = {0, 0};

    static PacketHeader Command(uint8_t command) { return {0, command, 0, 0, 0, {0, 0}}; }
    static PacketHeader WithSub(uint8_t command, uint8_t sub) {
        return {1, command, sub, 0, 0, {0, 0}};
    }
    static PacketHeader Subsystem(uint8_t command, uint8_t id, uint16_t subCommand) {
        return {2, command, 0, id, subCommand, {0, 0}};
    }
    // The header bytes on the wire; their count is Length().
    size_t Length() const;
    size_t Write(uint8_t* out) const;
    MatchKey Key() const;
};
static_assert(sizeof(PacketHeader) == 8);

// Sees every good packet, on the receive thread, before it is queued; what it changes in the
// packet is queued so.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    virtual void OnReceive(int kind, int length, uint8_t* data) = 0;
};

// The last ten received packets, newest first, and the one caller waiting for a key.
class ResponseQueue {
public:
    static constexpr size_t kCapacity = 10;

    ResponseQueue() = default;
    // Wakes a waiting caller and lets it leave before the packets are freed.
    ~ResponseQueue();
    ResponseQueue(const ResponseQueue&) = delete;
    ResponseQueue& operator=(const ResponseQueue&) = delete;

    void Put(std::span<const uint8_t> packet);
    // 1: the matching packet was copied and removed. 0: the error is in Error() (100, 103,
    // 1000-1006).
    int Wait(uint8_t* buffer, int capacity, int& length, MatchKey key, uint32_t timeoutMs);
    int Error() const { return m_error.load(); }
    // Until a caller waits for `key`; false when none did within the time.
    bool WaitForWaiter(MatchKey key, uint32_t timeoutMs);
    // Any thread: the running wait and every later one end at once with kLinkWaitStopped, until
    // ResumeWaits; packets are still queued meanwhile.
    void StopWaits();
    void ResumeWaits();
    // Whether a wait ended so since StopWaits.
    bool StoppedAWait() const;
    size_t Size() const;
    void Clear();

private:
    using Packet = std::vector<uint8_t>;
    enum class FindResult { kFound, kError, kNothing };

    FindResult Find(MatchKey key, std::list<Packet>::iterator& found, int& error);
    // Copies a found packet out under the lock; false (error 100) when it does not fit.
    bool Take(std::list<Packet>::iterator it, uint8_t* buffer, int capacity, int& length);

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::list<Packet> m_packets;  // newest at the front
    MatchKey m_awaitedKey = kNoKey;
    bool m_signalled = false;
    bool m_closing = false;
    bool m_waitsStopped = false;
    bool m_stoppedAWait = false;
    int m_waiters = 0;
    std::atomic<int> m_error{0};
};

// The framed link to the terminal: owns the port it is given, frames packets, runs the receive
// thread and lets one caller at a time wait for a matching response.
class HdlcLink {
public:
    HdlcLink();
    ~HdlcLink();
    HdlcLink(const HdlcLink&) = delete;
    HdlcLink& operator=(const HdlcLink&) = delete;

    // Runs the link over a port that is open already; 0 when the link is open or there is none.
    int Open(std::unique_ptr<NetPort> port);
    int Close();
    // Mode 0: frame; mode 2: frame with a leading flag; any other mode: the bytes unchanged.
    // `secrets` are packet positions the trace masks.
    int Send(int mode, const uint8_t* data, int length, SecretRanges secrets = {});
    int Receive(uint8_t* buffer, int capacity, int& length, MatchKey key, uint32_t timeoutMs);
    int SendPacket(const PacketHeader& header, const uint8_t* payload, int length,
                   SecretRanges secrets = {});
    int ReceivePacket(const PacketHeader& header, uint8_t* buffer, int capacity, int& length,
                      uint32_t timeoutMs);
    int GetLastError() const { return m_lastError.load(); }
    int SetObserver(LinkObserver* observer);
    // Tells which bytes of a received packet the trace masks; set before Open.
    using SecretFinder = std::function<void(std::span<const uint8_t>, std::vector<SecretRange>&)>;
    void SetReceiveSecretFinder(SecretFinder finder) { m_receiveSecrets = std::move(finder); }
    bool IsOpen() const;
    // Whether the port's last read failed (a line that hung up, a card pulled out).
    bool PortFailed() const { return m_portFailed; }
    ResponseQueue& Queue() { return m_queue; }
    const ResponseQueue& Queue() const { return m_queue; }

private:
    // Both expect the send lock held.
    int SendLocked(int mode, std::span<const uint8_t> packet, SecretRanges secrets);
    int WriteFrame(size_t length, SecretRanges frameSecrets);
    void ReceiveLoop();
    // Puts what the port gives next into m_unread; pauses after a failed read.
    void ReadMore();
    // The next good packet, or an empty span when the link is closing.
    std::span<uint8_t> ReadCheckedFrame();

    Event m_threadEnded;
    std::atomic<LinkObserver*> m_observer{nullptr};
    std::unique_ptr<NetPort> m_pNetPort;  // set and reset under m_sendMutex, which senders hold
    ResponseQueue m_queue;
    std::atomic<int> m_lastError{0};

    mutable std::mutex m_sendMutex;  // the transmit and packet buffers; never used by the reader
    std::vector<uint8_t> m_transmitBuffer;
    std::vector<uint8_t> m_packetBuffer;
    std::mutex m_responseMutex;  // the response buffer
    std::vector<uint8_t> m_responseBuffer;
    // The reader's own: what the port gave it, the part of that not yet framed, the frame.
    std::vector<uint8_t> m_readBuffer;
    std::span<const uint8_t> m_unread;
    std::unique_ptr<HdlcFrameAssembler> m_assembler;

    std::thread m_receiveThread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_portFailed{false};
    Event m_stopEvent;

    SecretFinder m_receiveSecrets;
    std::vector<SecretRange> m_receiveSecretRanges;  // the reader's own
};

}  // namespace pst
