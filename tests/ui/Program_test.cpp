/*
 * Runs the built mv215pst program as child processes and judges it by exit status, output, its
 * socket and the files in its home folder. Before each test a fresh temporary folder is made with
 * a runtime folder, and a home path is named inside it. Start launches a copy on these and keeps
 * it in a shared list, the socket file tells when that copy is up, and Stop ends it with SIGTERM.
 * After each test whatever still runs is stopped before the folder goes.
 */
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "logging/TextTable.h"
#include "ui/SingleInstance.h"

namespace pst {
namespace {

// Upper limit for each wait. The waits return as soon as their condition holds, so only a failing
// run takes this long.
constexpr int kStartMs = 20000;

// A file that cannot be opened reads as empty text, so a caller that needs the file to exist must
// check for a non-empty result.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The operation logs of a home folder, as one text.
QString OperationLogs(const QString& home) {
    QString text;
    const QDir logs(QDir(home).filePath(QStringLiteral("log")));
    // A log folder that does not exist yet lists no names and gives empty text, which lets a test
    // poll this function while the program is still starting.
    for (const QString& name : logs.entryList({QStringLiteral("Opr*.log")}, QDir::Files))
        text += ReadAll(logs.filePath(name));
    return text;
}

QString Text(int64_t number) { return QString::fromStdString(TextTable::Instance().Text(number)); }

}  // namespace

// The program itself, started as a user starts it.
class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The tests take the expected log wording from the same table by number, so the table must
        // be loaded before the first call of Text.
        TextTable::Instance().SetFiles(PST_SOURCE_DIR "/res/ResoueID.dat",
                                       PST_SOURCE_DIR "/res/Resouce.dat");
    }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        m_runtime = m_dir->filePath(QStringLiteral("run"));
        QDir().mkpath(m_runtime);
        // XDG_RUNTIME_DIR is meant to be accessible to its owner alone, while mkpath leaves the
        // mode to the umask.
        QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Only the path is set here; the folder does not exist when the program is started with
        // it.
        m_home = m_dir->filePath(QStringLiteral("home"));
    }
    void cleanup() {
        // Qt Test also calls cleanup after a failed check, so a copy left running by an early
        // return ends here, before its folders are deleted.
        for (auto& process : m_processes) Stop(*process);
        m_processes.clear();
        m_dir.reset();
    }

    void SecondStartBringsTheFirstForwardAndLeaves() {
        QProcess& first = Start({});
        // A started process is not yet a listening one. Without this wait the second start could
        // come too early to find the first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SocketOf(m_home)), kStartMs);
        QProcess& second = Start({});
        QVERIFY(second.waitForFinished(kStartMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardOutput())
                    .contains(QStringLiteral("already running for the home folder")));
        QCOMPARE(first.state(), QProcess::Running);
        // SIGTERM ends the tool in order: the exit is logged.
        QVERIFY(Stop(first));
        // Stop has already proved a normal exit; the code is checked apart because a normal exit
        // can still report failure.
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(OperationLogs(m_home).contains(Text(10001)));
    }

    // A bench with two terminals: two copies with two home folders run side by side.
    void TwoHomeFoldersRunTwoCopies() {
        QProcess& first = Start({});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SocketOf(m_home)), kStartMs);
        const QString otherHome = m_dir->filePath(QStringLiteral("other-home"));
        // Both copies share one runtime folder, so only the home folder, from which SocketOf
        // derives the name, keeps their sockets apart.
        QProcess& second = Start({}, PST_BIN_DIR "/mv215pst", otherHome);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(SocketOf(otherHome)), kStartMs);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        QVERIFY(Stop(second));
        QVERIFY(Stop(first));
    }

    void SimulateRunsAgainstTheVirtualTerminal() {
#ifdef PST_THREAD_SANITIZER
        QSKIP(
            "QProcess starts the virtual terminal with vfork, which the thread sanitizer "
            "cannot follow: it loses the tool's lock state and reports races that are none");
#endif
        QProcess& tool = Start({QStringLiteral("--simulate")});
        QTRY_VERIFY_WITH_TIMEOUT(OperationLogs(m_home).contains(Text(10003)), kStartMs);
        // Snapshot taken while the tool runs against the virtual terminal, to be compared with the
        // file after the exit.
        const QString config = ReadAll(QDir(m_home).filePath(QStringLiteral("ToolCfg.ini")));
        QVERIFY(!config.isEmpty());
        QVERIFY(QDir(m_runtime).entryList({QStringLiteral("mv215pst-sim-*")}, QDir::Dirs).size() ==
                1);
        QVERIFY(Stop(tool));
        QCOMPARE(tool.exitCode(), 0);
        // The virtual terminal went with the tool, and its port never reached ToolCfg.ini.
        QVERIFY(
            QDir(m_runtime).entryList({QStringLiteral("mv215pst-sim-*")}, QDir::Dirs).isEmpty());
        QCOMPARE(ReadAll(QDir(m_home).filePath(QStringLiteral("ToolCfg.ini"))), config);
    }

    void SimulateWithoutTheVirtualTerminalFails() {
        // A copy of the program alone in a folder has no mv215pst-sim beside it.
        const QString lonely = m_dir->filePath(QStringLiteral("lonely"));
        QDir().mkpath(lonely);
        const QString program = QDir(lonely).filePath(QStringLiteral("mv215pst"));
        // QFile::copy carries the permissions over, so the copy can be executed.
        QVERIFY(QFile::copy(PST_BIN_DIR "/mv215pst", program));
        QProcess& tool = Start({QStringLiteral("--simulate")}, program);
        QVERIFY(tool.waitForFinished(kStartMs));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(
            QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("--simulate")));
    }

    // Without a display, or with an option it does not know, the program says so in words and
    // ends with its own exit status instead of Qt's abort.
    void StartsThatCannotOpenTheWindowSaySo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        // The column said is searched for in the error output. An empty text is found in anything,
        // so the help row rests on its exit code and the check of standard output.
        QTest::newRow("no display") << QStringList() << false << 1 << "no display";
        QTest::newRow("bad option")
            << QStringList{QStringLiteral("--bogus")} << true << 2 << "Usage:";
        QTest::newRow("bad option, no display")
            << QStringList{QStringLiteral("--bogus")} << false << 2 << "bogus";
        QTest::newRow("help without display")
            << QStringList{QStringLiteral("--help")} << false << 0 << "";
    }
    void StartsThatCannotOpenTheWindowSaySo() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Each of these, inherited from the test run, could give Qt a platform to open the window
        // on, and the rows without a display would then test nothing.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        // Start is not used because it sets the offscreen platform in every case. This process is
        // local, and its destructor kills it if a check returns early.
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(PST_BIN_DIR "/mv215pst"),
                   QStringList{QStringLiteral("--home"), m_home} + arguments);
        QVERIFY(tool.waitForFinished(kStartMs));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exitCode);
        const QString error = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(error.contains(said), qPrintable(error));
        // The word belongs to the message Qt prints when no platform plugin can be loaded.
        QVERIFY(!error.contains(QStringLiteral("Reinstalling")));
        // The missing display must be told in exactly one line.
        if (exitCode == 1) QCOMPARE(error.count(QLatin1Char('\n')), 1);
        if (exitCode == 0)
            QVERIFY(
                QString::fromUtf8(tool.readAllStandardOutput()).contains(QStringLiteral("--home")));
    }

