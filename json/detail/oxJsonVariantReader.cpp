#include "json/detail/oxJsonVariantReader.h"

#include "json/detail/oxJsonScan.h"

#include "system/oxVariant.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ox::json::detail {

namespace {

// Appends to the string; an escaped zero cuts it there, as it does a zero-terminated text.
struct StringSink {
    std::string& out;
    bool cut = false;
    void run(const char* data, size_t length)
    {
        if (!cut)
            out.append(data, length);
    }
    void escape(const char* data, size_t length)
    {
        if (cut)
            return;
        if (length == 1 && *data == '\0')
            cut = true;
        else
            out.append(data, length);
    }
};

// Values become variants as they are read: members go straight into their
// map, elements gather in a list per depth that later arrays of that depth
// reuse, so each finished list is allocated once at its exact size.
class VariantBuilder {
public:
    struct Level {
        bool isObject = false;
        bool hasKey = false;
        std::string key;
        oxVariant map;
        std::vector<oxVariant> elements;
    };

    explicit VariantBuilder(oxVariant& document) : mDocument(document) {}

    Level* levels() { return mLevels; }

    void number(double number)
    {
        mIsString = false;
        // The range test keeps the conversion defined; 2^63 itself is not an int64.
        if (number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
            const auto integer = static_cast<int64_t>(number);
            if (static_cast<double>(integer) == number) {
                mCurrent.setInteger(integer);
                return;
            }
        }
        mCurrent.setReal(number);
    }
    void boolean(bool value)
    {
        mIsString = false;
        mCurrent.setBool(value);
    }
    void null()
    {
        mIsString = false;
        mCurrent.clear();
    }
    bool string(const BoundedText& text, const char*& s, Level* keyLevel)
    {
        mIsString = true;
        if (keyLevel) {
            keyLevel->key.clear();
            StringSink sink{keyLevel->key};
            return scanJsonString(text, s, sink);
        }
        mCurrent.setType(oxVariant::STRING);
        StringSink sink{mCurrent.editString()};
        return scanJsonString(text, s, sink);
    }
    bool isString() const { return mIsString; }
    // The key was read into the level already.
    void takeKey(Level&) {}
    void open(Level& level)
    {
        if (level.isObject)
            level.map.setType(oxVariant::MAP);
    }
    void close(Level& level)
    {
        mIsString = false;
        if (level.isObject) {
            mCurrent = std::move(level.map);
            return;
        }
        mCurrent.setType(oxVariant::LIST);
        oxVariant::oxVariantListImpl& list = mCurrent.editList();
        list.reserve(level.elements.size());
        for (oxVariant& element : level.elements)
            list.push_back(std::move(element));
        level.elements.clear();
    }
    bool append(Level& level)
    {
        if (!level.isObject) {
            level.elements.push_back(std::move(mCurrent));
            return true;
        }
        using Entry = oxVariant::oxVariantMapImpl::value_type;
        return level.map.editMap().insert(Entry(std::move(level.key), std::move(mCurrent))).second;
    }
    JsonParseResult failure() const { return JsonParseResult::DuplicateKey; }
    void document() { mDocument = std::move(mCurrent); }

private:
    oxVariant& mDocument;
    oxVariant mCurrent;
    bool mIsString = false;
    Level mLevels[kMaxDepth];
};

} // namespace

JsonParseResult parseJsonToVariant(const char* text, size_t length, oxVariant& value)
{
    const void* zero = std::memchr(text, '\0', length);
    const BoundedText bounded{zero ? static_cast<const char*>(zero) : text + length};
    VariantBuilder builder(value);
    const char* s = text;
    return parseJson(bounded, s, builder);
}

} // namespace ox::json::detail
