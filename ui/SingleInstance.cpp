#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

namespace pst {
namespace {

constexpr int kConnectMs = 2000;
constexpr QByteArrayView kShowRequest = "show\n";

}  // namespace

QString SingleInstance::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::SingleInstance(QString folder, const QString& home, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_name(NameFor(home)) {}

QString SingleInstance::NameFor(const QString& home) {
    if (home.isEmpty()) return QString::fromLatin1(kName);
    // A home that does not exist yet is named as it will be once made.
    const QFileInfo info(home);
    const QString canonical = info.canonicalFilePath();
    const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    // A short key: socket paths are limited to about a hundred bytes.
    const QByteArray key =
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromLatin1(kName) + QLatin1Char(' ') + QString::fromLatin1(key);
}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

QString SingleInstance::SocketPath() const { return QDir(m_folder).filePath(m_name); }

bool SingleInstance::Claim() {
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")));
    // A lock left by a process that died is taken over.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        m_reachedRunning = AskRunningInstance();
        return false;
    }
    Serve();
    return true;
}

void SingleInstance::Serve() {
    // Only the holder of the lock gets here, so a socket file left behind is stale.
    QLocalServer::removeServer(SocketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kShowRequest.toByteArray())) emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
    m_server->listen(SocketPath());
}

bool SingleInstance::AskRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(kConnectMs)) return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(kConnectMs)) return false;
    // The running tool hangs up once it has read the request.
    socket.waitForDisconnected(kConnectMs);
    return true;
}

}  // namespace pst
