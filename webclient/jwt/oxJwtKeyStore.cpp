#include "webclient/jwt/oxJwtKeyStore.h"

#include "webclient/http/oxHttpConnectionPool.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/net/oxUrl.h"

#include "crypto/EllipticCurveKey.h"
#include "crypto/RSAKey.h"
#include "crypto/oxBase64.h"
#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"
#include "system/oxSystemUtils.h"

#include <list>
#include <map>
#include <vector>

namespace ox::jwt {

namespace {

using MapImpl = oxVariant::oxVariantMapImpl;

constexpr int64_t kLifetimeSec = 43200;

void logWarning(const std::string& text)
{
    oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << text;
}

// A text field as is, any other value in its text form, an absent one empty.
std::string fieldText(const MapImpl& element, const char* key)
{
    const auto found = element.find(key);
    if (found == element.end())
        return std::string();
    return found->second.getType() == oxVariant::STRING ? found->second.getString() : found->second.toString();
}

// Empty when the element may verify signatures, otherwise the refusal.
std::string usageRefusal(const MapImpl& element)
{
    bool counted = false;
    bool wrong = false;
    const auto use = element.find("use");
    if (use != element.end() && use->second.getType() == oxVariant::STRING) {
        counted = true;
        wrong |= use->second.getString() != "sig";
    }
    const auto ops = element.find("key_ops");
    if (ops != element.end() && ops->second.getType() == oxVariant::STRING) {
        counted = true;
        wrong |= ops->second.getString() != "verify";
    } else if (ops != element.end() && ops->second.getType() == oxVariant::LIST) {
        counted = true;
        bool verify = false;
        for (const oxVariant& op : ops->second.getList())
            verify |= op.getType() == oxVariant::STRING && op.getString() == "verify";
        wrong |= !verify;
    } else if (ops != element.end() && ops->second.getType() == oxVariant::STRINGLIST) {
        counted = true;
        bool verify = false;
        for (const std::string& op : ops->second.getStringList())
            verify |= op == "verify";
        wrong |= !verify;
    }
    if (!counted)
        return "Rejected (no field \"use\" or \"key_ops\")";
    if (wrong)
        return "Rejected (key is not meant for signature validation)";
    return std::string();
}

bool decodeNumber(const std::string& text, std::vector<char>& bytes)
{
    return !text.empty() && base64Decode(text, bytes, UrlSafeNoPadding) && !bytes.empty();
}

} // namespace

struct KeyEntry {
    std::shared_ptr<AsymmetricKey> key;
    int algs = 0;
    int64_t time = 0;
    std::string refusal;
};

// The key of an element whose usage and algorithm passed, or its refusal.
static void readKey(const MapImpl& element, const std::string& algText, Alg alg, KeyEntry& entry)
{
    const std::string type = fieldText(element, "kty");
    if (type == "RSA") {
        std::vector<char> modulus;
        std::vector<char> exponent;
        if (!decodeNumber(fieldText(element, "n"), modulus) || !decodeNumber(fieldText(element, "e"), exponent)) {
            entry.refusal = "Rejected (RSA n or e parameters are invalid)";
        } else if (!algText.empty() && (alg & kRsaAlgs) == 0) {
            entry.refusal = "Rejected (mismatch between \"alg\" and \"kty\")";
        } else {
            auto key = std::make_shared<RSAKey>(modulus, exponent);
            if (key->hasError()) {
                entry.refusal = "Rejected (RSA key error : " + key->getErrorMessage() + ")";
            } else {
                entry.key = std::move(key);
                entry.algs = kRsaAlgs;
            }
        }
    } else if (type == "EC") {
        std::vector<char> x;
        std::vector<char> y;
        const std::string curveName = fieldText(element, "crv");
        const EllipticCurve curve = StringToCurve(curveName);
        if (curveName.empty() || !decodeNumber(fieldText(element, "x"), x) ||
            !decodeNumber(fieldText(element, "y"), y)) {
            entry.refusal = "Rejected (ECDSA crv, x, or y parameters are invalid)";
        } else if (curve == 0) {
            entry.refusal = "Rejected (unrecognised ECDSA curve specified in \"crv\")";
        } else if (!algText.empty() && (alg & kEcdsaAlgs) == 0) {
            entry.refusal = "Rejected (mismatch between \"alg\" and \"kty\")";
        } else {
            auto key = std::make_shared<EllipticCurveKey>(curve, x, y);
            if (key->hasError()) {
                entry.refusal = "Rejected (ECDSA key error : " + key->getErrorMessage() + ")";
            } else {
                entry.key = std::move(key);
                entry.algs = kEcdsaAlgs;
            }
        }
    } else if (type == "oct") {
        entry.refusal = "Rejected (key is symmetric)";
    } else {
        entry.refusal = "Rejected (invalid field \"kty\")";
    }
}

struct KeyStorePrivate {
    KeyStorePrivate(http::HttpConnectionPool& connectionPool, const Url& keySetUrl, bool verify)
        : url(keySetUrl), pool(connectionPool), verifyCertificate(verify)
    {
    }