private:
    QString SocketOf(const QString& home) const {
        return QDir(m_runtime).filePath(SingleInstance::NameFor(home));
    }
    // An empty home stands for m_home. The returned reference stays valid when the list grows,
    // because the vector moves the pointers and not the processes; it ends with cleanup.
    QProcess& Start(const QStringList& arguments, const QString& program = PST_BIN_DIR "/mv215pst",
                    const QString& home = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(environment);
        process->start(
            program,
            QStringList{QStringLiteral("--home"), home.isEmpty() ? m_home : home} + arguments);
        process->waitForStarted(kStartMs);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }
    // Ends a running tool with SIGTERM; true when it ended by itself in time.
    bool Stop(QProcess& process) {
        // Needed before the kill as well: a process that is not running has the id 0, and kill
        // with 0 would signal the whole process group of the test.
        if (process.state() == QProcess::NotRunning) return true;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // Qt reports a process that dies of the signal itself as CrashExit, so true means the
        // program handled SIGTERM and left on its own.
        if (process.waitForFinished(kStartMs)) return process.exitStatus() == QProcess::NormalExit;
        // Last resort, so that no copy outlives the test; the result is still false.
        process.kill();
        process.waitForFinished(kStartMs);
        return false;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_runtime;
    QString m_home;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

}  // namespace pst

QTEST_MAIN(pst::ProgramTest)
#include "Program_test.moc"
