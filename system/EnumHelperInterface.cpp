#include "system/EnumHelperInterface.h"

#include "system/oxStringUtils.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ox {

EnumHelperInterface::EnumHelperInterface(const std::string& text, const NameTable& table, const std::string& enumName)
    : mText(text)
{
    mValid = FromString(text, table, mValue);
    if (!mValid) {
        mValue = 0;
        mText = "Unknown enum value (" + text + ") of " + enumName;
    }
}

EnumHelperInterface::EnumHelperInterface(int value, const NameTable& table, const std::string& enumName) : mValue(value)
{
    mValid = ToString(value, table, mText);
    if (!mValid)
        mText = "Unknown enum value (" + oxStringUtils::fromInt(value, 1) + ") of " + enumName;
}

EnumHelperInterface::operator std::string() const
{
    return mText + " (" + oxStringUtils::fromInt(mValue, 1) + ")";
}

void EnumHelperInterface::__GetEnumToStringMap(NameTable& table, const std::string& enumeratorList)
{
    std::map<std::string, int> known;
    bool erroneous = false;
    int next = 0;
    for (std::string item : oxStringUtils::Split(enumeratorList, ',', true)) {
        oxStringUtils::trim(item);
        const std::vector<std::string> parts = oxStringUtils::Split(item, '=', true);
        std::string name = parts.empty() ? std::string() : parts[0];
        oxStringUtils::trim(name);
        if (parts.empty() || name.empty() || parts.size() > 2) {
            table.clear();
            return;
        }
        int value = next;
        if (parts.size() == 2) {
            value = 0;
            for (std::string term : oxStringUtils::Split(parts[1], '|', true)) {
                oxStringUtils::trim(term);
                char* end = nullptr;
                errno = 0;
                const long number = std::strtol(term.c_str(), &end, 0);
                if (!term.empty() && end && *end == '\0' && errno == 0) {
                    value |= static_cast<int>(number);
                } else if (auto it = known.find(term); it != known.end()) {
                    value |= it->second;
                } else {
                    erroneous = true;
                }
            }
        }
        table[value].push_back(name);
        known[name] = value;
        next = value + 1;
    }
    if (erroneous)
        table.clear();
}

bool EnumHelperInterface::ToString(int value, const NameTable& table, std::string& out)
{
    std::vector<std::string> names;
    if (auto it = table.find(value); it != table.end()) {
        names.assign(it->second.begin(), it->second.end());
    } else {
        int flags = 0;
        for (const auto& [key, keyNames] : table) {
            if ((value & key) == key) {
                names.insert(names.end(), keyNames.begin(), keyNames.end());
                flags |= key;
            }
        }
        if (flags != value)
            return false;
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i != 0)
            text += " | ";
        text += names[i];
    }
    out = text;
    return true;
}

bool EnumHelperInterface::FromString(const std::string& text, const NameTable& table, int& out)
{
    out = 0;
    if (text.empty())
        return true;
    bool all = true;
    for (const std::string& item : oxStringUtils::Split(text, '|', false)) {
        bool matched = false;
        for (const auto& [key, names] : table) {
            for (const std::string& name : names) {
                if (name == item) {
                    out |= key;
                    matched = true;
                    break;
                }
            }
            if (matched)
                break;
        }
        all = all && matched;
    }
    return all;
}

} // namespace ox
