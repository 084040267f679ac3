#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace pst {

// The virtual terminal for --simulate: `mv215pst-sim` from beside the executable, serving a
// pseudo-terminal in a private folder that goes with it. Stopped when the object goes.
class SimulatorProcess {
public:
    static constexpr const char* kProgramName = "mv215pst-sim";
    static constexpr int kReadyTimeoutMs = 10000;
    // What the virtual terminal runs after a download: the versions of the images the manual
    // makes for it, so that a download ends as on a real terminal, with its version check.
    static constexpr const char* kNextAppVersion = "MV215_APP_V2.00";
    static constexpr const char* kNextOtherVersion = "MV215_OTHER_V2.00";
    static constexpr int kStopTimeoutMs = 3000;

    SimulatorProcess() = default;
    ~SimulatorProcess() { Stop(); }
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts the program and waits for its "ready PATH" line; false with Error() set when it
    // cannot be started or does not get ready in time.
    bool Start(const QString& program, const QString& parentFolder);
    void Stop();

    // The device path the link is pointed at.
    const QString& LinkPath() const { return m_linkPath; }
    const QString& Error() const { return m_error; }

private:
    bool Fail(QString error);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_linkPath;
    QString m_error;
};

}  // namespace pst
