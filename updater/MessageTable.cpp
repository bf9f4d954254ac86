#include "updater/MessageTable.h"

#include "updater/oxUpdater.h"

#include <dlfcn.h>

namespace ox {

namespace {

struct MessageKey {
    uint32_t id;
    const char* key;
};

// The keys the library's code asks for, in id order.
constexpr MessageKey kKeys[] = {
    {101, "No Error"},
    {102, "Could not create the temp folder to get updates"},
    {103, "Could not access the temp folder to get updates"},
    {104, "Download failed"},
    {105, "Cache Folder was deleted"},
    {106, "No installer was found"},
    {107, "Bad version was downloaded"},
    {108, "User cancelled"},
    {109, "Installer was corrupted"},
    {110, "Unknown error"},
    {111, "A new version is available (version %s to version %s).\n Do you want to download it now ?"},
    {115, "A new version (version %s) for %s is ready to install.\nDo you want to install it now ?"},
    {123, "A new version (version %s) for %s is available (your current version is %s).\n"},
    {124, "Do you want to download it now ?"},
    {125, "Error while downloading %s (Error : %s).\n"},
    {127, "Error while installing %s (Error :%s).\n"},
    {129, "3D Trelk Qor - New version available for download"},
    {130, "3D Trelk Qor OxUpdater is downloading updates..."},
    {131, "3D Trelk Qor - Ox Updater"},
    {132, "3D Trelk Qor - New version available to install"},
    {133, "Please close all running instances of 3D Trelk Qor before installing the new version"},
    {134, "3D Trelk Qor - software is still running"},
    {135, "3D Trelk Qor could not be started correctly, trying to update it now"},
    {136, "3D Trelk Qor - Launch Error"},
    {137, "Update procedure could not launch, please consider downloading 3D Trelk Qor again"},
    {138, "3D Trelk Qor - Update Error"},
    {139, "3D Trelk Qor - Download Error"},
    {140, "3D Trelk Qor - Installation failed"},
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The address of a function of this library, to find its own module.
void ownAddress()
{}

} // namespace

MessageTable::MessageTable() : mText(&getOxString)
{
    for (const MessageKey& row : kKeys)
        mIds.emplace(row.key, row.id);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownAddress), &info) && info.dli_fname)
        mModule = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

uint32_t MessageTable::idOf(const std::string& key) const
{
    const auto found = mIds.find(key);
    return found == mIds.end() ? 0 : found->second;
}

std::string MessageTable::lookup(const std::string& key) const
{
    const uint32_t id = idOf(key);
    if (id == 0 || !mText)
        return std::string();
    const char* text = mText(id);
    return text ? std::string(text) : std::string();
}

int MessageTable::stringConversions(const char* text)
{
    int count = 0;
    for (const char* c = text; *c; ++c) {
        if (*c != '%')
            continue;
        if (c[1] == '%') {
            ++c;
            continue;
        }
        if (c[1] != 's')
            return -1;
        ++count;
        ++c;
    }
    return count;
}

std::string MessageTable::format(const std::string& key, const std::vector<std::string>& arguments) const
{
    const uint32_t id = idOf(key);
    if (id == 0)
        return std::string();
    const char* english = getOxString(id);
    const char* text = mText ? mText(id) : nullptr;
    if (!text || stringConversions(text) != stringConversions(english))
        text = english;
    std::string result;
    size_t next = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '%' && c[1] == '%') {
            result += '%';
            ++c;
        } else if (*c == '%' && c[1] == 's') {
            if (next < arguments.size())
                result += arguments[next];
            ++next;
            ++c;
        } else {
            result += *c;
        }
    }
    return result;
}

bool MessageTable::loadModule(const std::string& path)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    mModule = module;
    mText = reinterpret_cast<TextFunction>(dlsym(module, "getOxString"));
    return true;
}

bool MessageTable::isValidLanguageCode(const std::string& code)
{
    size_t i = 0;
    while (i < code.size() && code[i] >= 'a' && code[i] <= 'z')
        ++i;
    if (i < 2 || i > 3)
        return false;
    if (i == code.size())
        return true;
    if (code[i] != '_' && code[i] != '-')
        return false;
    const size_t region = code.size() - i - 1;
    if (region < 2 || region > 4)
        return false;
    for (size_t j = i + 1; j < code.size(); ++j)
        if (!isLetter(code[j]))
            return false;
    return true;
}

} // namespace ox
