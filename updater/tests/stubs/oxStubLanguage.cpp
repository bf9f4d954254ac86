// A French language module for the tests: a text of its own for every
// message id, null for 124, and templates with the wrong conversions for 125
// (one "%s" short) and 127 (a "%n").
#include <cstdint>
#include <map>
#include <string>

extern "C" __attribute__((visibility("default"))) const char* getOxString(uint32_t id)
{
    static const std::map<uint32_t, std::string> texts = [] {
        std::map<uint32_t, std::string> made;
        for (uint32_t id = 101; id <= 140; ++id)
            made[id] = "fr " + std::to_string(id);
        made[111] = "fr nouvelle version %s vers %s";
        made[115] = "fr version %s de %s prête";
        made[123] = "fr version %s de %s (actuelle %s)";
        made[125] = "fr erreur %s";
        made[127] = "fr erreur %s%n (%s)";
        return made;
    }();
    if (id == 124)
        return nullptr;
    const auto found = texts.find(id);
    return found == texts.end() ? "" : found->second.c_str();
}
