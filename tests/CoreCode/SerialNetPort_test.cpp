/*
 * Runs SerialNetPort against a pseudo-terminal: the port opens the slave by its path while the
 * test acts as the device on the master. Read blocks until input, an abort or a lost line, so the
 * fixture starts it on another thread and collects it under a deadline. An Abort also leaves a
 * cancel behind for the next read that finds too little. Further suites cover the masking of
 * secret bytes in the trace log, the code each failed open gives, and the mapping from COM numbers
 * to device paths.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CoreCode/ErrorText.h"
#include "CoreCode/HOST_NetPort.h"
#include "CoreCode/platform/UniqueFd.h"
#include "logging/Logger.h"
#include "support/Unprivileged.h"

namespace pst {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr auto kDeadline = 5s;

// The count includes the "." and ".." entries and the descriptor opendir itself holds, so only the
// difference between two calls means anything.
int OpenDescriptorCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

// A fresh folder of its own, removed with the object; test processes may run side by side.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::path(::testing::TempDir()) / "serial_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, hence the writable data(). On failure the path
        // stays empty, which users of the class must check before building paths on it.
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchDir() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    // Two objects with one path would have the first to die remove the folder under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

Bytes EveryByteValue() {
    Bytes all(256);
    std::iota(all.begin(), all.end(), uint8_t{0});
    return all;
}

// A pseudo-terminal: the port opens the slave by its path, the test plays the far side on the
// master. The fixture keeps its own slave descriptor so the tty lives across the port's opens.
class PtyPair {
public:
    PtyPair() {
        int master = -1;
        int slave = -1;
        // A constructor cannot use ASSERT, so a failure leaves the members empty and Ok() reports
        // it.
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        // Ownership is taken before the name is looked up, so both descriptors are closed even if
        // that lookup fails.
        m_master.Reset(master);
        m_slave.Reset(slave);
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) == 0) m_slavePath = name;
    }

    bool Ok() const { return m_master.Valid() && !m_slavePath.empty(); }
    const std::string& SlavePath() const { return m_slavePath; }
    // Hangs up the line: the slave side sees its peer gone, although the fixture's own slave
    // descriptor is still open.
    void CloseMaster() { m_master.Reset(); }

    bool WriteMaster(const Bytes& data) const {
        size_t done = 0;
        while (done < data.size()) {
            // A write may take only part of the data, so the loop carries on from `done`.
            const ssize_t n = ::write(m_master.Get(), data.data() + done, data.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads from the master until `count` bytes came or nothing arrives for the deadline.
    Bytes ReadMaster(size_t count) const {
        Bytes got;
        uint8_t chunk[4096];
        while (got.size() < count) {
            pollfd p{m_master.Get(), POLLIN, 0};
            if (::poll(&p, 1, std::chrono::milliseconds(kDeadline).count()) <= 0) break;
            // Capped at what is still wanted, so later bytes stay in the master for the next call.
            const ssize_t n =
                ::read(m_master.Get(), chunk, std::min(sizeof chunk, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

    // Waits until the slave side has input queued, so the next Read finds it there.
    bool WaitQueued() const {
        // Polling takes nothing out, and this descriptor shares its input queue with the port's.
        // Open the port first: a new pty is in line mode, where bytes without a newline do not
        // count as readable, and the raw mode the port sets applies to the tty as a whole.
        pollfd p{m_slave.Get(), POLLIN, 0};
        return ::poll(&p, 1, std::chrono::milliseconds(kDeadline).count()) == 1;
    }

private:
    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
};

struct ReadOutcome {
    // Read reports 0 or 1, so a -1 left in either field shows that it was never set.
    int result = -1;
    int countRead = -1;
    Bytes bytes;
};

class SerialNetPortTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the cases need not check the
    // pty again.
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    void OpenOnPty(uint32_t baudRate = 115200) {
        port.SetDevice(pty.SlavePath(), baudRate);
        // A failure here ends only this helper; the calling test goes on with a port that is not
        // open.
        ASSERT_EQ(port.Open(), 1) << "last error " << port.GetLastError();
    }

    // Starts Read on a thread of its own; without launch::async it might not run until get(). The
    // task uses the fixture, and the future's destructor blocks until the task ends, so hand each
    // result to Finish, which can abort a stuck read.
    std::future<ReadOutcome> StartRead(int count) {
        return std::async(std::launch::async, [this, count] {
            ReadOutcome out;
            out.bytes.assign(static_cast<size_t>(count), 0);
            out.result = port.Read(out.bytes.data(), count, &out.countRead);
            // A failed read may leave the count at -1, which would turn into a huge size without
            // the max.
            out.bytes.resize(static_cast<size_t>(std::max(out.countRead, 0)));
            return out;
        });
    }

    // A read that misses the deadline fails the test and is aborted rather than left hanging.
    ReadOutcome Finish(std::future<ReadOutcome>& pending) {
        if (pending.wait_for(kDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "Read did not return";
            port.Abort();
        }
        return pending.get();
    }

    ReadOutcome ReadNow(int count) {
        auto pending = StartRead(count);
        return Finish(pending);
    }

    // Reads until `count` bytes came or a read brought none.
    Bytes ReadAll(size_t count) {
        Bytes got;
        while (got.size() < count) {
            // Read returns whatever is queued, so each round asks only for the bytes still
            // missing.
            const ReadOutcome out = ReadNow(static_cast<int>(count - got.size()));
            if (out.result != 1 || out.countRead <= 0) break;
            got.insert(got.end(), out.bytes.begin(), out.bytes.end());
        }
        return got;
    }

    // Declared before the port and so destroyed after it: the port closes while its tty still has
    // a master.
    PtyPair pty;
    SerialNetPort port;
};

TEST_F(SerialNetPortTest, QueuedByteIsReadAtOnce) {
    OpenOnPty();
    ASSERT_TRUE(pty.WriteMaster({0x5A, 0x7E}));
    ASSERT_TRUE(pty.WaitQueued());
    const ReadOutcome first = ReadNow(1);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.bytes, Bytes{0x5A});
    EXPECT_EQ(ReadNow(1).bytes, Bytes{0x7E});
}

TEST_F(SerialNetPortTest, ReadTakesWhatIsQueuedUpToItsCapacity) {
    OpenOnPty();
    ASSERT_TRUE(pty.WriteMaster({1, 2, 3}));
    ASSERT_TRUE(pty.WaitQueued());
    const ReadOutcome first = ReadNow(2);
    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(first.countRead, 2);
    EXPECT_EQ(first.bytes, (Bytes{1, 2}));
    // The count is a capacity, not a demand: asking for 8 with one byte left returns that byte
    // without waiting for more.
    const ReadOutcome rest = ReadNow(8);
    EXPECT_EQ(rest.countRead, 1);
    EXPECT_EQ(rest.bytes, Bytes{3});
}

TEST_F(SerialNetPortTest, ReadWaitsForInput) {
    OpenOnPty();
    auto pending = StartRead(8);
    // Still pending after 50 ms means that Read is waiting; an early return with a count of 0
    // would make the future ready.
    EXPECT_EQ(pending.wait_for(50ms), std::future_status::timeout) << "returned with nothing";
    ASSERT_TRUE(pty.WriteMaster({4}));
    const ReadOutcome out = Finish(pending);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.bytes, Bytes{4});
}

TEST_F(SerialNetPortTest, AbortEndsAWaitingReadAndThePortReadsOnAfterIt) {
    OpenOnPty();
    auto pending = StartRead(1);
    // The reader thread may not have reached Read yet. The outcome is the same either way, because
    // an Abort without a reader stays pending for the next one.
    EXPECT_EQ(port.Abort(), 1);
    const ReadOutcome aborted = Finish(pending);
    // An aborted read counts as a success with no bytes, which sets it apart from a lost line,
    // where the result is 0.
    EXPECT_EQ(aborted.result, 1);
    EXPECT_EQ(aborted.countRead, 0);

    ASSERT_TRUE(pty.WriteMaster({0x42}));
    EXPECT_EQ(ReadNow(1).bytes, Bytes{0x42});
}

TEST_F(SerialNetPortTest, AbortWithoutAReaderCancelsTheNextShortRead) {
    OpenOnPty();
    EXPECT_EQ(port.Abort(), 1);
    // Bytes that are there satisfy a read even with the cancel pending...
    ASSERT_TRUE(pty.WriteMaster({0x33}));
    ASSERT_TRUE(pty.WaitQueued());
    EXPECT_EQ(ReadNow(1).bytes, Bytes{0x33});
    // ...and the first read that finds too few ends at once with nothing.
    const ReadOutcome cancelled = ReadNow(1);
    EXPECT_EQ(cancelled.result, 1);
    EXPECT_EQ(cancelled.countRead, 0);
    // The cancel was used up: the next read waits for data again.
    auto pending = StartRead(1);
    ASSERT_TRUE(pty.WriteMaster({0x44}));
    EXPECT_EQ(Finish(pending).bytes, Bytes{0x44});
}

// Four byte times at the port's rate: 4.2 ms at 9600 bit/s, 0.8 s at 50.
TEST_F(SerialNetPortTest, AwaitMoreWaitsFourByteTimesOrUntilAbort) {
    OpenOnPty(9600);
    const auto start = std::chrono::steady_clock::now();
    port.AwaitMore();
    // At ten bit times a byte, 4 x 10 / 9600 s is 4166.7 us, rounded down for the bound. There is
    // no upper limit because the scheduler may stretch the wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4166us);

    port.Close();
    OpenOnPty(50);
    auto waiting = std::async(std::launch::async, [this] { port.AwaitMore(); });
    port.Abort();
    // The full wait at 50 bit/s would be 40 / 50 = 0.8 s, so being ready within 500 ms shows that
    // it was cut short. This must also hold if Abort ran before the other thread entered
    // AwaitMore.
    EXPECT_EQ(waiting.wait_for(500ms), std::future_status::ready) << "Abort did not end the wait";
    waiting.wait();
    // The cancel is the next Read's.
    EXPECT_EQ(ReadNow(1).countRead, 0);
}

TEST_F(SerialNetPortTest, AbortDropsWhatIsQueued) {
    OpenOnPty();
    ASSERT_TRUE(pty.WriteMaster({9, 9, 9}));
    ASSERT_TRUE(pty.WaitQueued());
    port.Abort();
    EXPECT_EQ(ReadNow(1).countRead, 0);  // the pending cancel, not the purged bytes
    ASSERT_TRUE(pty.WriteMaster({7}));
    EXPECT_EQ(ReadNow(1).bytes, Bytes{7});
}

TEST_F(SerialNetPortTest, WriterIsNotHeldUpByAWaitingReader) {
    OpenOnPty();
    auto pending = StartRead(1);
    const Bytes request{0x7E, 0x00, 0x78, 0xF0, 0x7E};
    // The byte that ends the read is sent only further down, so a lock held by the waiting Read
    // and needed by Write would deadlock here.
    EXPECT_EQ(port.Write(request), 1);
    EXPECT_EQ(pty.ReadMaster(request.size()), request);
    ASSERT_TRUE(pty.WriteMaster({0x61}));
    EXPECT_EQ(Finish(pending).bytes, Bytes{0x61});
}

TEST_F(SerialNetPortTest, RawModePassesEveryByteBothWays) {
    OpenOnPty();
    const Bytes all = EveryByteValue();  // includes XON, XOFF, CR, LF, ^C
    // A tty in its default mode would translate CR and LF, act on XON and XOFF, and turn ^C into a
    // signal, so equality in both directions proves that none of this processing is left on.
    EXPECT_EQ(port.Write(all), 1);
    EXPECT_EQ(pty.ReadMaster(all.size()), all);

    ASSERT_TRUE(pty.WriteMaster(all));
    EXPECT_EQ(ReadAll(all.size()), all);
}

TEST_F(SerialNetPortTest, LargeWriteArrivesWhole) {
    OpenOnPty();
    Bytes big(256 * 1024);
    // The i / 256 term shifts the pattern by one per 256-byte block: byte 0 is 0, byte 256 is 1792
    // + 1, which is 1 modulo 256. A lost or repeated block therefore shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // The pty holds far less than this, so the write has to wait for the reader to make room.
    auto far = std::async(std::launch::async, [this, n = big.size()] { return pty.ReadMaster(n); });
    EXPECT_EQ(port.Write(big), 1);
    ASSERT_EQ(far.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(far.get(), big);
}

TEST_F(SerialNetPortTest, FarSideClosingEndsAWaitingReadWithAnError) {
    OpenOnPty();
    auto pending = StartRead(1);
    // The hang-up may come before or after the reader starts waiting; both must end in result 0,
    // and so must later calls.
    pty.CloseMaster();
    EXPECT_EQ(Finish(pending).result, 0);
    EXPECT_EQ(ReadNow(1).result, 0);
    EXPECT_EQ(port.Write(Bytes{1}), 0);
}

TEST_F(SerialNetPortTest, OpenTwiceFailsWithCode3AndKeepsThePort) {
    OpenOnPty();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetLastError(), kPortAlreadyOpen);
    EXPECT_TRUE(port.IsOpen());
    // The refused Open must not have touched the descriptor in use, so the first connection still
    // carries data.
    EXPECT_EQ(port.Write(Bytes{0x10}), 1);
    EXPECT_EQ(pty.ReadMaster(1), Bytes{0x10});
}

TEST_F(SerialNetPortTest, CloseResetsBaudRateAndLastError) {
    OpenOnPty(9600);
    EXPECT_EQ(port.BaudRate(), 9600u);
    port.Open();  // leaves code 3 behind
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.IsOpen());
    // The rate given to SetDevice does not survive Close, so name it again before reopening, as
    // OpenOnPty does.
    EXPECT_EQ(port.BaudRate(), SerialNetPort::kDefaultBaudRate);
    EXPECT_EQ(port.GetLastError(), 0);
    // The device is free again for the next opener.
    SerialNetPort next;
    next.SetDevice(pty.SlavePath(), 115200);
    // A device still held by another SerialNetPort refuses with kPortHeld, so this success shows
    // that Close gave up the hold.
    EXPECT_EQ(next.Open(), 1);
}

// Sent-data tracing goes to a trace log in a folder of the test's own.
class SerialNetPortTraceTest : public SerialNetPortTest {
protected:
    void SetUp() override {
        // An override replaces the base SetUp, so the pty check has to be called explicitly.
        SerialNetPortTest::SetUp();
        ASSERT_FALSE(scratch.Path().empty());
        const fs::path config = scratch.Path() / "ToolCfg.ini";
        std::ofstream(config) << "[LOGGERS]\nLOG_DIR=" << (scratch.Path() / "log").string()
                              << "\nRACE_LOG_FILTER=1\n";
        // The logger is one shared instance for the process; TearDown releases it so that later
        // tests do not log into this folder.
        ASSERT_TRUE(Logger::Instance().Init(config.string()));
    }
    void TearDown() override { Logger::Release(); }

    std::string TraceText() const {
        // The logger is released before its files are read. Call this after the last write to be
        // traced, as later ones would not be in the text.
        Logger::Release();
        std::string text;
        for (const auto& entry : fs::directory_iterator(scratch.Path() / "log")) {
            // The log folder can hold files of other kinds, and a match in one of those would
            // prove nothing about the trace.
            if (!entry.path().filename().string().starts_with("Trace")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    // Destroyed after TearDown has released the logger, so the folder is not removed while its
    // files are in use.
    ScratchDir scratch;
};

TEST_F(SerialNetPortTraceTest, WritesAreTracedInOrderWithSecretsMasked) {
    EXPECT_EQ(port.Write(Bytes{0xEE}), 0);  // not open: nothing sent, nothing traced
    OpenOnPty();
    // This range covers the two middle bytes, 5C and 6D, so the frame is traced as 4B-**-**-7E.
    const SecretRange spc{1, 2};
    EXPECT_EQ(port.Write(Bytes{0x4B, 0x5C, 0x6D, 0x7E}, SecretRanges(&spc, 1)), 1);
    EXPECT_EQ(port.Write(Bytes{0x0F, 0x1E}), 1);
    // Masking must touch the trace only; the line still gets the real bytes.
    EXPECT_EQ(pty.ReadMaster(6), (Bytes{0x4B, 0x5C, 0x6D, 0x7E, 0x0F, 0x1E}));

    const std::string trace = TraceText();
    const size_t first = trace.find("4B-**-**-7E");
    const size_t second = trace.find("0F-1E");
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_NE(second, std::string::npos) << trace;
    EXPECT_LT(first, second) << trace;
    EXPECT_EQ(trace.find("5C"), std::string::npos) << trace;
    // EE was offered to the closed port, so finding it here would mean that a write was traced
    // without being sent.
    EXPECT_EQ(trace.find("EE"), std::string::npos) << trace;
}

// Close and Abort report success as there is nothing to do, while Write and Read report 0; neither
// group leaves an error code behind.
TEST(SerialNetPortClosedTest, EveryOperationOnAClosedPortIsHarmless) {
    SerialNetPort port;
    EXPECT_EQ(port.Close(), 1);
    EXPECT_EQ(port.Abort(), 1);
    EXPECT_EQ(port.Write(Bytes{1}), 0);
    uint8_t byte = 0;
    int countRead = -1;
    EXPECT_EQ(port.Read(&byte, 1, &countRead), 0);
    EXPECT_EQ(port.BaudRate(), SerialNetPort::kDefaultBaudRate);
    EXPECT_EQ(port.GetLastError(), 0);
}

struct OpenFailure {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    int code;
    uint32_t baudRate;
    // The path to open; may set up what makes the open fail.
    std::function<std::string(const PtyPair&, SerialNetPort& holder, const fs::path& scratch)>
        device;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// raw bytes of the struct.
void PrintTo(const OpenFailure& failure, std::ostream* os) { *os << failure.name; }

class SerialNetPortOpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(SerialNetPortOpenFailureTest, FailsWithItsCodeAndLeavesNothingOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialNetPort holder;
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    // Runs before the descriptors are counted, so one that `holder` opens here is already in
    // `before`, and any difference comes from the failing Open.
    const std::string device = GetParam().device(pty, holder, scratch.Path());

    SerialNetPort port;
    port.SetDevice(device, GetParam().baudRate);
    const int before = OpenDescriptorCount();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.GetLastError(), GetParam().code);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Each entry changes one condition. The last uses a working pty with a rate of 12345, so the open
// gets as far as setting up the line and fails there.
const OpenFailure kOpenFailures[] = {
    {"Missing", kPortMissing, 115200,
     [](const PtyPair&, SerialNetPort&, const fs::path& dir) { return (dir / "ttyS99").string(); }},
    {"Folder", kPortNotTerminal, 115200,
     [](const PtyPair&, SerialNetPort&, const fs::path& dir) { return dir.string(); }},
    {"RegularFile", kPortNotTerminal, 115200,
     [](const PtyPair&, SerialNetPort&, const fs::path& dir) {
         const fs::path file = dir / "not-a-tty";
         std::ofstream(file) << "x";
         return file.string();
     }},
    {"DevNull", kPortNotTerminal, 115200,
     [](const PtyPair&, SerialNetPort&, const fs::path&) { return std::string("/dev/null"); }},
    {"HeldByAnotherPort", kPortHeld, 115200,
     [](const PtyPair& pty, SerialNetPort& holder, const fs::path&) {
         // The holder belongs to the test body; a port local to this lambda would let go of the
         // device before the port under test tries it.
         holder.SetDevice(pty.SlavePath(), 115200);
         EXPECT_EQ(holder.Open(), 1);
         return pty.SlavePath();
     }},
    {"UnsupportedBaudRate", kPortSetStateFailed, 12345,
     [](const PtyPair& pty, SerialNetPort&, const fs::path&) { return pty.SlavePath(); }},
};

// Names each case by its entry instead of by its index in the array.
INSTANTIATE_TEST_SUITE_P(Devices, SerialNetPortOpenFailureTest, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A line this user may not open says so, and names the group that may.
TEST(SerialNetPortPermissionTest, AUserWhoMayNotOpenTheLineIsToldSo) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Mode 0600 leaves the line to its owner alone, so opening it as a different, unprivileged
    // user must be refused.
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0600), 0);
    // The conditions are folded into one bool because that is all the call hands back; an empty
    // result means there was no user to run as, which skips the test.
    const auto refused = test::RunUnprivileged([&] {
        SerialNetPort port;
        port.SetDevice(pty.SlavePath(), 115200);
        return port.Open() == 0 && port.GetLastError() == kPortNoPermission &&
               PortOpenAdvice(kPortNoPermission, pty.SlavePath())
                       .find("ask to be added to the group") != std::string::npos;
    });
    if (!refused) GTEST_SKIP() << "no unprivileged user to open the line as";
    EXPECT_TRUE(*refused);
}

// Keeps PST_DEV_ROOT pointed at a folder for the life of the object.
class DevRootScope {
public:
    explicit DevRootScope(const std::string& root) {
        // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
        if (const char* old = ::getenv("PST_DEV_ROOT")) m_old = old;
        ::setenv("PST_DEV_ROOT", root.c_str(), 1);
    }
    ~DevRootScope() {
        // An unset variable and an empty one are different states, so the optional records which
        // of them to restore.
        if (m_old)
            ::setenv("PST_DEV_ROOT", m_old->c_str(), 1);
        else
            ::unsetenv("PST_DEV_ROOT");
    }
    DevRootScope(const DevRootScope&) = delete;
    DevRootScope& operator=(const DevRootScope&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST_F(SerialNetPortTest, ComNumberNamesTheDeviceBelowTheDevRoot) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const fs::path& root = scratch.Path();
    // COM numbers start at 1 and device names at 0, so port 5 is ttyS4; the link leads that name
    // to the pty.
    fs::create_symlink(pty.SlavePath(), root / "ttyS4");
    // Created after the scratch folder, so the variable is restored before the folder it names is
    // removed.
    DevRootScope scope(root.string());

    EXPECT_EQ(port.SetPort(5, 57600), 1);
    EXPECT_EQ(port.DeviceName(), (root / "ttyS4").string());
    EXPECT_EQ(port.BaudRate(), 57600u);
    EXPECT_EQ(port.Open(), 1);
    EXPECT_EQ(port.Write(Bytes{0x55}), 1);
    EXPECT_EQ(pty.ReadMaster(1), Bytes{0x55});

    SerialNetPort absent;
    // Port 3 maps to ttyS2, which does not exist below this root, so Open reports the device as
    // missing.
    absent.SetPort(3, 115200);
    EXPECT_EQ(absent.DeviceName(), (root / "ttyS2").string());
    EXPECT_EQ(absent.Open(), 0);
    EXPECT_EQ(absent.GetLastError(), kPortMissing);
}

}  // namespace
}  // namespace pst
