#include "kernel/reports/GoogleCloudServices.h"

#include "crypto/oxBase64.h"
#include "crypto/testsupport/oxTestKeys.h"
#include "json/Json2Variant.h"
#include "webclient/http/oxHttp.h"
#include "webclient/testsupport/oxTestHttpServer.h"

#include "system/oxRegExp.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace kyd::test {
namespace reportupload {
namespace {

using MapImpl = ox::oxVariantMapImpl;

const std::string kKeyId = "0123456789abcdef0123456789abcdef01234567";
const std::string kAccessToken = "ya29.mock-access-token";
const std::string kScopes = "https://auth.example.test/auth/devstorage.read_write "
                            "https://auth.example.test/auth/cloud-platform";

struct Recorded {
    std::string method;
    std::string target;
    MapImpl headers; // names lower-cased
    std::string body;
};

std::vector<Recorded> recorded(const ox::test::oxTestHttpServer& server)
{
    const std::string text = server.recordedRequests();
    ox::oxVariantListImpl list;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), list)) << text;
    std::vector<Recorded> requests;
    for (const ox::oxVariant& item : list) {
        const MapImpl& map = item.getMap();
        Recorded request{map.getValue("method").toString(), map.getValue("target").toString(), {},
                         map.getValue("body").toString()};
        const ox::oxVariant headers = map.getValue("headers");
        for (const ox::oxVariant& header : headers.getList()) {
            std::string name = header.getList()[0].toString();
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            request.headers[name] = header.getList()[1].toString();
        }
        requests.push_back(request);
    }
    return requests;
}

std::string decoded(const std::string& part)
{
    std::string bytes;
    EXPECT_TRUE(ox::base64Decode(part, bytes, ox::UrlSafeNoPadding)) << part;
    return bytes;
}

MapImpl jsonMap(const std::string& text)
{
    MapImpl map;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(text.data(), text.size(), map)) << text;
    return map;
}

// The mock token and upload endpoints over TLS, with the test CA as the
// machine's certificate store, and the service account's key made now.
class ReportUpload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sKey = ox::test::makeRsaKey(2048).release(); }
    static void TearDownTestSuite() { EVP_PKEY_free(sKey); }

    void SetUp() override
    {
        ASSERT_NE(mServer.port(), 0);
        // The library's default spares peers: the upload must verify them itself.
        ox::test::startOxHttpTrusting(true);
        mDeployment.tokenEndpoint = mServer.url("/token");
        mDeployment.uploadUrl = mServer.url("");
        mDeployment.serviceAccount = "reports@project.example.test";
        mDeployment.keyId = kKeyId;
        mDeployment.keyFile = mDir.write("service.pem", ox::test::toPem(sKey, ox::test::PemForm::Pkcs8Private));
        ::chmod(mDeployment.keyFile.c_str(), 0600);
        mDeployment.scopes = kScopes;
    }
    void TearDown() override { ox::terminateOxHttp(); }

    bool leaked(const std::string& secret) const
    {
        for (const auto& record : mLog.records())
            if (record.text.find(secret) != std::string::npos)
                return true;
        return false;
    }

    static EVP_PKEY* sKey;
    ox::test::oxTestLogCapture mLog{ox::InitType::SystemFull};
    ox::test::oxTestHttpServer mServer{true};
    ox::test::oxTestTempDir mDir{"oxreportupload"};
    GoogleCloudDeployment mDeployment;
};

EVP_PKEY* ReportUpload::sKey = nullptr;

