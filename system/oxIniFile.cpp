#include "system/oxIniFile.h"

#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxSafeSave.h"
#include "system/oxVariantNumberText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace ox {

namespace {

oxLogObject warning()
{
    return oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr);
}

// No INI line comes near this; a longer one means the file is something else,
// and reading on would hold it all in memory.
constexpr size_t kMaxLineBytes = 1024 * 1024;

std::string trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            const char* decoded = nullptr;
            switch (next) {
            case '\\': decoded = "\\"; break;
            case 'n': decoded = "\n"; break;
            case 'r': decoded = "\r"; break;
            case 't': decoded = "\t"; break;
            case '"': decoded = "\""; break;
            default: break;
            }
            if (decoded) {
                out += decoded;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The type a bare (unquoted) value reads as.
oxVariant typedValue(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true")
        return oxVariant(true);
    if (lower == "false")
        return oxVariant(false);
    if (!text.empty()) {
        int64_t integer = 0;
        if (variantText::parseInteger(text, integer))
            return oxVariant(integer);
        double real = 0;
        if (variantText::parseReal(text, real))
            return oxVariant(real);
    }
    return oxVariant(text);
}

std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        default: out += c; break;
        }
    }
    return out;
}

// Keys of overlong lines can be as long as the line: the record shows their start.
std::string shownKey(const std::string& key)
{
    constexpr size_t kShown = 80;
    return key.size() <= kShown ? key : key.substr(0, kShown) + "...";
}

// A key the reader would take back unchanged: it trims blanks, takes a line
// starting with ';' for a comment and one starting with '[' for a section,
// and ends the key at the first '='.
bool keyReadsBack(const std::string& key)
{
    if (key.empty() || key.find_first_of(std::string("=\r\n\0", 4)) != std::string::npos)
        return false;
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    return !blank(key.front()) && !blank(key.back()) && key.front() != ';' && key.front() != '[';
}

bool appendEntry(std::string& out, const std::string& key, const oxVariant& value)
{
    if (!keyReadsBack(key)) {
        warning() << "saveVariantToIni invalid key " << key;
        return false;
    }
    std::string text;
    switch (value.getType()) {
    case oxVariant::INTEGER:
    case oxVariant::BOOL: text = value.toString(); break;
    case oxVariant::REAL: {
        // The shortest text that reads back to the same double, kept apart from integers.
        text = variantText::formatRealRoundTrip(value.toReal());
        int64_t integer = 0;
        if (variantText::parseInteger(text, integer))
            text += ".0";
        break;
    }
    case oxVariant::STRING: {
        const std::string& raw = value.getString();
        text = escape(raw);
        // Quoted when the bare text would come back changed: another type,
        // trimmed blanks, or quotes of its own.
        const bool quote = raw.find('"') != std::string::npos || trimmed(raw) != raw ||
                           typedValue(unescape(text)).getType() != oxVariant::STRING;
        if (quote)
            text = "\"" + text + "\"";
        break;
    }
    default:
        warning() << "saveVariantToIni unsupported variant type (" << static_cast<int>(value.getType()) << ") for key "
                  << key;
        return false;
    }
    const size_t lineBytes = key.size() + 1 + text.size();
    if (lineBytes > kMaxLineBytes) {
        // The reader stops at such a line and every entry after it would be
        // lost with it: the save fails instead, and the old file stays.
        warning() << "saveVariantToIni line of key " << shownKey(key) << " would be " << lineBytes
                  << " bytes long, more than the " << kMaxLineBytes << " an INI file may hold";
        return false;
    }
    out += key;
    out += '=';
    out += text;
    out += '\n';
    return true;
}

bool appendFlattened(std::string& out, const oxVariant::oxVariantMapImpl& map)
{
    oxVariant::oxVariantMapImpl flat;
    map.toFlattenMap(flat);
    for (const auto& [key, value] : flat)
        if (!appendEntry(out, key, value))
            return false;
    return true;
}

// The file a save must replace: links are followed to the file they name (a
// dangling one to the file it would name), so the link itself stays.
bool resolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) > link.size())
            return false;
        link.resize(static_cast<size_t>(length));
        const size_t slash = target.rfind('/');
        target = link.front() == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
    return false;
}

bool writeWhole(const std::string& path, const std::string& text)
{
    std::string target;
    if (!resolveLinks(path, target))
        return false;
    oxSafeSave file;
    return file.open(target) && file.write(text.data(), text.size()) && file.commit();
}

