/*
 * Tests the counted start and stop of the OpenSSL layer, its version detection, and the system
 * certificate store that a start can prepare for verifying peers. The state under test belongs to
 * the whole process: start count, random generator, registered version and store holder. A test
 * therefore has to stop as often as it started, or the next one no longer begins with a first
 * start. The detail hooks swap the version text or the store locations ahead of a start and are
 * reset after it. Handshake runs real TLS in memory, so the store is judged by which servers a
 * client accepts.
 */
#include "crypto/detail/oxOpenSSLState.h"
#include "crypto/oxOpenSSL.h"
#include "crypto/testsupport/oxTestKeys.h"

#include "system/oxLog.h"
#include "system/oxSystemUtils.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace ssl = ox::oxOpenSSL;
using ox::test::TestCertificate;
using ox::test::TestPkey;

TEST(OpenSSLStartUp, VersionWordsAreClassified)
{
    struct Row {
        const char* word;
        ssl::oxOpenSSLVersion version;
        // Whether the word must leave exactly one log entry; false demands that there be none.
        bool recorded;
    };
    // The rows pin the edges: a 1.x word needs one lower-case letter at its end, so 1.1.1, 1.1.1de
    // and 1.1.1D are unknown, while 3.0.2 and 3.0.22 pass without a letter and 3.0 lacks its last
    // number. The empty word is unknown as well, but is not logged.
    const Row rows[] = {
        {"1.0.0a", ssl::V1_0_0, false}, {"1.0.1t", ssl::V1_0_1, false}, {"1.0.2u", ssl::V1_0_2, false},
        {"1.1.0l", ssl::V1_1_0, false}, {"1.1.1d", ssl::V1_1_1, false}, {"1.1.1", ssl::Unknown, true},
        {"1.1.1de", ssl::Unknown, true}, {"1.1.1D", ssl::Unknown, true}, {"3.0.2", ssl::V3, false},
        {"3.0.22", ssl::V3, false},      {"3.0", ssl::Unknown, true},    {"", ssl::Unknown, false},
        {"2.0.0a", ssl::Unknown, true},
    };
    ox::test::oxTestLogCapture log;
    for (const Row& row : rows) {
        // The rows share one capture; without this, the entry of an earlier unknown word would
        // count against the next row.
        log.clear();
        EXPECT_EQ(ssl::ParseOpenSSLVersionString(row.word), row.version) << "case " << row.word;
        EXPECT_EQ(log.count("Unknown OpenSSL version string"), row.recorded ? 1 : 0) << "case " << row.word;
    }
}

TEST(OpenSSLStartUp, OnlyTheLastStopShutsDown)
{
    const ox::test::oxTestLogCapture systemStarted;
    ssl::initializeLibrary(false);
    ssl::initializeLibrary(false);
    ssl::initializeLibrary(false);
    EXPECT_EQ(ssl::getOpenSSLVersion(), ssl::V3);
    // Three starts less two stops leave one open, so what the first start set up must still be in
    // place.
    ssl::finalizeLibrary();
    ssl::finalizeLibrary();
    // Still started: the random generator is OpenSSL's and the version is registered.
    EXPECT_EQ(ox::oxSystemUtils::sRandGenerator, &RAND_bytes);
    EXPECT_TRUE(ox::oxSystemUtils::GetThirdPartyLibVersionInfo().contains("openssl"));
    ssl::finalizeLibrary();
    EXPECT_NE(ox::oxSystemUtils::sRandGenerator, &RAND_bytes);
    EXPECT_FALSE(ox::oxSystemUtils::GetThirdPartyLibVersionInfo().contains("openssl"));
    // A fourth stop against three starts: it has to pass quietly, and the version is still
    // reported afterwards.
    ssl::finalizeLibrary();
    EXPECT_EQ(ssl::getOpenSSLVersion(), ssl::V3) << "the last detected version stays";
}

