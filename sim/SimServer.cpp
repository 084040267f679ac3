/*
 * Carries bytes between a pseudo-terminal and the virtual terminal on one thread. Run sleeps in
 * ppoll until input, room for output, a timer or a signal from another thread wakes it. ReadInput
 * passes bytes to the frame reader, each whole packet goes through Process, and the answers wait
 * in m_out until PumpOutput may send them. Other threads reach the running server through event
 * descriptors and two mutexes, so the terminal, queue and line stay with the server thread. Start
 * must come before Stop has anything to end, and a cut line is made again from within Run.
 */
#include "sim/SimServer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pst::sim {
namespace {

constexpr size_t kReadChunk = 4096;

// `at` must hold a time. One already past gives zero, so ppoll returns at once instead of getting
// a negative timeout; 2.5 seconds left become 2 s and 500,000,000 ns.
timespec Timeout(std::optional<std::chrono::steady_clock::time_point> at,
                 std::chrono::steady_clock::time_point now) {
    using namespace std::chrono;
    const auto left = std::max(nanoseconds(0), duration_cast<nanoseconds>(*at - now));
    return {static_cast<time_t>(left.count() / 1'000'000'000),
            static_cast<long>(left.count() % 1'000'000'000)};
}

}  // namespace

SimServer::SimServer(SimOptions options)
    : m_options(std::move(options)),
      m_terminal(m_options.state, m_options.generation, m_options.forcedBoot),
      m_faults(m_options.faults),
      m_inPacer(m_options.baud),
      m_outPacer(m_options.baud),
      m_unplugArmed(m_options.faults.unplugAfter != 0) {
    m_terminal.SetChatter(m_options.faults.burst);
    m_terminal.SetSpcLock(m_options.spcLock);
    m_terminal.SetMakerSubsystem(m_options.makerSubsystem);
}

SimServer::~SimServer() { Stop(); }

void SimServer::Start(const std::string& linkPath) {
    if (m_thread.joinable()) throw std::runtime_error("the server is already running");
    if (!m_stop.Valid()) throw std::runtime_error("eventfd: " + std::string(std::strerror(errno)));
    m_stop.Consume();  // a Stop before this start is over
    m_linkPath = linkPath;
    // The line is made and announced before the thread exists, so a failure reaches the caller as
    // an exception and the thread finds m_pty set.
    m_pty = std::make_unique<PseudoTerminal>(linkPath);
    if (m_options.onLine) m_options.onLine(LineEvent::kUp, m_linkPath);
    m_thread = std::thread([this] { Run(); });
}

// The thread is joined before the line is destroyed, since Run uses m_pty without a lock.
void SimServer::Stop() {
    if (m_thread.joinable()) {
        m_stop.Signal();
        m_thread.join();
    }
    m_pty.reset();
}

void SimServer::PowerCycle(std::optional<uint32_t> quietMs) {
    std::unique_lock lock(m_powerMutex);
    // Each caller waits for its own ticket. Signals can merge: if calls 3 and 4 arrive before the
    // thread wakes, one cycle sets the done count to 4 and frees both, with the later quiet time
    // in force.
    const uint64_t ticket = ++m_powerCyclesAsked;
    m_powerCycleQuietMs = quietMs;
    // With no thread running, nothing else touches the terminal, so it is cycled right here.
    if (!m_thread.joinable()) {
        m_terminal.PowerCycle();
        m_powerCyclesDone = ticket;
        return;
    }
    m_powerCycle.Signal();
    // The server thread answers within one turn of its loop; one that ended answers never.
    m_powerDone.wait_for(lock, std::chrono::seconds(5),
                         [&] { return m_powerCyclesDone >= ticket; });
}

// The predicate is tested before waiting, so a hold that happened before the call is seen as well.
bool SimServer::WaitHolding(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_holdMutex);
    return m_holdChanged.wait_for(lock, timeout, [this] { return m_holding; });
}

void SimServer::ReleaseHold() {
    std::lock_guard lock(m_holdMutex);
    m_holdReleased = true;
}

// Runs on the server thread. Answers not yet sent and a half-read frame go with the power, while
// the line stays up.
void SimServer::TakePowerCycle() {
    if (!m_powerCycle.Consume()) return;
    m_out.clear();
    m_reader.Reset();
    m_terminal.PowerCycle();
    std::lock_guard lock(m_powerMutex);
    m_quietUntil =
        Clock::now() + std::chrono::milliseconds(m_powerCycleQuietMs.value_or(m_options.restartMs));
    if (m_terminal.TakeStateChanged()) SaveState();
    // Done is set only after the terminal has restarted, the quiet time stands and the state is
    // saved, so a woken caller finds all of that in place.
    m_powerCyclesDone = m_powerCyclesAsked;
    m_powerDone.notify_all();
}

void SimServer::Report(const std::string& message) {
    if (m_options.onError) m_options.onError(message);
}

void SimServer::Run() {
    for (;;) {
        const auto now = Clock::now();
        if (!m_pty && m_replugAt && now >= *m_replugAt) Plug(now);

        Wake wake;
        // Output goes first because it decides what to wait for: a release time, the pacer's next
        // slot, or room in the line's buffer. It can also cut the line, hence the fresh test of
        // m_pty below.
        if (m_pty) PumpOutput(now, wake);
        if (!m_pty && m_replugAt) wake.Until(*m_replugAt);

        // While the line is cut only the two event descriptors are polled, so Stop and PowerCycle
        // still get through.
        pollfd fds[3] = {{m_stop.Fd(), POLLIN, 0}, {m_powerCycle.Fd(), POLLIN, 0}, {-1, 0, 0}};
        nfds_t count = 2;
        if (m_pty) {
            short events = wake.writable ? POLLOUT : 0;
            if (!m_inPacer.Paced()) {
                events |= POLLIN;
            } else {
                // While bytes wait, a paced line reads again once the next one has crossed it.
                if (!m_inPacer.Busy() || m_inPacer.NextAt() <= now)
                    events |= POLLIN;
                else
                    wake.Until(m_inPacer.NextAt());
            }
            fds[2] = {m_pty->Master(), events, 0};
            count = 3;
        }
        timespec timeout{};
        // With no timer pending the null timeout sleeps until a descriptor is ready. EINTR falls
        // through harmlessly, as the revents then are still the zeros set above.
        const int ready =
            ::ppoll(fds, count, wake.at ? &(timeout = Timeout(wake.at, now)) : nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            Report(std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) TakePowerCycle();
        if (count == 3 && (fds[2].revents & POLLIN)) ReadInput(Clock::now());
        // ReadInput may just have cut the line, so m_pty is tested again. While input is still
        // reported it is read first, and the failure is handled in a later turn.
        if (count == 3 && m_pty && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) &&
            !(fds[2].revents & POLLIN)) {
            Report("the line failed; making a new one");
            Cut(Clock::now());
        }
    }
}

void SimServer::PumpOutput(Clock::time_point now, Wake& wake) {
    while (m_pty && !m_out.empty()) {
        Outgoing& head = m_out.front();
        // The head holds back everything behind it, so answers leave in the order they were
        // queued.
        if (head.releaseAt > now) {
            m_outPacer.Idle();
            wake.Until(head.releaseAt);
            return;
        }
        // Both limits apply: what the baud rate lets through now and what is left before the
        // planned cut. A frame sent in part keeps its place through head.sent.
        const size_t allowed =
            UnplugLimit(m_outPacer.Allowance(now, head.frame.size() - head.sent));
        if (allowed == 0) {
            wake.Until(m_outPacer.NextAt());
            return;
        }
        const ssize_t written = ::write(m_pty->Master(), head.frame.data() + head.sent, allowed);
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR)
                wake.writable = true;
            else
                Cut(now);
            return;
        }
        const auto n = static_cast<size_t>(written);
        m_outPacer.Consume(n);
        head.sent += n;
        // The frame is popped before the bytes are counted, because counting may cut the line and
        // clear the whole queue.
        if (head.sent == head.frame.size()) m_out.pop_front();
        CountLineBytes(n, now);
        if (n < allowed) {
            wake.writable = true;  // the line's buffer is full
            return;
        }
    }
    m_outPacer.Idle();
}

