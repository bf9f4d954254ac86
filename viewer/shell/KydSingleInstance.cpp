#include "viewer/shell/KydSingleInstance.h"

#include "viewer/app/KydInstanceKey.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <memory>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kyd {

namespace {

// Far more than any list of dropped files; a larger record is refused before
// anything is allocated for it.
constexpr quint32 kMaxMessageBytes = 16u * 1024u * 1024u;
const QByteArray kAck = QByteArrayLiteral("ack");

void appendUInt32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 readUInt32(const char* bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

} // namespace

KydSingleInstance::KydSingleInstance(const QString& key, QObject* parent) : QObject(parent)
{
    const QString name = key.isEmpty() ? DefaultKey() : key;
    const QString folder = GetRuntimeFolder(&mFolderRefusal, name + QStringLiteral(".socket"));
    if (folder.isEmpty())
        return;
    mSocketPath = folder + QLatin1Char('/') + name + QStringLiteral(".socket");
    mLockPath = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

KydSingleInstance::~KydSingleInstance()
{
    if (mServer)
        mServer->close();
}

bool KydSingleInstance::HoldsSocketName(const QString& folder, const QString& socketFileName)
{
    return QFile::encodeName(folder + QLatin1Char('/') + socketFileName).size() <= kMaxSocketPathBytes;
}

QString KydSingleInstance::DefaultKey()
{
    return QString::fromStdString(currentInstanceKey());
}

QString KydSingleInstance::GetRuntimeFolder(QString* refusal, const QString& socketName)
{
    const QString socketFileName = socketName.isEmpty() ? DefaultKey() + QStringLiteral(".socket") : socketName;
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && IsPrivateFolder(runtime) && HoldsSocketName(runtime, socketFileName))
        return runtime;
    // Without a runtime folder, or one too deep for a socket's name, a private
    // folder of our own; one in /tmp when the temporary folder is too deep too.
    const QString own = QStringLiteral("/3dtrelk-") + QString::number(::getuid());
    QString folder = QDir::tempPath() + own;
    if (!HoldsSocketName(folder, socketFileName))
        folder = QStringLiteral("/tmp") + own;
    if (!HoldsSocketName(folder, socketFileName)) {
        if (refusal)
            *refusal = QStringLiteral("no folder leaves room for the socket %1").arg(socketFileName);
        return QString();
    }
    // Anyone may create this name before us: a folder we did not make for
    // ourselves could hold another user's lock and socket, who would then
    // receive our files while this viewer stepped aside for them.
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        if (refusal)
            *refusal = QStringLiteral("the folder %1 cannot be created: %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (!IsPrivateFolder(folder)) {
        if (refusal)
            *refusal = QStringLiteral("the folder %1 is not a folder of this user's alone (owner, mode 0700, no link)")
                           .arg(folder);
        return QString();
    }
    return folder;
}

bool KydSingleInstance::IsPrivateFolder(const QString& folder)
{
    struct stat info {};
    // lstat: a link is refused whatever it points at, since whoever made it
    // can point it elsewhere later.
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QStringList KydSingleInstance::MakeAbsolute(const QStringList& paths)
{
    QStringList absolute;
    absolute.reserve(paths.size());
    for (const QString& path : paths)
        absolute << (path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
    return absolute;
}

QByteArray KydSingleInstance::EncodeMessage(const QStringList& files)
{
    QByteArray body;
    appendUInt32(body, quint32(files.size()));
    for (const QString& file : files) {
        const QByteArray utf8 = file.toUtf8();
        appendUInt32(body, quint32(utf8.size()));
        body.append(utf8);
    }
    QByteArray message;
    appendUInt32(message, quint32(body.size()));
    return message + body;
}

bool KydSingleInstance::DecodeMessage(const QByteArray& bytes, QStringList& files)
{
    files.clear();
    if (bytes.size() < 8)
        return false;
    const quint32 bodySize = readUInt32(bytes.constData());
    if (bodySize > kMaxMessageBytes || quint64(bytes.size()) != quint64(bodySize) + 4)
        return false;
    const char* cursor = bytes.constData() + 4;
    quint64 remaining = bodySize;
    const quint32 count = readUInt32(cursor);
    cursor += 4;
    remaining -= 4;
    if (quint64(count) * 4 > remaining)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        if (remaining < 4)
            return false;
        const quint32 length = readUInt32(cursor);
        cursor += 4;
        remaining -= 4;
        if (length > remaining)
            return false;
        files << QString::fromUtf8(cursor, int(length));
        cursor += length;
        remaining -= length;
    }
    return remaining == 0;
}

bool KydSingleInstance::tryBecomePrimary()
{
    if (mLockPath.isEmpty()) {
        // No folder to trust: this viewer runs alone, and a second start
        // runs alone too rather than hand its files to a stranger.
        mPrimary = true;
        mError = QStringLiteral("no single-instance guard: ") + mFolderRefusal;
        return true;
    }
    mLock = std::make_unique<QLockFile>(mLockPath);
    // A lock whose process is gone is taken over; a running holder is never
    // stale however long it runs.
    mLock->setStaleLockTime(0);
    if (!mLock->tryLock(0)) {
        const bool heldByAnother = mLock->error() == QLockFile::LockFailedError;
        mLock.reset();
        // A folder we cannot write must not stop the viewer from starting:
        // it then runs without the guard.
        mPrimary = !heldByAnother;
        if (heldByAnother)
            return false;
        mError = QStringLiteral("the lock file %1 cannot be written").arg(mLockPath);
        return true;
    }
    mPrimary = true;
    if (QCoreApplication::instance())
        (void)listen();
    return true;
}

bool KydSingleInstance::listen()
{
    if (!mPrimary || mSocketPath.isEmpty())
        return false;
    if (mServer)
        return mServer->isListening();
    // We hold the lock, so a socket left here is from a process that died.
    QLocalServer::removeServer(mSocketPath);
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!mServer->listen(mSocketPath)) {
        mError = mServer->errorString();
        return false;
    }
    QFile::setPermissions(mSocketPath, QFile::ReadOwner | QFile::WriteOwner);
    connect(mServer.get(), &QLocalServer::newConnection, this, &KydSingleInstance::onNewConnection);
    return true;
}

bool KydSingleInstance::connectTo(QLocalSocket& socket, int timeoutMs)
{
    if (mSocketPath.isEmpty())
        return false;
    socket.connectToServer(mSocketPath);
    if (socket.waitForConnected(timeoutMs / 2))
        return true;
    QThread::msleep(kRetryDelayMs);
    socket.abort();
    socket.connectToServer(mSocketPath);
    return socket.waitForConnected(timeoutMs / 2);
}

bool KydSingleInstance::sendMessage(const QStringList& files, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    if (!connectTo(socket, timeoutMs))
        return false;
    socket.write(EncodeMessage(files));
    while (socket.bytesToWrite() > 0) {
        const int left = timeoutMs - int(elapsed.elapsed());
        if (left <= 0 || !socket.waitForBytesWritten(left))
            return false;
    }
    QByteArray answer;
    while (answer.size() < kAck.size()) {
        const int left = timeoutMs - int(elapsed.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
        answer += socket.readAll();
    }
    socket.disconnectFromServer();
    return answer.startsWith(kAck);
}

void KydSingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() < 4)
                return;
            const quint32 bodySize = readUInt32(buffer->constData());
            if (bodySize > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            if (quint64(buffer->size()) < quint64(bodySize) + 4)
                return;
            QStringList files;
            const bool valid = DecodeMessage(*buffer, files);
            buffer->clear();
            if (!valid) {
                socket->abort();
                return;
            }
            socket->write(kAck);
            socket->flush();
            // Whoever takes the files may run a nested event loop (the drop
            // menu, the save question), in which the sender, done once it has
            // its answer, disconnects and the socket is deleted. So they are
            // handed on from the event loop, after this handler has returned.
            QMetaObject::invokeMethod(
                this,
                [this, files] {
                    emit contacted();
                    deliver(files);
                },
                Qt::QueuedConnection);
        });
    }
}

void KydSingleInstance::deliver(const QStringList& files)
{
    if (!mDelivering) {
        mHeld.push_back(files);
        return;
    }
    emit messageReceived(files);
}

void KydSingleInstance::startDelivery()
{
    if (mDelivering)
        return;
    mDelivering = true;
    std::vector<QStringList> held;
    held.swap(mHeld);
    for (const QStringList& files : held)
        emit messageReceived(files);
}

} // namespace kyd
