#pragma once

// Helpers the update library's tests share: command-line tools run without a
// shell, and files written and read whole.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>

namespace oxUpdaterTest {

// Runs a program with arguments; true when it exits with 0.
inline bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An Ed25519 key pair in folder: "<name>.key" (private) and "<name>.pem"
// (public).
inline bool makeSigningKey(const QString& folder, const QString& name)
{
    const QString key = folder + "/" + name + ".key";
    return runTool("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}) &&
           runTool("openssl", {"pkey", "-in", key, "-pubout", "-out", folder + "/" + name + ".pem"});
}

// The raw 64-byte Ed25519 signature of the file at path.
inline QByteArray signFile(const QString& folder, const QString& name, const QString& path)
{
    QByteArray signature;
    if (!runTool("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", folder + "/" + name + ".key", "-in", path},
                 &signature))
        return QByteArray();
    return signature;
}

} // namespace oxUpdaterTest
