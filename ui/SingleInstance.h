#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace pst {

// One running tool per user: the first start holds a lock file and listens on a local socket
// named "MV215 PST" in the user's runtime folder; a later start asks it to come forward and
// leaves. Both live in that folder, which only the user can enter.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kName = "MV215 PST";

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's private fallback).
    static QString DefaultFolder();

    explicit SingleInstance(QString folder = DefaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first instance, which then serves the later ones. False after a
    // running instance was asked to come forward (or could not be reached).
    bool Claim();
    QString SocketPath() const;

signals:
    // A later start asked to see the running tool.
    void showRequested();

private:
    void Serve();
    bool AskRunningInstance() const;

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

}  // namespace pst
