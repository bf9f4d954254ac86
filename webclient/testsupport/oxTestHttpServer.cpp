/*
 * Runs a Python HTTP server as a child process for tests and makes the certificates it needs for
 * TLS. The constructor hands the script a port file and a files folder inside a temporary
 * directory, then polls the port file until a number appears; URLs, queries and published files
 * all build on that port and directory. Certificates come from the openssl tool and are shared by
 * the whole process behind a mutex. Questions to the server go through a separate libcurl handle
 * with its own proxy and verification settings, not through the web client.
 */
#include "webclient/testsupport/oxTestHttpServer.h"

#include "webclient/http/oxHttp.h"

#include "system/oxProcess.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace ox::test {

namespace {

// Reduces an openssl call to whether it returned 0. The error text is dropped, so a failed step
// shows only as empty certificate paths.
bool run(const std::vector<std::string>& arguments)
{
    std::string error;
    return oxProcess::ExecUtf8("openssl", arguments, "", true, 30000, &error) == 0;
}

// libcurl write callback: the data is not null-terminated, so the length must be passed along, and
// returning anything but the full byte count would abort the transfer.
size_t appendTo(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

const oxTestCertificates& oxTestCertificates::get()
{
    // A test may point the temporary folder at one of its own and remove it
    // when it ends, certificates included: they are made again once gone.
    static std::mutex mutex;
    // Static because the returned paths point into this folder, which has to outlive the call.
    static std::unique_ptr<oxTestTempDir> dir;
    static oxTestCertificates certificates;
    const std::lock_guard<std::mutex> lock(mutex);
    std::error_code error;
    // All three files must still be there. With the error_code overload a failed check counts as
    // missing instead of throwing.
    if (!certificates.caFile.empty() && std::filesystem::exists(certificates.caFile, error) &&
        std::filesystem::exists(certificates.certFile, error) && std::filesystem::exists(certificates.keyFile, error))
        return certificates;
    dir = std::make_unique<oxTestTempDir>("oxhttpcerts");
    // Cleared before the new attempt, so that a failure leaves empty paths rather than those of
    // the files that are gone.
    certificates = oxTestCertificates();
    const std::string caKey = dir->file("ca.key");
    const std::string ca = dir->file("ca.pem");
    const std::string key = dir->file("server.key");
    const std::string request = dir->file("server.csr");
    const std::string cert = dir->file("server.pem");
    // Clients match a host given as an IP address against the IP entries, not the DNS one, so each
    // form of the loopback host is listed.
    const std::string extensions = dir->write("server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"
                                                            "basicConstraints=CA:FALSE\n");
    // The order matters: the last step signs the request of the second with the CA of the first,
    // and && stops at the first failure. -nodes leaves the keys unencrypted, so no step asks for a
    // passphrase.
    const bool ok =
        run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey, "-out", ca, "-days", "2",
             "-subj", "/CN=oxhttp test CA"}) &&
        run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", request, "-subj", "/CN=localhost"}) &&
        run({"x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out", cert, "-days",
             "2", "-extfile", extensions});
    // The three paths are set together, so testing one of them is enough. After a failure they
    // stay empty and the next call tries again.
    if (ok) {
        certificates.caFile = ca;
        certificates.certFile = cert;
        certificates.keyFile = key;
    }
    return certificates;
}

void startOxHttpTrusting(bool trustTestCa)
{
    if (IsOxHttpInitialized())
        terminateOxHttp();
    // The store is loaded at start-up.
    if (trustTestCa)
        setenv("SSL_CERT_FILE", oxTestCertificates::get().caFile.c_str(), 1);
    initializeOxHttp(false, http::ResolveAny, http::NoProxy);
    // Only the start above needs the variable; cleared, it does not pass the test CA on to later
    // starts or child processes.
    unsetenv("SSL_CERT_FILE");
}

// Every early return, and running out of time below, leaves mPort at 0, which tells the caller
// that there is no server to use.
oxTestHttpServer::oxTestHttpServer(bool tls) : mProcess(std::make_unique<oxProcess>()), mTls(tls)
{
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    if (!testdata || mDir.path().empty())
        return;
    const std::string portFile = mDir.file("port");
    std::filesystem::create_directory(mDir.file("files"));
    std::vector<std::string> arguments = {std::string(testdata) + "/http/test_server.py", "--port-file", portFile,
                                          "--files", mDir.file("files")};
    if (tls) {
        const oxTestCertificates& certificates = oxTestCertificates::get();
        if (certificates.certFile.empty())
            return;
        arguments.insert(arguments.end(), {"--cert", certificates.certFile, "--key", certificates.keyFile});
    }
    // The distribution's interpreter: a version manager's shim in front of it costs seconds per start.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    if (!mProcess->startProcess(python, arguments, true, oxProcess::ProcessPriority::Inherit))
        return;
    // The steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = oxTestTempDir::read(portFile);
        if (!text.empty()) {
            // stoi stops at the first non-digit, so "40213" followed by a newline gives 40213.
            mPort = uint16_t(std::stoi(text));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Also runs after a constructor that returned early. The wait gives the child time to end before
// mDir, destroyed after this body, goes away.
oxTestHttpServer::~oxTestHttpServer()
{
    mProcess->killProcess();
    mProcess->waitForFinished(5000);
}

std::string oxTestHttpServer::url(const std::string& path, const std::string& host) const
{
    return std::string(mTls ? "https" : "http") + "://" + host + ":" + std::to_string(mPort) + path;
}

// Each call uses a fresh handle and so opens a connection of its own. An HTTP error status is not
// a failure here: its body is returned like any other.
std::string oxTestHttpServer::askPlain(const std::string& path) const
{
    std::string answer;
    CURL* easy = curl_easy_init();
    if (!easy)
        return answer;
    const std::string target = url(path);
    curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
    // An empty string, unlike an unset option, also overrides proxy variables in the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendTo);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    // Replaces whatever part of the body had already arrived, so a cut answer is not taken for a
    // whole one.
    if (curl_easy_perform(easy) != CURLE_OK)
        answer = "-1";
    curl_easy_cleanup(easy);
    return answer;
}

int oxTestHttpServer::connectionCount() const
{
    // "7" becomes 7 and the "-1" of a failed transfer stays -1.
    return std::atoi(askPlain("/connections").c_str());
}

std::string oxTestHttpServer::requestLines() const
{
    return askPlain("/requests");
}

std::string oxTestHttpServer::recordedRequests() const
{
    return askPlain("/recorded");
}

void oxTestHttpServer::writeFile(const std::string& name, const std::string& bytes) const
{
    // Must match the folder passed to the script as --files.
    mDir.write("files/" + name, bytes);
}

} // namespace ox::test