void SimServer::ReadInput(Clock::time_point now) {
    uint8_t buffer[kReadChunk];
    size_t wanted = sizeof buffer;
    size_t available = 0;
    if (m_inPacer.Paced()) {
        // A paced line asks how much is waiting before it reads, so the pacer can be told when the
        // last waiting byte has been taken.
        int queued = 0;
        if (::ioctl(m_pty->Master(), FIONREAD, &queued) != 0 || queued <= 0) {
            m_inPacer.Idle();
            return;
        }
        available = std::min(static_cast<size_t>(queued), sizeof buffer);
        wanted = m_inPacer.Allowance(now, available);
    }
    wanted = UnplugLimit(wanted);
    if (wanted == 0) return;
    const ssize_t got = ::read(m_pty->Master(), buffer, wanted);
    if (got <= 0) {
        if (got < 0 && errno != EAGAIN && errno != EINTR) Cut(now);
        return;
    }
    const auto n = static_cast<size_t>(got);
    m_inPacer.Consume(n);
    // Unpaced reads leave `available` at 0, which n cannot equal here, so this concerns paced
    // lines only.
    if (n == available) m_inPacer.Idle();
    m_reader.Take({buffer, n}, [&](std::span<const uint8_t> packet) { Process(packet, now); });
    // Counted after the packets are processed: if these bytes reach the cut, the answers they
    // caused are cleared with the queue.
    CountLineBytes(n, now);
}

