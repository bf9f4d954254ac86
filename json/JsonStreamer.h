#pragma once

#include "json/oxJsonApi.h"

#include "system/oxVariant.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ox {
class oxIoDevice;
}

namespace ox::json {

// Writes JSON straight to a device while the caller walks its data: begin(),
// fields in objects and elements in arrays, nested levels, end(). Only the
// stack of open levels is kept, and the bytes of the call under way: every
// public operation has handed all its bytes to the device when it returns. Misuse (a field in an array, an element in an
// object, an unbalanced close) or invalid UTF-8 in a key or string puts the
// streamer in a failed state in which it writes nothing more; nothing throws.
// Compact mode writes no white space; pretty mode writes one object member per
// line, indented with tabs, and arrays on one line.
class OX_JSON_API JsonStreamer {
public:
    enum LevelType : int32_t { Array = 0, Object = 1, NoLevel = 2 };

    explicit JsonStreamer(oxIoDevice* device = nullptr, bool pretty = false);
    JsonStreamer(const JsonStreamer&) = default;
    JsonStreamer& operator=(const JsonStreamer&) = default;
    ~JsonStreamer();

    // The level stack is kept; a null device fails the streamer.
    void setDevice(oxIoDevice* device, bool pretty);
    void setError() { mFailed = true; }
    bool isStreamOk() const { return !mFailed; }

    // Discards every open level and opens the top one; answers whether the device is good.
    bool begin(LevelType type);
    // Closes the top level; false when failed or when other levels are still open.
    bool end();

    void arrayBegin();
    void arrayBegin(const std::string& key);
    void arrayEnd();
    void arrayObjectBegin();
    void arrayObjectEnd();
    void fieldObjectBegin(const std::string& key);
    void fieldObjectEnd();

    void arrayNull();
    void arrayBool(bool value);
    // Length 0 takes the text as zero-terminated.
    void arrayString(const char* text, size_t length);
    void arrayString(const std::string& text);
    void arrayVariant(const oxVariant& value);
    void arrayVariant(const oxVariant::oxVariantMapImpl& map);

    void fieldNull(const std::string& key);
    void fieldBool(const std::string& key, bool value);
    void fieldString(const std::string& key, const char* text, size_t length);
    void fieldString(const std::string& key, const std::string& value);
    void fieldVariant(const std::string& key, const oxVariant& value);
    void fieldVariant(const std::string& key, const oxVariant::oxVariantMapImpl& map);
    // The caller supplies key, separator and value.
    void fieldWriteRawJson(const std::string& text);
    // Unchecked, also when failed. Length 0 takes the data as zero-terminated.
    void writeRawData(const char* data, size_t length);

    // The escaped form of a text without quotes; empty for null, empty or invalid UTF-8 input.
    static std::string ConvertToJsonString(const char* text);
    static std::string ConvertToJsonString(const std::string& text);
    static uint64_t ConvertToJsonStringSize(const char* text);
    static uint64_t ConvertToJsonStringSize(const std::string& text);

    static void StreamVariantMap(JsonStreamer& streamer, const oxVariant::oxVariantMapImpl& map);
    static void StreamVariantList(JsonStreamer& streamer, const oxVariant::oxVariantListImpl& list);
    static void StreamStringList(JsonStreamer& streamer, const std::vector<std::string>& list);

protected:
    LevelType getCurrentLevelType() const;

    void writeAsciiChar(char c);
    void writeString(const std::string& text);
    void writeString(const char* text);
    void writeBool(bool value);

private:
    struct LvlCtx {
        LevelType type;
        uint32_t count;
    };

    // Checks the innermost level; on a mismatch the streamer fails.
    bool expect(LevelType type);
    void prefix();
    // Checks the level and the key, then writes comma and key; false (nothing written) when refused.
    bool beginField(const std::string& key);
    // Checks the level, then writes the comma.
    bool beginElement();
    // Quote, escaped key, quote, separator; the key is already checked.
    void writeKey(const std::string& key);
    void writeNestedMap(const oxVariant::oxVariantMapImpl& map);
    // Buffered output; a failed streamer takes nothing.
    void writeBytes(const char* data, size_t length)
    {
        if (mFailed || length == 0)
            return;
        if (length > kBufferSize - mBuffered) {
            flush();
            if (length >= kBufferSize) {
                writeToDevice(data, length);
                return;
            }
        }
        std::memcpy(mBuffer + mBuffered, data, length);
        mBuffered += length;
    }
    void put(char c)
    {
        if (mFailed)
            return;
        if (mBuffered == kBufferSize)
            flush();
        mBuffer[mBuffered++] = c;
    }
    // Hands the buffered bytes to the device.
    void flush();
    void writeToDevice(const char* data, size_t length);
    // Quote, escaped text, quote; invalid UTF-8 fails the streamer and writes nothing.
    void writeText(const char* text, size_t length);
    // The same for text already checked.
    void writeCheckedText(const char* text, size_t length);
    template <class Number>
    void writeNumber(Number value);
    void writeInteger(int64_t value);
    void writeReal(double value);
    void writeValue(const oxVariant& value);
    void writeTabs(size_t count);
    void objectOpen();
    void objectClose();

    // Held by every public operation; the outermost one flushes when it returns.
    class Batch;

    static constexpr size_t kBufferSize = 4096;

    std::vector<LvlCtx> mLevels;
    oxIoDevice* mDevice = nullptr;
    // One virtual call per buffer, not per token.
    char mBuffer[kBufferSize];
    size_t mBuffered = 0;
    int mBatchDepth = 0;
    bool mFailed = true;
    bool mPretty = false;
};

} // namespace ox::json
