#include "crypto/oxOpenSSL.h"

#include "crypto/detail/oxOpenSSLState.h"

#include "system/LibInitCounter.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ox::oxOpenSSL {

OX_DEFINE_VERSION_RECORD(3, 0, 0, 9799, 2020, 3)

namespace {

// Absent, present without a store (creating it failed), or present with one.
// The machine's roots are read at the first use of the store, not at the
// start: parsing the bundle costs a start-up a tenth of a second and a couple
// of megabytes that a session without a secure connection never needs.
struct StoreHolder {
    X509_STORE* store = nullptr;
    bool loaded = false;
    std::vector<std::string> locations; // as they were at the start
    ~StoreHolder() { X509_STORE_free(store); }
};

LibInitCounter sInitCounter("ssl");
oxOpenSSLVersion sVersion = Unknown;
bool sSse42 = false;
std::unique_ptr<StoreHolder> sStoreHolder;
// Connections verify from their own threads: the first one reads the roots.
std::mutex sStoreMutex;
detail::VersionTextProvider sVersionTextProvider = nullptr;
std::vector<std::string> sInjectedStoreLocations;

const char* versionText()
{
    return sVersionTextProvider ? sVersionTextProvider() : OpenSSL_version(OPENSSL_VERSION);
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The machine's trusted roots: the bundle (or SSL_CERT_FILE) and, when set,
// the hashed folder SSL_CERT_DIR; tests inject their own locations.
std::vector<std::string> systemStoreLocations()
{
    if (!sInjectedStoreLocations.empty())
        return sInjectedStoreLocations;
    std::vector<std::string> locations;
    const char* file = std::getenv("SSL_CERT_FILE");
    locations.emplace_back(file && *file ? file : "/etc/ssl/certs/ca-certificates.crt");
    const char* folder = std::getenv("SSL_CERT_DIR");
    if (folder && *folder)
        locations.emplace_back(folder);
    return locations;
}

// A location that cannot be read is reported and skipped: the loading as a whole never fails.
void loadSystemStores(X509_STORE* store, const std::vector<std::string>& locations)
{
    for (const std::string& location : locations) {
        const bool loaded = isDirectory(location) ? X509_STORE_load_path(store, location.c_str()) == 1
                                                  : X509_STORE_load_file(store, location.c_str()) == 1;
        if (!loaded)
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "Could not open system certificate store " << location;
    }
}

// The holder's store, its roots read on the first call; null without a holder
// or when the store could not be made. Called with sStoreMutex held.
X509_STORE* loadedStoreLocked()
{
    if (!sStoreHolder)
        return nullptr;
    if (!sStoreHolder->loaded) {
        sStoreHolder->loaded = true;
        sStoreHolder->store = X509_STORE_new();
        if (sStoreHolder->store)
            loadSystemStores(sStoreHolder->store, sStoreHolder->locations);
    }
    return sStoreHolder->store;
}

} // namespace

namespace detail {

bool hasSse42()
{
    return sSse42;
}

void setSse42(bool available)
{
    sSse42 = available;
}

void setVersionTextProvider(VersionTextProvider provider)
{
    sVersionTextProvider = provider;
}

void setSystemStoreLocations(const std::vector<std::string>& locations)
{
    sInjectedStoreLocations = locations;
}

bool hasStoreHolder()
{
    std::lock_guard<std::mutex> lock(sStoreMutex);
    return sStoreHolder != nullptr;
}

bool holdsStore()
{
    std::lock_guard<std::mutex> lock(sStoreMutex);
    return loadedStoreLocked() != nullptr;
}

} // namespace detail

oxOpenSSLVersion ParseOpenSSLVersionString(const std::string& word)
{
    static const char* const kLegacy[] = {"1.0.0", "1.0.1", "1.0.2", "1.1.0", "1.1.1"};
    for (int i = 0; i < 5; ++i) {
        if (word.size() == 6 && oxStringUtils::StartsWith(word, kLegacy[i]) && word[5] >= 'a' && word[5] <= 'z')
            return static_cast<oxOpenSSLVersion>(V1_0_0 + i);
    }
    if (word.size() >= 5 && oxStringUtils::StartsWith(word, "3."))
        return V3;
    if (!word.empty())
        oxLogObject(oxLogType::DEBUG, "", oxLog::msInstance, nullptr) << "Unknown OpenSSL version string";
    return Unknown;
}

void initializeLibrary(bool loadSystemStore)
{
    if (!sInitCounter.incrementInitCounter())
        return;

    const char* text = versionText();
    sVersion = Unknown;
    if (text) {
        const std::vector<std::string> pieces = oxStringUtils::Split(text, ' ', false);
        if (pieces.size() >= 2 && pieces[0] == "OpenSSL")
            sVersion = ParseOpenSSLVersionString(pieces[1]);
    }
    if (sVersion == Unknown) {
        oxLogObject(oxLogType::CRITICAL, nullptr, nullptr, "oxOpenSSL")
            << "Cannot get openssl version " << (text ? text : "NULL");
        // Nothing was started: the next call must be a first start again, not a nested one.
        sInitCounter.decrementInitCounter();
        throw std::runtime_error("oxOpenSSLLegacy : ssl versionning error");
    }

    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);

    sSse42 = __builtin_cpu_supports("sse4.2");

    unsigned char discard[4];
    (void)RAND_bytes(discard, sizeof discard);
    oxSystemUtils::SetRandGenerator(&RAND_bytes);

    if (loadSystemStore) {
        std::lock_guard<std::mutex> lock(sStoreMutex);
        sStoreHolder = std::make_unique<StoreHolder>();
        sStoreHolder->locations = systemStoreLocations();
    }

    RegisterThirdPartyLibVersionInfo("openssl", OpenSSL_version(OPENSSL_VERSION));
}

void finalizeLibrary()
{
    if (!sInitCounter.decrementInitCounter())
        return;
    UnRegisterThirdPartyLibVersionInfo("openssl");
    {
        std::lock_guard<std::mutex> lock(sStoreMutex);
        sStoreHolder.reset();
    }
    oxSystemUtils::SetRandGenerator(nullptr);
    // No OPENSSL_cleanup: OpenSSL 3 cannot be started again after it within
    // the process, and it releases its state at exit on its own.
}

oxOpenSSLVersion getOpenSSLVersion()
{
    return sVersion;
}

bool setCertStore(oxOpenSSLVersion callerVersion, void* sslContext)
{
    if (callerVersion != sVersion)
        return false;
    std::lock_guard<std::mutex> lock(sStoreMutex);
    X509_STORE* store = loadedStoreLocked();
    if (!store) {
        oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
            << "Connection is set to verify peer but the system certificate store is not loaded. "
               "Verification will fail.";
        return false;
    }
    return SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(sslContext), store) == 1;
}

} // namespace ox::oxOpenSSL
