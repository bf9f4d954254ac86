#pragma once

#include "system/oxSystemApi.h"

#include <list>
#include <map>
#include <string>

namespace ox {

// Base of small value objects that turn an enumeration value into text and
// back, from a table built once from the enumerator list as written in its
// declaration ("Red, Green = 4, Blue, Any = Red | Green | Blue"). Flag
// combinations are written as names joined by " | ".
class OX_SYSTEM_API EnumHelperInterface {
public:
    using NameTable = std::map<int, std::list<std::string>>;

    ~EnumHelperInterface() = default;

    int getVal() const { return mValue; }
    std::string getStringVal() const { return mText; }
    bool isValid() const { return mValid; }
    // "Green (4)".
    operator std::string() const;

    // Adds the list's entries to table; a faulty list empties the table.
    static void __GetEnumToStringMap(NameTable& table, const std::string& enumeratorList);

protected:
    EnumHelperInterface(const std::string& text, const NameTable& table, const std::string& enumName);
    EnumHelperInterface(int value, const NameTable& table, const std::string& enumName);

private:
    static bool ToString(int value, const NameTable& table, std::string& out);
    static bool FromString(const std::string& text, const NameTable& table, int& out);

    int mValue = 0;
    std::string mText;
    bool mValid = false;
};

} // namespace ox
