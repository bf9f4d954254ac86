#pragma once

#include "kernel/kydKernelApi.h"

#include <string>

class QSettings;

namespace kyd {

// Where and as whom reports are uploaded. Deployment values, read from the
// all-users settings file ("Reports/..." keys, all empty by default); no
// credential is built into the program. The service account's private key
// stays in its own file, which only its owner may read.
struct KYD_KERNEL_API GoogleCloudDeployment {
    std::string tokenEndpoint;   // the OAuth2 token endpoint, also the token's audience
    std::string uploadUrl;       // the storage service's address, before "/upload/storage/v1/b/..."
    std::string serviceAccount;  // the service account's e-mail address
    std::string keyId;           // the key's identifier, the token header's "kid"
    std::string keyFile;         // PEM file of the service account's RSA private key
    std::string scopes;          // the scope identifiers, separated by one blank

    bool isComplete() const;
    static GoogleCloudDeployment Read(const QSettings& settings);
};

// Stores one JSON document as a new object of a cloud-storage bucket: signs a
// service-account token (RS256), trades it at the token endpoint for an
// access token, then uploads the document. Both requests verify the server's
// certificate whatever the library's default, since the bearer token and the
// report must reach only the real service. Blocks the calling thread.
class KYD_KERNEL_API GoogleCloudServices {
public:
    GoogleCloudServices() = default;
    GoogleCloudServices(const GoogleCloudServices&) = default;
    GoogleCloudServices& operator=(const GoogleCloudServices&) = default;
    virtual ~GoogleCloudServices();

    // With the deployment last given to SetDeployment. True when the upload
    // answered 200; without a complete deployment nothing is sent. Failures
    // are DEBUG records of the category "GCS", but for a token endpoint or
    // upload address that is not https: nothing is sent then either, and
    // the refusal is a CRITICAL record.
    static bool Put(const std::string& data, const std::string& bucket);
    static bool Put(const std::string& data, const std::string& bucket, const GoogleCloudDeployment& deployment);

    static void SetDeployment(const GoogleCloudDeployment& deployment);
};

} // namespace kyd