TEST(OpenSSLStartUp, UnknownVersionThrowsAndALaterStartReallyStarts)
{
    std::vector<std::string> systemLog;
    // The sink writes to a local vector through a reference, so it has to be removed before the
    // vector goes out of scope.
    ox::oxLog::setSystemLogSink(
        [&systemLog](const std::string& source, ox::oxLogType, const std::string& text) {
            systemLog.push_back(source + ": " + text);
        });
    ssl::detail::setVersionTextProvider([]() -> const char* { return "LibreSSL 3.8.2"; });
    EXPECT_THROW(ssl::initializeLibrary(true), std::runtime_error);
    ssl::detail::setVersionTextProvider([]() -> const char* { return nullptr; });
    // Caught by hand because the text of the exception is compared, which EXPECT_THROW cannot do.
    try {
        ssl::initializeLibrary(true);
        ADD_FAILURE() << "no version text must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "oxOpenSSLLegacy : ssl versionning error");
    }
    ox::oxLog::setSystemLogSink(nullptr);
    // ASSERT and not EXPECT, because the next lines index both entries.
    ASSERT_EQ(systemLog.size(), 2u);
    EXPECT_EQ(systemLog[0], "oxOpenSSL: Cannot get openssl version LibreSSL 3.8.2");
    EXPECT_EQ(systemLog[1], "oxOpenSSL: Cannot get openssl version NULL");
    // Both failed starts asked for a store; the exception must not leave a holder behind.
    EXPECT_FALSE(ssl::detail::hasStoreHolder());

    // The failed starts were not counted: this one is a first start and does the work.
    ssl::detail::setVersionTextProvider([]() -> const char* { return "OpenSSL 3.0.2 15 Mar 2022"; });
    ssl::initializeLibrary(true);
    ssl::detail::setVersionTextProvider(nullptr);
    EXPECT_EQ(ssl::getOpenSSLVersion(), ssl::V3);
    EXPECT_TRUE(ssl::detail::hasStoreHolder());
    EXPECT_EQ(ox::oxSystemUtils::sRandGenerator, &RAND_bytes);
    ssl::finalizeLibrary();
    EXPECT_FALSE(ssl::detail::hasStoreHolder());
}

// A server and a client of TLS in one thread, over a pair of memory pipes.
class Handshake {
public:
    Handshake(EVP_PKEY* serverKey, X509* serverCertificate)
        : mServerContext(SSL_CTX_new(TLS_server_method())), mClientContext(SSL_CTX_new(TLS_client_method()))
    {
        // The context takes its own references to the certificate and the key, so the caller keeps
        // and frees its own. With the certificate set first, OpenSSL checks that the key belongs
        // to it.
        SSL_CTX_use_certificate(mServerContext, serverCertificate);
        SSL_CTX_use_PrivateKey(mServerContext, serverKey);
        // This makes the client's store matter: with SSL_VERIFY_PEER a chain that does not verify
        // ends the handshake, while a client left at its default would go on. The null callback
        // leaves the verdict to OpenSSL.
        SSL_CTX_set_verify(mClientContext, SSL_VERIFY_PEER, nullptr);
    }
    ~Handshake()
    {
        // SSL_free accepts null, so an object whose run() was never called is destroyed correctly
        // too. Freeing a connection also frees its end of the pipe.
        SSL_free(mClient);
        SSL_free(mServer);
        SSL_CTX_free(mClientContext);
        SSL_CTX_free(mServerContext);
    }
    // The store has to be set through this before run(), which goes straight from making the
    // connections to the handshake.
    SSL_CTX* clientContext() { return mClientContext; }

    // True when both sides finished the handshake.
    bool run()
    {
        // To be called once per object: the connections go into members that only the destructor
        // frees.
        mClient = SSL_new(mClientContext);
        mServer = SSL_new(mServerContext);
        BIO* clientEnd = nullptr;
        BIO* serverEnd = nullptr;
        // Size 0 selects OpenSSL's default buffer size; what one end writes, the other end reads.
        BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0);
        // One BIO serves both reading and writing. SSL_set_bio then takes over a single reference,
        // so nothing is left to free here.
        SSL_set_bio(mClient, clientEnd, clientEnd);
        SSL_set_bio(mServer, serverEnd, serverEnd);
        SSL_set_connect_state(mClient);
        SSL_set_accept_state(mServer);
        // Neither side blocks: one that lacks bytes from its partner returns at once and goes on
        // in the next round. The limit of 50 turns a stall into a false result instead of an
        // endless loop.
        for (int round = 0; round < 50; ++round) {
            const int client = SSL_do_handshake(mClient);
            const int server = SSL_do_handshake(mServer);
            // A side that has finished returns 1 again when called again, so it can wait here for
            // the other to catch up.
            if (client == 1 && server == 1)
                return true;
            if (failed(mClient, client) || failed(mServer, server))
                return false;
        }
        return false;
    }
    // Needs an earlier run(), as mClient is null until then. X509_V_OK is also the value when no
    // certificate was presented, so read it together with the result of run().
    long verifyResult() const { return SSL_get_verify_result(mClient); }

private:
    static bool failed(SSL* side, int result)
    {
        if (result == 1)
            return false;
        const int error = SSL_get_error(side, result);
        // Wanting to read or write is normal for a side whose partner has not answered yet. Other
        // errors, such as a refused certificate, are final.
        return error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    }

    SSL_CTX* mServerContext;
    SSL_CTX* mClientContext;
    SSL* mClient = nullptr;
    SSL* mServer = nullptr;
};

