#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace kyd {

// Keeps the viewer to one running process per user. The first process takes
// a lock file and listens on a local socket; a later one sends its files to it
// and ends. A message is a length-prefixed list of UTF-8 paths, answered
// "ack" once read, so that any character a Linux file name may hold, "?"
// included, arrives intact.
//
// Messages are held until startDelivery(): files that a second start sends
// while the first one is still starting are never lost. GUI thread only.
class KYD_VIEWER_API KydSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr int kRetryDelayMs = 250;

    // key names the lock and the socket; the default is DefaultKey().
    explicit KydSingleInstance(const QString& key = QString(), QObject* parent = nullptr);
    ~KydSingleInstance() override;

    // Takes the lock, or finds that another process holds it: false when
    // this process is not the first one. The first one listens at once when
    // the Qt application exists already, else from listen() on.
    [[nodiscard]] bool tryBecomePrimary();
    // Needs the Qt application (its sockets need the event loop); false, with
    // the reason in getError, when the socket cannot be opened.
    bool listen();
    bool isPrimary() const { return mPrimary; }
    // The error of the last failed listen, or why there is no guard at all
    // (no private folder for the lock); empty otherwise.
    const QString& getError() const { return mError; }

    // Sent by a second process: connects within half the time-out (retrying
    // once after 250 ms), writes the files and waits for "ack".
    [[nodiscard]] bool sendMessage(const QStringList& files, int timeoutMs = kDefaultTimeoutMs);

    // From here on messages are emitted; those received before come first,
    // in their order.
    void startDelivery();
    bool isDelivering() const { return mDelivering; }

    const QString& getSocketPath() const { return mSocketPath; }
    const QString& getLockPath() const { return mLockPath; }

    // The longest path of a local socket (sockaddr_un's sun_path, less its
    // terminating zero); a longer one cannot be listened on.
    static constexpr int kMaxSocketPathBytes = 107;
    // The folder of the lock and socket: $XDG_RUNTIME_DIR, else a folder of
    // mode 0700 in the temporary folder, made when missing, or in /tmp when
    // the socket's path would be too long there. Either must be this user's
    // own folder (no link) that no one else may enter, and leave room for
    // socketFileName; empty, with the reason in refusal, when none is.
    // socketFileName empty: the default key's socket.
    static QString GetRuntimeFolder(QString* refusal = nullptr, const QString& socketFileName = QString());
    // One viewer per user (the runtime folder is the user's), installation
    // and display: the key of KydInstanceKey.h.
    static QString DefaultKey();
    static bool HoldsSocketName(const QString& folder, const QString& socketFileName);
    static bool IsPrivateFolder(const QString& folder);
    // Each path made absolute against the current folder.
    static QStringList MakeAbsolute(const QStringList& paths);
    static QByteArray EncodeMessage(const QStringList& files);
    // False for a truncated or oversized record.
    [[nodiscard]] static bool DecodeMessage(const QByteArray& bytes, QStringList& files);

signals:
    void messageReceived(const QStringList& files);
    // A second start reached this one, with files or without; emitted as each
    // message arrives, before startDelivery() too.
    void contacted();

private slots:
    void onNewConnection();

private:
    void readFrom(QLocalSocket* socket);
    void deliver(const QStringList& files);
    [[nodiscard]] bool connectTo(QLocalSocket& socket, int timeoutMs);

    QString mSocketPath;
    QString mLockPath;
    QString mError;
    QString mFolderRefusal;
    std::unique_ptr<QLockFile> mLock;
    std::unique_ptr<QLocalServer> mServer;
    std::vector<QStringList> mHeld;
    bool mPrimary = false;
    bool mDelivering = false;
};

} // namespace kyd
