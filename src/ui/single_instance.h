#pragma once
// KIVO (adpInstanceControl1): the single-instance guard.
// One instance of a program file runs at a time for a user: the first start
// holds a lock file and listens on a local socket, both named from a hash of
// the program file's full path (a copy in another folder is another
// program). A second start finds the lock held and asks the first, through
// the socket, to bring its window to the front. The lock of an instance that
// crashed is taken over by the next start.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace kivo {

class TInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit TInstanceGuard(const QString& programPath, QObject* parent = nullptr);
    ~TInstanceGuard() override;

    // No other instance of the program file runs: this one counts itself.
    bool IsFirst() const { return server_ != nullptr; }
    // Asks the first instance to show its window in front; false when it
    // could not be reached within `timeoutMs`.
    bool RaiseFirst(int timeoutMs = 3000) const;

    // The name of the lock and the socket of a program file.
    static QString GuardName(const QString& programPath);

Q_SIGNALS:
    // A later start asked this (first) instance to come to the front.
    void raiseRequested();

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace kivo