TEST(OpenSSLStartUp, SystemStoreVerifiesPeersOfItsAuthoritiesOnly)
{
    const TestPkey trustedKey = ox::test::makeEcKey("P-256");
    const TestCertificate trusted = ox::test::makeCertificate(trustedKey.get(), "Trusted Test CA", nullptr, nullptr, true);
    const TestPkey strangerKey = ox::test::makeEcKey("P-256");
    const TestCertificate stranger =
        ox::test::makeCertificate(strangerKey.get(), "Stranger Test CA", nullptr, nullptr, true);
    // One key serves both server certificates, and the names are equal too, so the two handshakes
    // differ in the issuer that signed.
    const TestPkey serverKey = ox::test::makeEcKey("P-256");
    const TestCertificate goodServer =
        ox::test::makeCertificate(serverKey.get(), "server.test", trustedKey.get(), trusted.get(), false);
    const TestCertificate otherServer =
        ox::test::makeCertificate(serverKey.get(), "server.test", strangerKey.get(), stranger.get(), false);

    const ox::test::oxTestTempDir dir("sslstore");
    const std::string bundle = dir.write("roots.pem", ox::test::certificateToPem(trusted.get()));
    ox::test::oxTestLogCapture log;
    // One location is readable and one is missing: the missing one must be logged without keeping
    // the roots of the other out of the store.
    ssl::detail::setSystemStoreLocations({bundle, dir.file("missing.pem")});
    ssl::initializeLibrary(true);
    ssl::detail::setSystemStoreLocations({});
    // The roots are read late, so this call must come before the log is checked: it is what makes
    // the store try the missing file.
    ASSERT_TRUE(ssl::detail::holdsStore());
    EXPECT_EQ(log.count("Could not open system certificate store " + dir.file("missing.pem")), 1);

    Handshake accepted(serverKey.get(), goodServer.get());
    // The version argument alone decides here: the same context is accepted by the next call,
    // which passes the detected version.
    EXPECT_FALSE(ssl::setCertStore(ssl::V1_1_1, accepted.clientContext())) << "another OpenSSL's context";
    ASSERT_TRUE(ssl::setCertStore(ssl::getOpenSSLVersion(), accepted.clientContext()));
    EXPECT_TRUE(accepted.run());
    EXPECT_EQ(accepted.verifyResult(), X509_V_OK);

    Handshake refused(serverKey.get(), otherServer.get());
    ASSERT_TRUE(ssl::setCertStore(ssl::getOpenSSLVersion(), refused.clientContext()));
    // This server's issuer is not in the bundle, so the client breaks off and run() ends through
    // failed().
    EXPECT_FALSE(refused.run());
    EXPECT_NE(refused.verifyResult(), X509_V_OK);

    ssl::finalizeLibrary();
}

// The start does not pay for parsing the machine's roots: they are read when
// a connection first verifies, once, from the locations of the start.
TEST(OpenSSLStartUp, TheRootsAreReadAtTheFirstUseOfTheStoreOnce)
{
    const ox::test::oxTestTempDir dir("sslstorelate");
    ox::test::oxTestLogCapture log;
    ssl::detail::setSystemStoreLocations({dir.file("missing.pem")});
    ssl::initializeLibrary(true);
    ssl::detail::setSystemStoreLocations({});
    EXPECT_EQ(log.count("Could not open system certificate store"), 0) << "read at the start";
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    EXPECT_TRUE(ssl::setCertStore(ssl::getOpenSSLVersion(), context));
    // The repeated call shows that even a read that found no file is not tried again: the count
    // below stays at 1.
    EXPECT_TRUE(ssl::setCertStore(ssl::getOpenSSLVersion(), context));
    EXPECT_EQ(log.count("Could not open system certificate store " + dir.file("missing.pem")), 1);
    SSL_CTX_free(context);
    ssl::finalizeLibrary();
}

TEST(OpenSSLStartUp, StoreIsMadeOnlyByTheFirstStart)
{
    ox::test::oxTestLogCapture log;
    ssl::initializeLibrary(false);
    // The first start asked for no store, and this one only raises the count, so its true has no
    // effect. Both need their own stop at the end.
    ssl::initializeLibrary(true);
    EXPECT_FALSE(ssl::detail::hasStoreHolder());
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    EXPECT_FALSE(ssl::setCertStore(ssl::getOpenSSLVersion(), context));
    EXPECT_EQ(log.count("Connection is set to verify peer but the system certificate store is not loaded. "
                        "Verification will fail."),
              1);
    SSL_CTX_free(context);
    ssl::finalizeLibrary();
    ssl::finalizeLibrary();
}

TEST(OpenSSLStartUp, MachineBundleLoads)
{
    ox::test::oxTestLogCapture log;
    ssl::initializeLibrary(true);
    // Asking for the store triggers the reading of the roots; without it, the absence of a log
    // entry below would prove nothing. The test depends on the certificates installed on the
    // machine.
    EXPECT_TRUE(ssl::detail::holdsStore());
    EXPECT_EQ(log.count("Could not open system certificate store"), 0) << "ca-certificates is installed";
    EXPECT_STREQ(ssl::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.9799 2020-3");
    ssl::finalizeLibrary();
}

} // namespace
