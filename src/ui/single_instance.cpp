#include "ui/single_instance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace kivo {

namespace {

constexpr char RaiseRequest[] = "raise\n";

QString LockPath(const QString& name) { return QDir(QDir::tempPath()).filePath(name + QLatin1String(".lock")); }

}  // namespace

QString TInstanceGuard::GuardName(const QString& programPath) {
    const QString path = QFileInfo(programPath).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    // One instance a user: another user's start is a program of its own.
    return QStringLiteral("kivo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

TInstanceGuard::TInstanceGuard(const QString& programPath, QObject* parent)
    : QObject(parent), name_(GuardName(programPath)), lock_(std::make_unique<QLockFile>(LockPath(name_))) {
    // Only a lock whose owner has ended is stale, however long it is held.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) return;
    // The socket of an instance that crashed is still there; the lock says
    // nobody listens on it any more.
    QLocalServer::removeServer(name_);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // Still the first instance; a later start only cannot raise it.
        qWarning("kivo: the single-instance socket %s cannot be opened: %s", qPrintable(name_),
                 qPrintable(server->errorString()));
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains('\n')) Q_EMIT raiseRequested();
            });
        }
    });
    server_ = server;
}

TInstanceGuard::~TInstanceGuard() = default;

bool TInstanceGuard::RaiseFirst(int timeoutMs) const {
    // The first instance may have taken the lock a moment ago and not listen yet.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(RaiseRequest);
            const bool sent = socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

}  // namespace kivo