    Url url;
    http::HttpConnectionPool& pool;
    std::map<std::string, KeyEntry> cache;
    // Oldest first: entry times only grow, so the expiry can stop at the first young entry.
    std::list<std::string> order;
    bool verifyCertificate;
};

KeyStore::KeyStore(http::HttpConnectionPool& pool, const Url& keySetUrl, bool verifyCertificate)
    : mPrivate(std::make_unique<KeyStorePrivate>(pool, keySetUrl, verifyCertificate))
{
}

KeyStore::~KeyStore() = default;

int64_t KeyStore::getTimeBaseSec() const
{
    return oxSystemUtils::GetTimeBaseSec();
}

void KeyStore::clearExpired()
{
    const int64_t now = getTimeBaseSec();
    while (!mPrivate->order.empty()) {
        const auto entry = mPrivate->cache.find(mPrivate->order.front());
        if (entry != mPrivate->cache.end() && now - entry->second.time <= kLifetimeSec)
            break;
        if (entry != mPrivate->cache.end())
            mPrivate->cache.erase(entry);
        mPrivate->order.pop_front();
    }
}

std::shared_ptr<AsymmetricKey> KeyStore::getKeyFromId(const std::string& keyId, Alg alg, std::string* errorText)
{
    clearExpired();
    const auto lookUp = [this, &keyId]() -> const KeyEntry* {
        const auto found = mPrivate->cache.find(keyId);
        if (found == mPrivate->cache.end() || getTimeBaseSec() - found->second.time > kLifetimeSec)
            return nullptr;
        return &found->second;
    };
    const KeyEntry* entry = lookUp();
    if (!entry) {
        (void)fetchKeySet();
        entry = lookUp();
    }
    std::string reason;
    std::shared_ptr<AsymmetricKey> key;
    if (!entry)
        reason = "No such key {" + keyId + "}";
    else if (!entry->key)
        reason = "Key {" + keyId + "} is invalid : " + entry->refusal;
    else if ((entry->algs & alg) == 0)
        reason = "Key {" + keyId + "} ( is not meant for the algorithm " + AlgToString(alg);
    else
        key = entry->key;
    if (!key && errorText)
        *errorText = reason;
    return key;
}

bool KeyStore::fetchKeySet()
{
    const Url& url = mPrivate->url;
    std::string schema = url.getSchema();
    oxStringUtils::toLower(schema);
    if (schema != "https") {
        logWarning("Failed to query key from url " + url.toDisplayableUrl() +
                   ": a key set is only fetched over https.");
        return false;
    }
    http::HttpConnectionLocker connection(mPrivate->pool, url);
    http::HttpHelpers::Parameters parameters;
    // Always verified: the flag given to the constructor cannot turn it off.
    parameters.sslVerification = 1;
    std::string body;
    std::string error;
    http::HttpHelpers::HttpResult result;
    result.errorMessage = &error;
    const bool fetched = http::HttpHelpers::HttpGetJson(*connection, url, body, &result, &parameters, nullptr, nullptr);
    MapImpl keySet;
    const bool parsed = body.empty() || json::Json2Variant::Convert(body.data(), body.size(), keySet);
    if (!fetched || !parsed) {
        const std::string detail = !fetched ? (error.empty() ? "HTTP code " + std::to_string(result.httpCode) : error)
                                            : "the answer is not a JSON object";
        logWarning("Failed to query key from url " + url.toDisplayableUrl() + ": " + detail + ".");
        return false;
    }
    return readKeySet(keySet);
}

bool KeyStore::readKeySet(const MapImpl& keySet)
{
    const auto keys = keySet.find("keys");
    if (keys == keySet.end() || keys->second.getType() != oxVariant::LIST) {
        logWarning("Missing json field \"keys\" in JWK key set");
        return false;
    }
    const int64_t now = getTimeBaseSec();
    for (const oxVariant& item : keys->second.getList()) {
        if (item.getType() != oxVariant::MAP) {
            logWarning("Ignoring malformed json list element");
            continue;
        }
        const MapImpl& element = item.getMap();
        const std::string keyId = fieldText(element, "kid");
        if (keyId.empty()) {
            logWarning("Missing kid in json list element");
            continue;
        }
        // The first listing of an id wins, and an entry still cached stays.
        if (mPrivate->cache.count(keyId))
            continue;

        KeyEntry entry;
        entry.time = now;
        entry.refusal = usageRefusal(element);
        const std::string algText = fieldText(element, "alg");
        const Alg alg = StringToAlg(algText);
        if (entry.refusal.empty() && !algText.empty() && alg == 0)
            entry.refusal = "Rejected ( '" + algText + "' unsupported value for 'alg' field)";
        if (entry.refusal.empty())
            readKey(element, algText, alg, entry);
        mPrivate->cache.emplace(keyId, std::move(entry));
        mPrivate->order.push_back(keyId);
    }
    return true;
}

} // namespace ox::jwt
