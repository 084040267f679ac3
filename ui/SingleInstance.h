#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace pst {

// One running tool per home folder, so that a bench with two terminals runs two tools with two
// homes: the first start for a home holds a lock file and listens on a local socket named
// "MV215 PST" and the home's key in the user's runtime folder; a later start for the same home
// asks it to come forward and leaves. Both live in that folder, which only the user can enter.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kName = "MV215 PST";

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's private fallback).
    static QString DefaultFolder();

    // `home` is the tool's home folder; every spelling of one folder gives one instance.
    explicit SingleInstance(QString folder = DefaultFolder(), const QString& home = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first instance, which then serves the later ones. False after a
    // running instance was asked to come forward (or could not be reached).
    bool Claim();
    // After a refused Claim: whether the running instance took the request.
    bool ReachedRunning() const { return m_reachedRunning; }
    QString SocketPath() const;
    // The socket's name for a home folder: "MV215 PST" and a key of the folder's path.
    static QString NameFor(const QString& home);

signals:
    // A later start asked to see the running tool.
    void showRequested();

private:
    void Serve();
    bool AskRunningInstance() const;

    QString m_folder;
    QString m_name;
    bool m_reachedRunning = false;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace pst
