#include "updater/MessageTable.h"

#include "updater/MessageRows.h"
#include "updater/oxUpdater.h"

#include <dlfcn.h>

namespace ox {

namespace {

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
    for (size_t i = 0; i < kMessageRowCount; ++i)
        mIds.emplace(kMessageRows[i].key, kMessageRows[i].id);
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
