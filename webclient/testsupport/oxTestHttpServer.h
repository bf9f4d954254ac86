#pragma once

#include "system/testsupport/oxTestTempDir.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ox {
class oxProcess;
}

namespace ox::test {

// A test CA and a server certificate for localhost, 127.0.0.1 and ::1, made
// with the openssl tool at the first use, and again if a test removed them.
struct oxTestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    // Empty when the certificates could not be made.
    static const oxTestCertificates& get();
};

// (Re)starts the web client with peers not verified by default, any address
// family and no proxy; with trustTestCa the test CA stands in for the
// machine's certificate store, so only requests that ask for verification
// are checked, and against it.
void startOxHttpTrusting(bool trustTestCa);

// The loopback test server (testdata/http/test_server.py) in a process of its
// own for the object's life: plain HTTP, or TLS with the test certificates.
// See the script for its endpoints.
class oxTestHttpServer {
public:
    explicit oxTestHttpServer(bool tls = false);
    ~oxTestHttpServer();
    oxTestHttpServer(const oxTestHttpServer&) = delete;
    oxTestHttpServer& operator=(const oxTestHttpServer&) = delete;

    // 0 when the server did not start.
    uint16_t port() const { return mPort; }
    // "http://127.0.0.1:<port>" + path (https with TLS); host replaces 127.0.0.1.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;

    // The TCP connections the server has accepted so far, the one that asks
    // included (-1 when it cannot be asked).
    int connectionCount() const;
    // Every request line received so far, one a line.
    std::string requestLines() const;
    // Every request so far, as the JSON list the script's /recorded answers.
    std::string recordedRequests() const;
    // Writes a file the server then answers at /files/<name>.
    void writeFile(const std::string& name, const std::string& bytes) const;

private:
    std::string askPlain(const std::string& path) const;

    oxTestTempDir mDir{"oxhttpserver"};
    std::unique_ptr<oxProcess> mProcess;
    uint16_t mPort = 0;
    bool mTls = false;
};

} // namespace ox::test
