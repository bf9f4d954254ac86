#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox {

// Turns the English key of a message into its text in the user's language:
// the key gives the id, the text function of the chosen module the text.
class MessageTable {
public:
    using TextFunction = const char* (*)(uint32_t);

    // The 28 messages with the built-in English texts.
    MessageTable();

    // The id of a key; 0 when the key is not a message.
    uint32_t idOf(const std::string& key) const;
    // The text of the key's message; empty for an unknown key, without a
    // text function, or when the function gives null.
    std::string lookup(const std::string& key) const;
    // The key's text with each "%s" replaced by the next argument. A text
    // whose conversions are not exactly the English text's "%s" (a module
    // could carry any printf conversion) is not trusted: the English text is
    // formatted instead.
    std::string format(const std::string& key, const std::vector<std::string>& arguments) const;

    // Takes the texts of the language module at path: true when it loaded.
    // A module without `getOxString` leaves the table without texts.
    bool loadModule(const std::string& path);
    void* module() const { return mModule; }
    TextFunction textFunction() const { return mText; }

    // Whether a language code may name a module: two or three lower-case
    // letters, then optionally "_" or "-" and two to four letters.
    static bool isValidLanguageCode(const std::string& code);
    // The text's "%s" count; -1 when it holds any other conversion.
    static int stringConversions(const char* text);

private:
    std::unordered_map<std::string, uint32_t> mIds;
    void* mModule = nullptr;
    TextFunction mText = nullptr;
};

} // namespace ox