void SimServer::Process(std::span<const uint8_t> request, Clock::time_point now) {
    // Requests that arrive while the terminal restarts vanish without an answer, and they don't
    // reach the fault plan's checks.
    if (now < m_quietUntil || m_faults.DropRequest(request)) return;
    const auto releaseAt = now + std::chrono::milliseconds(m_options.latencyMs);
    const bool bootLoader = m_terminal.Mode() != TerminalMode::kApplication;
    if (auto fault = m_faults.Intercept(request, bootLoader)) {
        for (uint32_t i = 0; i < m_options.faults.burst; ++i)
            Queue(m_terminal.Unsolicited(), releaseAt);
        Queue(*fault, releaseAt);
        return;
    }
    switch (m_faults.TakeFate()) {
        case FaultPlan::PacketFate::kTaken:
            break;
        case FaultPlan::PacketFate::kPowerFails:
            // The packet dies with the power: nothing is answered, nothing of it is kept.
            m_out.clear();
            m_terminal.PowerCycle();
            m_quietUntil = now + std::chrono::milliseconds(m_options.faults.powerCycleQuietMs);
            if (m_terminal.TakeStateChanged()) SaveState();
            return;
        // A held packet gets no answer and does not reach the terminal. Once ReleaseHold has been
        // called the case falls out of the switch and the packet is handled normally.
        case FaultPlan::PacketFate::kHeld: {
            std::lock_guard lock(m_holdMutex);
            if (m_holdReleased) break;
            m_holding = true;
            m_holdChanged.notify_all();
            return;
        }
    }
    const auto answers = m_terminal.Handle(request);
    // The terminal has already acted on the request, so losing the answer leaves its effects in
    // place, as a loss on the way back would.
    if (!m_faults.LoseAnswer(request))
        for (const auto& packet : answers) Queue(packet, releaseAt);
    if (m_terminal.TakeRestarted()) {
        const uint32_t quietMs = m_terminal.TakeSettlingRestart()
                                     ? m_options.settlingRestartMs.value_or(m_options.restartMs)
                                     : m_options.restartMs;
        // The quiet time starts when the answer is released, not when the request came. With 20 ms
        // latency and a 500 ms restart, requests are lost until 520 ms after the read.
        m_quietUntil = releaseAt + std::chrono::milliseconds(quietMs);
    }
    if (m_terminal.TakeStateChanged()) SaveState();
}

void SimServer::Queue(std::span<const uint8_t> packet, Clock::time_point releaseAt) {
    uint16_t check = FrameCheck(packet);
    // One flipped bit makes the check disagree with the packet, for example 0x1234 becomes 0x1334;
    // the frame is otherwise well formed.
    if (m_faults.CorruptFrame()) check ^= 0x0100;
    auto frame = EncodeFrame(packet, check);
    m_out.push_back({releaseAt, std::move(frame), 0});
}

void SimServer::SaveState() {
    if (m_options.statePath.empty()) return;
    try {
        m_terminal.State().Save(m_options.statePath);
    } catch (const std::exception& e) {
        // A failed save is reported and serving goes on with the state in memory.
        Report(e.what());
    }
}

// Cuts at an exact byte: with unplugAfter 100 and 90 bytes crossed, a wish for 32 gives 10. While
// armed m_lineBytes stays below the limit, so the subtraction cannot wrap.
size_t SimServer::UnplugLimit(size_t wanted) const {
    if (!m_unplugArmed) return wanted;
    return static_cast<size_t>(
        std::min<uint64_t>(wanted, m_options.faults.unplugAfter - m_lineBytes));
}

// Bytes of both directions add to the same total.
void SimServer::CountLineBytes(size_t count, Clock::time_point now) {
    if (!m_unplugArmed) return;
    m_lineBytes += count;
    if (m_lineBytes >= m_options.faults.unplugAfter) {
        m_unplugArmed = false;  // one cut per run
        Cut(now);
    }
}

// Pulls the plug: destroying the pty removes the link and closes both ends, and the terminal loses
// power with it. Without the replug option m_replugAt stays empty and Run waits for its event
// descriptors only.
void SimServer::Cut(Clock::time_point now) {
    m_pty.reset();
    m_out.clear();
    m_reader.Reset();
    m_inPacer.Idle();
    m_outPacer.Idle();
    m_terminal.PowerCycle();
    if (m_options.onLine) m_options.onLine(LineEvent::kCut, m_linkPath);
    m_replugAt.reset();
    if (m_options.faults.replug)
        m_replugAt = now + std::chrono::milliseconds(m_options.faults.replugDelayMs);
}

void SimServer::Plug(Clock::time_point now) {
    try {
        m_pty = std::make_unique<PseudoTerminal>(m_linkPath);
        m_replugAt.reset();
        if (m_options.onLine) m_options.onLine(LineEvent::kUp, m_linkPath);
    } catch (const std::exception& e) {
        Report(e.what());
        // A line that cannot be made is tried again after another full delay, so a lasting error
        // does not spin the loop.
        m_replugAt = now + std::chrono::milliseconds(m_options.faults.replugDelayMs);
    }
}

}  // namespace pst::sim