TEST_F(ReportUpload, SignedTokenThenMediaUpload)
{
    const std::string report = "{\"log\":\"x\"}";
    ASSERT_TRUE(GoogleCloudServices::Put(report, "crashreport", mDeployment));
    const std::vector<Recorded> requests = recorded(mServer);
    ASSERT_EQ(requests.size(), 2u);

    const Recorded& token = requests[0];
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.target, "/token");
    EXPECT_EQ(token.headers.getValue("content-type").toString(), "application/x-www-form-urlencoded");
    const std::string prefix = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
    ASSERT_EQ(token.body.substr(0, prefix.size()), prefix) << token.body;
    const std::string assertion = token.body.substr(prefix.size());
    const size_t first = assertion.find('.');
    const size_t second = assertion.rfind('.');
    ASSERT_NE(first, second) << assertion;
    const std::string signature = decoded(assertion.substr(second + 1));
    EXPECT_TRUE(ox::test::opensslVerify(sKey, EVP_sha256(), std::vector<char>(signature.begin(), signature.end()),
                                        assertion.substr(0, second)))
        << "RS256 with the service account's key";
    const MapImpl header = jsonMap(decoded(assertion.substr(0, first)));
    EXPECT_EQ(header.getValue("alg").toString(), "RS256");
    EXPECT_EQ(header.getValue("kid").toString(), kKeyId);
    const MapImpl claims = jsonMap(decoded(assertion.substr(first + 1, second - first - 1)));
    EXPECT_EQ(claims.getValue("iss").toString(), mDeployment.serviceAccount);
    EXPECT_EQ(claims.getValue("aud").toString(), mDeployment.tokenEndpoint);
    EXPECT_EQ(claims.getValue("scope").toString(), kScopes);
    const int64_t lifetime = claims.getValue("exp").toInteger() - claims.getValue("iat").toInteger();
    EXPECT_TRUE(lifetime == 900 || lifetime == 901) << lifetime;

    const Recorded& upload = requests[1];
    EXPECT_EQ(upload.method, "POST");
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y%m%d", &utc);
    ox::oxRegExp uploadTarget(std::string("/upload/storage/v1/b/crashreport/o\\?uploadType=media&"
                                          "ifGenerationMatch=0&name=3-") +
                              date + "-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_TRUE(uploadTarget.matchWhole(upload.target)) << upload.target;
    EXPECT_EQ(upload.headers.getValue("authorization").toString(), "Bearer " + kAccessToken);
    EXPECT_EQ(upload.headers.getValue("content-type").toString(), "application/json");
    EXPECT_EQ(upload.body, report);

    EXPECT_FALSE(leaked(assertion)) << "the signed token stays out of the log";
    EXPECT_FALSE(leaked(kAccessToken)) << "the access token stays out of the log";
}

TEST_F(ReportUpload, EveryUploadIsANewObject)
{
    ASSERT_TRUE(GoogleCloudServices::Put("{}", "activityreport", mDeployment));
    ASSERT_TRUE(GoogleCloudServices::Put("{}", "activityreport", mDeployment));
    const std::vector<Recorded> requests = recorded(mServer);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_NE(requests[1].target, requests[3].target);
}