// Lines of a regular file, LF-separated, each at most kMaxLineBytes long.
class IniLineReader {
public:
    explicit IniLineReader(int fd) : mFd(fd) {}
    enum Result { Line, End, TooLong, Failed };
    Result next(std::string& line)
    {
        line.clear();
        for (;;) {
            if (mStart == mBuffer.size()) {
                if (mEnd) {
                    // The last line may lack its LF.
                    if (!mPartial)
                        return End;
                    mPartial = false;
                    return Line;
                }
                mBuffer.resize(65536);
                const ssize_t got = ::read(mFd, mBuffer.data(), mBuffer.size());
                if (got < 0 && errno == EINTR) {
                    mBuffer.clear();
                    mStart = 0;
                    continue;
                }
                if (got < 0)
                    return Failed;
                mBuffer.resize(static_cast<size_t>(got));
                mStart = 0;
                mEnd = got == 0;
                continue;
            }
            const size_t newline = mBuffer.find('\n', mStart);
            const size_t stop = newline == std::string::npos ? mBuffer.size() : newline;
            if (line.size() + (stop - mStart) > kMaxLineBytes)
                return TooLong;
            line.append(mBuffer, mStart, stop - mStart);
            mPartial = true;
            if (newline != std::string::npos) {
                mStart = newline + 1;
                mPartial = false;
                return Line;
            }
            mStart = mBuffer.size();
        }
    }

private:
    int mFd;
    std::string mBuffer;
    size_t mStart = 0;
    bool mEnd = false;
    bool mPartial = false;
};

} // namespace

bool LoadIniFile(const std::string& pathUtf8, oxVariant::oxVariantMapImpl& map)
{
    const int fd = ::open(pathUtf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A device or a folder is no INI file: /dev/zero would be one endless line.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    IniLineReader reader(fd);
    std::string prefix;
    std::string raw;
    for (uint64_t index = 0;; ++index) {
        const IniLineReader::Result result = reader.next(raw);
        if (result == IniLineReader::TooLong)
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Line (" << index << ") longer than " << kMaxLineBytes << " bytes in Ini file " << pathUtf8;
        if (result != IniLineReader::Line) {
            ::close(fd);
            return result == IniLineReader::End;
        }
        const std::string line = trimmed(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = line.substr(1, line.size() - 2);
            prefix = name == "General" ? std::string() : name + "/";
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        const size_t equal = line.find('=');
        if (equal == std::string::npos) {
            warning() << "Invalid line (" << index << ") " << line << " in Ini file";
            continue;
        }
        const std::string key = trimmed(line.substr(0, equal));
        if (key.empty()) {
            warning() << "Invalid key at line (" << index << ") " << line << " in Ini file";
            continue;
        }
        std::string text = trimmed(line.substr(equal + 1));
        const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
        if (quoted)
            text = text.substr(1, text.size() - 2);
        text = unescape(text);
        const std::string path = prefix + key;
        // A value on the way would be replaced by a map: a clash like a duplicate.
        bool clash = map.findPath(path) != nullptr;
        for (size_t slash = path.find('/'); !clash && slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const oxVariant* step = map.findPath(path.substr(0, slash));
            clash = step && step->getType() != oxVariant::MAP;
        }
        if (clash) {
            warning() << "Duplicated key at line (" << index << ") " << line << " in Ini file";
            continue;
        }
        map.editValuePath(path) = quoted ? oxVariant(text) : typedValue(text);
    }
}

bool SaveIniFile(const std::string& pathUtf8, const oxVariant::oxVariantMapImpl& map, bool merge)
{
    oxVariant::oxVariantMapImpl merged;
    const oxVariant::oxVariantMapImpl* toWrite = &map;
    if (merge && oxDirUtils::FileExistsUtf8(pathUtf8)) {
        oxVariant::oxVariantMapImpl loaded;
        if (!LoadIniFile(pathUtf8, loaded)) {
            warning() << "Fail to load " << pathUtf8;
            return false;
        }
        oxVariant::oxVariantMapImpl loadedFlat;
        loaded.toFlattenMap(loadedFlat);
        for (const auto& [key, value] : loadedFlat)
            merged.editValuePath(key) = value;
        // Values the given map holds at a key replace whatever the file had there.
        oxVariant::oxVariantMapImpl givenFlat;
        map.toFlattenMap(givenFlat);
        for (const auto& [key, value] : givenFlat)
            merged.editValuePath(key) = value;
        toWrite = &merged;
    }

    // The whole text is built first: an unsupported value fails before the file is touched.
    std::string text = "[General]\n";
    for (const auto& [key, value] : *toWrite) {
        if (value.getType() != oxVariant::MAP) {
            if (!appendEntry(text, key, value))
                return false;
        } else if (key == "General" && !appendFlattened(text, value.getMap())) {
            return false;
        }
    }
    for (const auto& [key, value] : *toWrite) {
        if (value.getType() != oxVariant::MAP || key == "General")
            continue;
        if (key.find_first_of(std::string("]\r\n\0", 4)) != std::string::npos) {
            warning() << "saveVariantToIni invalid key " << key;
            return false;
        }
        if (key.size() + 2 > kMaxLineBytes) {
            warning() << "saveVariantToIni section " << shownKey(key) << " has a name of " << key.size()
                      << " bytes, more than an INI line may hold";
            return false;
        }
        text += "\n[" + key + "]\n";
        if (!appendFlattened(text, value.getMap()))
            return false;
    }
    return writeWhole(pathUtf8, text);
}

} // namespace ox
