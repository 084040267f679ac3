#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "CoreCode/MainControl.h"
#include "logging/Logger.h"
#include "logging/TextTable.h"
#include "logging/ToolEnvironment.h"
#include "support/FastTiming.h"
#include "ui/GuiDispatcher.h"

namespace pst::test {

// A fresh home folder filled from the shipped defaults beside the test program.
class TestHome {
public:
    TestHome() { QDir().mkpath(Path()); }

    QString Path() const { return m_dir.filePath(QStringLiteral("home")); }
    std::string PathText() const { return Path().toStdString(); }
    QString File(const QString& name) const { return QDir(Path()).filePath(name); }
    QString Folder(const QString& name) const {
        QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    void WriteConfig(const QByteArray& text) const {
        QFile file(File(QStringLiteral("ToolCfg.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Today's operation log, line by line, without the time stamps.
    QStringList OperationLog() const {
        QStringList lines;
        const QDir logs(File(QStringLiteral("log")));
        for (const QString& name : logs.entryList({QStringLiteral("Opr*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QByteArray text = line.trimmed();
                // "[HH:MM:SS] " precedes every entry.
                if (text.size() > 11) lines << QString::fromUtf8(text.mid(11));
            }
        }
        return lines;
    }

private:
    QTemporaryDir m_dir;
};

// The logger and the text table set up on a home folder for the life of a test.
class TestEnvironment {
public:
    explicit TestEnvironment(const TestHome& home) { StartToolEnvironment(home.PathText()); }
    ~TestEnvironment() { StopToolEnvironment(); }
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;
};

// A thread that sends to the GUI thread. It is joined at the end of the test even when a check
// failed: closing the dispatcher first ends any wait it is stuck in.
class SenderThread {
public:
    template <typename F>
    SenderThread(GuiDispatcher& dispatcher, F body)
        : m_dispatcher(dispatcher), m_thread([this, body] {
              body();
              m_done.set_value();
          }) {}
    ~SenderThread() {
        m_dispatcher.Close();
        m_thread.join();
    }
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    // True when the body has ended within the time (the GUI thread serves nothing meanwhile).
    bool Finished(std::chrono::milliseconds timeout) {
        return m_doneFuture.wait_for(timeout) == std::future_status::ready;
    }

private:
    GuiDispatcher& m_dispatcher;
    std::promise<void> m_done;
    std::future<void> m_doneFuture = m_done.get_future();
    std::thread m_thread;
};

inline QString TextOf(int64_t number) {
    return QString::fromStdString(TextTable::Instance().Text(number));
}

}  // namespace pst::test