TEST_F(ReportUpload, FailuresStopBeforeTheNextRequest)
{
    struct Row {
        const char* name;
        std::function<void(GoogleCloudDeployment&, const ox::test::oxTestHttpServer&)> change;
        std::vector<std::string> targets; // the requests that reached the server
        const char* record;
    };
    const std::string garbage = mDir.write("garbage.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n");
    ::chmod(garbage.c_str(), 0600);
    const std::vector<Row> rows = {
        {"no access token", [](GoogleCloudDeployment& d, const auto& s) { d.tokenEndpoint = s.url("/token/none"); },
         {"/token/none"}, "Unable to retieve access token."},
        {"token endpoint fails", [](GoogleCloudDeployment& d, const auto& s) { d.tokenEndpoint = s.url("/status/500"); },
         {"/status/500"}, "Unable to retieve access token. "},
        {"upload forbidden", [](GoogleCloudDeployment& d, const auto& s) { d.uploadUrl = s.url("/deny"); },
         {"/token", "/deny/upload/storage/v1/b/activityreport/o"}, "Unable to upload usage report."},
        {"no configuration", [](GoogleCloudDeployment& d, const auto&) { d = GoogleCloudDeployment(); }, {},
         "not configured"},
        {"no key id", [](GoogleCloudDeployment& d, const auto&) { d.keyId.clear(); }, {}, "not configured"},
        {"key file others can read", [](GoogleCloudDeployment& d, const auto&) { ::chmod(d.keyFile.c_str(), 0644); },
         {}, "owner only"},
        {"key file is a device", [](GoogleCloudDeployment& d, const auto&) { d.keyFile = "/dev/null"; }, {},
         "cannot be read"},
        {"key file holds no key", [&](GoogleCloudDeployment& d, const auto&) { d.keyFile = garbage; }, {},
         "Unable to create JWT"},
    };
    size_t seen = 0;
    for (const Row& row : rows) {
        GoogleCloudDeployment deployment = mDeployment;
        row.change(deployment, mServer);
        mLog.clear();
        EXPECT_FALSE(GoogleCloudServices::Put("{}", "activityreport", deployment)) << "case " << row.name;
        const std::vector<Recorded> requests = recorded(mServer);
        ASSERT_EQ(requests.size(), seen + row.targets.size()) << "case " << row.name;
        for (size_t i = 0; i < row.targets.size(); ++i)
            EXPECT_EQ(requests[seen + i].target.substr(0, row.targets[i].size()), row.targets[i])
                << "case " << row.name;
        seen = requests.size();
        ASSERT_EQ(mLog.count(row.record), 1) << "case " << row.name;
        for (const auto& record : mLog.records()) {
            if (record.text.find(row.record) != std::string::npos) {
                EXPECT_EQ(record.category, "GCS") << "case " << row.name;
            }
        }
        ::chmod(mDeployment.keyFile.c_str(), 0600);
    }

    GoogleCloudServices::SetDeployment(GoogleCloudDeployment());
    EXPECT_FALSE(GoogleCloudServices::Put("{}", "activityreport")) << "nothing is built in";
    EXPECT_EQ(recorded(mServer).size(), seen);
}

// The signed token and the bearer token are credentials: a plain-HTTP
// address in the deployment gets neither, and the refusal is a CRITICAL
// record, the log's error level.
TEST_F(ReportUpload, PlainHttpAddressesGetNothing)
{
    ox::test::oxTestHttpServer plain(false);
    ASSERT_NE(plain.port(), 0);
    struct Row {
        const char* name;
        std::function<void(GoogleCloudDeployment&)> change;
        const char* record;
    };
    const std::vector<Row> rows = {
        {"plain token endpoint", [&](GoogleCloudDeployment& d) { d.tokenEndpoint = plain.url("/token"); },
         "the token endpoint is not an https address"},
        {"plain upload address", [&](GoogleCloudDeployment& d) { d.uploadUrl = plain.url(""); },
         "the upload address is not an https address"},
        {"no address at all", [&](GoogleCloudDeployment& d) { d.uploadUrl = "storage.example.test"; },
         "the upload address is not an https address"},
    };
    for (const Row& row : rows) {
        GoogleCloudDeployment deployment = mDeployment;
        row.change(deployment);
        mLog.clear();
        EXPECT_FALSE(GoogleCloudServices::Put("{}", "crashreport", deployment)) << "case " << row.name;
        EXPECT_TRUE(recorded(plain).empty()) << "case " << row.name;
        EXPECT_TRUE(recorded(mServer).empty()) << "case " << row.name;
        ASSERT_EQ(mLog.count(row.record), 1) << "case " << row.name;
        for (const auto& record : mLog.records()) {
            if (record.text.find(row.record) != std::string::npos) {
                EXPECT_EQ(record.type, ox::oxLogType::CRITICAL) << "case " << row.name;
                EXPECT_EQ(record.category, "GCS") << "case " << row.name;
            }
        }
    }
}

TEST_F(ReportUpload, AnUntrustedServerGetsNothing)
{
    ox::test::startOxHttpTrusting(false);
    EXPECT_FALSE(GoogleCloudServices::Put("{}", "crashreport", mDeployment));
    EXPECT_TRUE(recorded(mServer).empty()) << "the TLS handshake fails before any request";
    EXPECT_EQ(mLog.count("Unable to retieve access token. "), 1);
}

} // namespace
} // namespace reportupload
} // namespace kyd::test
