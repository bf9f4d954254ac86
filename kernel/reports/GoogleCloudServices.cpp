#include "kernel/reports/GoogleCloudServices.h"

#include "crypto/RSAKey.h"
#include "json/Json2Variant.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/jwt/oxJwt.h"
#include "webclient/net/oxUrl.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"

#include <QtCore/QSettings>

#include <sys/stat.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <iterator>

namespace kyd {

namespace {

std::mutex sDeploymentLock;
GoogleCloudDeployment sDeployment;

void logDebug(const std::string& text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "GCS", ox::oxLog::msInstance, nullptr) << text;
}

// The signed assertion, the bearer token and the report are sent only to
// an https address: a deployment naming another scheme is refused loudly,
// since nothing would ever tell an administrator otherwise.
bool isHttpsAddress(const std::string& address, const char* what)
{
    ox::Url url;
    std::string error;
    std::string scheme;
    if (url.fromEncodedUtf8String(address, &error, true))
        scheme = url.getSchema();
    if (scheme == "https" && !url.getHost().empty())
        return true;
    ox::oxLogObject(ox::oxLogType::CRITICAL, "GCS", ox::oxLog::msInstance, nullptr)
        << "Report upload refused: the " << what << " is not an https address.";
    return false;
}

std::string textOf(const QSettings& settings, const char* key)
{
    return settings.value(QString::fromLatin1(key), QString()).toString().toUtf8().toStdString();
}

// The key file's PEM text, only from a regular file that no one but its
// owner can read or write.
bool readPrivateKeyFile(const std::string& path, std::string& pem)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        logDebug("The service account's key file cannot be read.");
        return false;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        logDebug("The service account's key file must be accessible to its owner only.");
        return false;
    }
    // Straight into the caller's text, which is wiped after use: no other copy of the key is left behind.
    std::ifstream file(path, std::ios::binary);
    pem.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

std::string utcDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &utc);
    return text;
}

} // namespace

bool GoogleCloudDeployment::isComplete() const
{
    return !tokenEndpoint.empty() && !uploadUrl.empty() && !serviceAccount.empty() && !keyId.empty() &&
           !keyFile.empty() && !scopes.empty();
}

GoogleCloudDeployment GoogleCloudDeployment::Read(const QSettings& settings)
{
    GoogleCloudDeployment deployment;
    deployment.tokenEndpoint = textOf(settings, "Reports/tokenEndpoint");
    deployment.uploadUrl = textOf(settings, "Reports/uploadUrl");
    deployment.serviceAccount = textOf(settings, "Reports/serviceAccount");
    deployment.keyId = textOf(settings, "Reports/keyId");
    deployment.keyFile = textOf(settings, "Reports/keyFile");
    deployment.scopes = textOf(settings, "Reports/scopes");
    return deployment;
}

GoogleCloudServices::~GoogleCloudServices() = default;

void GoogleCloudServices::SetDeployment(const GoogleCloudDeployment& deployment)
{
    const std::lock_guard<std::mutex> lock(sDeploymentLock);
    sDeployment = deployment;
}

bool GoogleCloudServices::Put(const std::string& data, const std::string& bucket)
{
    GoogleCloudDeployment deployment;
    {
        const std::lock_guard<std::mutex> lock(sDeploymentLock);
        deployment = sDeployment;
    }
    return Put(data, bucket, deployment);
}

bool GoogleCloudServices::Put(const std::string& data, const std::string& bucket,
                              const GoogleCloudDeployment& deployment)
{
    if (!deployment.isComplete()) {
        logDebug("Report upload is not configured.");
        return false;
    }
    if (!isHttpsAddress(deployment.tokenEndpoint, "token endpoint") ||
        !isHttpsAddress(deployment.uploadUrl, "upload address"))
        return false;

    std::string pem;
    if (!readPrivateKeyFile(deployment.keyFile, pem))
        return false;
    ox::RSAKey key(pem, deployment.keyId, ox::AsymmetricKey::Private);
    ox::oxStringUtils::SecureClear(pem);
    ox::oxVariantMapImpl claims;
    claims["iss"] = deployment.serviceAccount;
    claims["aud"] = deployment.tokenEndpoint;
    claims["scope"] = deployment.scopes;
    claims["iat"] = ox::jwt::NowSec();
    claims["exp"] = ox::jwt::NowSec() + 900;
    std::string assertion;
    if (key.hasError() || !ox::jwt::CreateSignedJwt(claims, key, ox::jwt::RS256, assertion)) {
        logDebug("Unable to create JWT");
        return false;
    }

    // Whatever the library's default, both servers must prove who they are.
    ox::http::HttpHelpers::Parameters parameters;
    parameters.sslVerification = 1;

    std::string response;
    {
        ox::http::HttpConnection connection(true);
        std::string body = "grant_type=" +
                           ox::Url::UrlEncodeFromUtf8String("urn:ietf:params:oauth:grant-type:jwt-bearer") +
                           "&assertion=" + ox::Url::UrlEncodeFromUtf8String(assertion);
        const ox::http::HttpHelpers::Headers headers = {"Content-Type:application/x-www-form-urlencoded"};
        ox::http::HttpHelpers::HttpResult result;
        result.body = &response;
        const bool sent = ox::http::HttpHelpers::HttpPost(connection, ox::Url(deployment.tokenEndpoint), body, 200,
                                                          &result, &parameters, &headers);
        ox::oxStringUtils::SecureClear(body);
        ox::oxStringUtils::SecureClear(assertion);
        if (!sent) {
            logDebug("Unable to retieve access token. " + connection.getLastErrorMsg());
            return false;
        }
    }
    ox::oxVariantMapImpl answer;
    if (!ox::json::Json2Variant::Convert(response.data(), response.size(), answer))
        answer.clear();
    ox::oxStringUtils::SecureClear(response);
    const auto found = answer.find("access_token");
    if (found == answer.end()) {
        logDebug("Unable to retieve access token.");
        return false;
    }
    std::string accessToken = found->second.toString();
    answer.clear();

    // The 36-character form: the system's unbraced UUID has no dashes either.
    const std::string braced = ox::oxSystemUtils::CreateUuid(true);
    const std::string name = "3-" + utcDate() + "-" + braced.substr(1, braced.size() - 2);
    const ox::Url target = ox::Url(deployment.uploadUrl)
                               .toUrl(ox::Url::Segments{"upload", "storage", "v1", "b", bucket, "o"},
                                      {{"uploadType", "media"}, {"ifGenerationMatch", "0"}, {"name", name}});
    ox::http::HttpHelpers::Headers headers = {"Content-Type:application/json", "Authorization:Bearer " + accessToken};
    ox::oxStringUtils::SecureClear(accessToken);
    ox::http::HttpConnection connection(true);
    // With a result the request function logs nothing itself: the one record is ours.
    ox::http::HttpHelpers::HttpResult result;
    const bool uploaded = ox::http::HttpHelpers::HttpPost(connection, target, data, 200, &result, &parameters, &headers);
    ox::oxStringUtils::SecureClear(headers.back());
    if (!uploaded) {
        logDebug("Unable to upload usage report." + connection.getLastErrorMsg());
        return false;
    }
    return true;
}

} // namespace kyd
