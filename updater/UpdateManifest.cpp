#include "updater/UpdateManifest.h"

#include "updater/FourPartVersion.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace ox {

namespace {

std::string attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::string();
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool isSha256Text(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Decimal digits only, from 1 byte to the largest installer a download
// may bring; 0 otherwise.
uint64_t installerSize(const std::string& text)
{
    constexpr uint64_t kMaxInstallerBytes = uint64_t(4) << 30;
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const uint64_t size = std::stoull(text);
    return size <= kMaxInstallerBytes ? size : 0;
}

// A folder of the reference name is no program.
bool opensForReading(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

bool isPlainDisplayName(const std::string& name)
{
    if (name.empty() || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == ' ' || c == '-';
    });
}

bool readUpdateManifest(const std::string& text, const std::vector<std::string>& installedIds,
                        std::vector<UpdateEntry>& pending)
{
    pending.clear();
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    // The manifest comes from the network: no entity expansion, no DTD or
    // other fetch from it.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "version.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!document)
        return false;
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || root->type != XML_ELEMENT_NODE || xmlStrcmp(root->name, BAD_CAST "updates") != 0)
        return false;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "update") != 0)
            continue;
        UpdateEntry entry;
        entry.id = attribute(node, "id");
        entry.url = attribute(node, "url");
        entry.displayName = attribute(node, "displayName");
        entry.refFile = attribute(node, "refFile");
        entry.version = attribute(node, "version");
        entry.platform = attribute(node, "platform");
        entry.filename = attribute(node, "filename");
        entry.sha256 = attribute(node, "sha256");
        entry.size = installerSize(attribute(node, "size"));
        if (entry.id.empty() || entry.refFile.empty() || entry.version.empty() || entry.platform.empty() ||
            entry.filename.empty())
            continue;
        if (entry.platform != "X64")
            continue;
        // The display name becomes a file name in the run folder, an
        // installer whose bytes cannot be checked is never run, and one
        // whose size is not stated is never fetched.
        if (!isPlainDisplayName(entry.displayName) || !isSha256Text(entry.sha256) || entry.size == 0)
            continue;
        if (std::find(installedIds.begin(), installedIds.end(), entry.id) == installedIds.end())
            continue;
        pending.push_back(std::move(entry));
    }
    return true;
}

bool verifyManifestSignature(const std::string& text, const std::string& signature, const std::string& keyPath)
{
    FILE* file = std::fopen(keyPath.c_str(), "rb");
    if (!file)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_PUBKEY(file, nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    std::fclose(file);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519 || signature.size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

bool isNewerThanInstalled(UpdateEntry& entry, const std::string& installPrefix)
{
    const std::string candidates[] = {installPrefix + "lib/lib" + entry.refFile + ".so",
                                      installPrefix + "bin/" + entry.refFile};
    // The reference name comes from the manifest: it names a file beside
    // the installation's own, never one elsewhere.
    if (entry.refFile.find('/') != std::string::npos || entry.refFile == "." || entry.refFile == "..")
        return false;
    const std::string* found = nullptr;
    for (const std::string& candidate : candidates)
        if (opensForReading(candidate)) {
            found = &candidate;
            break;
        }
    if (!found)
        return false;
    const FourPartVersion installed = FourPartVersion::parse(readFileVersion(*found));
    const FourPartVersion offered = FourPartVersion::parse(entry.version);
    entry.version = offered.normalForm();
    entry.installedVersion = installed.normalForm();
    return offered > installed;
}

} // namespace ox
