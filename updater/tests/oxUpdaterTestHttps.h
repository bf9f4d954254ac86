/*
 * Sets up a throwaway HTTPS server for tests. The HttpsServer constructor creates the folder, then
 * the certificates, then starts the Python process and reads its port from the first line of
 * output. A step that fails leaves mPort at 0, so a test has to check isRunning() before it uses
 * url(). After that the two sides share only the folder: serve() puts files under root(), and
 * requests() reads the log.
 */
#pragma once

// A test certificate authority with a certificate for 127.0.0.1, and the
// Python HTTPS server of oxUpdaterTestServer.py serving a folder with it.

#include "oxUpdaterTestTools.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>

namespace oxUpdaterTest {

// "<name>.pem" (a CA), and with a server certificate "server.pem" and
// "server.key" for IP 127.0.0.1 signed by it.
inline bool makeCertificateAuthority(const QString& folder, const QString& name, bool withServer)
{
    const QString ca = folder + "/" + name;
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    if (!runTool("openssl",
                 QStringList{"req", "-x509"} + ecKey +
                     QStringList{"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2", "-subj", "/CN=" + name}))
        return false;
    if (!withServer)
        return true;
    const QString server = folder + "/server";
    // Clients match an IP address against subjectAltName, so without this entry the certificate
    // would not verify for 127.0.0.1.
    if (!writeFile(folder + "/server.ext", "subjectAltName=IP:127.0.0.1\n"))
        return false;
    // The first command makes the key and the request; the second signs the request with the
    // authority's key and runs only if the first succeeded.
    return runTool("openssl",
                   QStringList{"req"} + ecKey +
                       QStringList{"-keyout", server + ".key", "-out", server + ".csr", "-subj", "/CN=127.0.0.1"}) &&
           runTool("openssl",
                   {"x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
                    "-CAcreateserial", "-out", server + ".pem", "-days", "2", "-extfile", folder + "/server.ext"});
}

// Serves files under root() over HTTPS on 127.0.0.1 while it lives.
class HttpsServer {
public:
    HttpsServer()
    {
        if (!mFolder.isValid() || !QDir(mFolder.path()).mkpath("root") ||
            !makeCertificateAuthority(mFolder.path(), "testca", true))
            return;
        // Keeps error output out of the channel the port is read from.
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        mProcess.start("python3", {OX_UPDATER_TEST_SERVER, "--root", root(), "--cert", mFolder.filePath("server.pem"),
                                   "--key", mFolder.filePath("server.key"), "--log", mFolder.filePath("requests")});
        if (!mProcess.waitForStarted(10000))
            return;
        // Waits for a whole line, up to ten seconds for each piece of output. If the process ends
        // or stays silent, the text read is no number and toInt() gives 0.
        while (!mProcess.canReadLine() && mProcess.waitForReadyRead(10000)) {}
        mPort = QString::fromUtf8(mProcess.readLine()).trimmed().toInt();
    }
    ~HttpsServer()
    {
        mProcess.kill();
        // Waits for the process to end before the folder is removed.
        mProcess.waitForFinished(5000);
    }
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    bool isRunning() const { return mPort > 0; }
    QString root() const { return mFolder.filePath("root"); }
    std::string caBundle() const { return mFolder.filePath("testca.pem").toStdString(); }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(mPort); }
    int port() const { return mPort; }
    // The request targets received so far, as sent.
    QStringList requests() const
    {
        QStringList lines = QString::fromUtf8(readFile(mFolder.filePath("requests"))).split('\n');
        // The log "a\nb\n" splits into "a", "b" and an empty string, which is dropped here.
        lines.removeAll(QString());
        return lines;
    }
    bool serve(const QString& path, const QByteArray& bytes)
    {
        const QString local = root() + "/" + path;
        // For "a/b.txt" the folder root/a is created first, because writeFile does not create
        // folders.
        return QDir().mkpath(QFileInfo(local).path()) && writeFile(local, bytes);
    }

private:
    // Declared before mProcess, so it is destroyed after it and the files outlast the server.
    QTemporaryDir mFolder;
    QProcess mProcess;
    int mPort = 0;
};

} // namespace oxUpdaterTest
