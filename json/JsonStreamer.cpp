/*
 * Writes JSON piece by piece through a buffer while checking that the calls nest properly. mLevels
 * is the stack of open arrays and objects with their member counts, from which commas and
 * indentation follow. begin() pushes the root, element and field calls write into the top level,
 * and end() accepts only the root being left. A misplaced call or invalid UTF-8 sets mFailed, and
 * later element and field calls are then refused until begin() or setDevice() resets it. Variant
 * trees recurse through these same calls.
 */
#include "json/JsonStreamer.h"

#include "json/detail/oxJsonEscape.h"
#include "json/oxIoDeviceByteContainer.h"

#include "system/oxIoDeviceByteCounter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ox::json {

namespace {

using detail::isValidUtf8;

// Room set aside to avoid early regrowth, not a limit on nesting.
constexpr size_t kReservedLevels = 64;
// More than the longest integer or shortest double text.
constexpr size_t kNumberRoom = 32;

} // namespace

// Scope guard that delays flushing. Public calls nest, as when StreamVariantMap calls fieldVariant
// for each member, and only the outermost guard's destructor flushes. Early returns are covered as
// well, because the destructor runs on every way out.
class JsonStreamer::Batch {
public:
    explicit Batch(JsonStreamer& streamer) : mStreamer(streamer) { ++mStreamer.mBatchDepth; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch()
    {
        if (--mStreamer.mBatchDepth == 0)
            mStreamer.flush();
    }

private:
    JsonStreamer& mStreamer;
};

JsonStreamer::JsonStreamer(oxIoDevice* device, bool pretty)
{
    mLevels.reserve(kReservedLevels);
    setDevice(device, pretty);
}

JsonStreamer::~JsonStreamer() = default;

void JsonStreamer::setDevice(oxIoDevice* device, bool pretty)
{
    // Buffered bytes belong to the old device, so they go out before the pointer changes.
    flush();
    mDevice = device;
    mPretty = pretty;
    mFailed = device == nullptr;
}

JsonStreamer::LevelType JsonStreamer::getCurrentLevelType() const
{
    // A failed streamer reports NoLevel even while levels are still open.
    if (mFailed || mLevels.empty())
        return NoLevel;
    return mLevels.back().type;
}

void JsonStreamer::flush()
{
    // Also after a failure: what was written before it still reaches the device.
    if (mBuffered != 0) {
        writeToDevice(mBuffer, mBuffered);
        mBuffered = 0;
    }
}

void JsonStreamer::writeToDevice(const char* data, size_t length)
{
    // The device's answer is not looked at here; begin() and end() ask good() instead.
    if (mDevice)
        mDevice->writeBytes(data, length);
}

void JsonStreamer::writeAsciiChar(char c)
{
    const Batch batch(*this);
    put(c);
}

void JsonStreamer::writeTabs(size_t count)
{
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    // Written in runs of up to 16, so depth 20 takes a run of 16 and one of 4.
    while (count > 0) {
        const size_t now = count < 16 ? count : 16;
        writeBytes(kTabs, now);
        count -= now;
    }
}

void JsonStreamer::writeText(const char* text, size_t length)
{
    if (mFailed)
        return;
    // Checked before the opening quote, so refused text leaves no half-written string.
    if (!isValidUtf8(text, length)) {
        mFailed = true;
        return;
    }
    writeCheckedText(text, length);
}

// Requires text that has already passed isValidUtf8; writeText, beginField, arrayString and
// fieldString make that check beforehand.
void JsonStreamer::writeCheckedText(const char* text, size_t length)
{
    put('"');
    detail::escapeValidJson(text, length, [this](const char* data, size_t n) { writeBytes(data, n); });
    put('"');
}

void JsonStreamer::writeString(const std::string& text)
{
    const Batch batch(*this);
    writeText(text.data(), text.size());
}

void JsonStreamer::writeString(const char* text)
{
    const Batch batch(*this);
    writeText(text ? text : "", text ? std::strlen(text) : 0);
}

void JsonStreamer::writeBool(bool value)
{
    const Batch batch(*this);
    if (value)
        writeBytes("true", 4);
    else
        writeBytes("false", 5);
}

template <class Number>
void JsonStreamer::writeNumber(Number value)
{
    if (mFailed)
        return;
    // Formatted straight into the buffer; for a double the shortest text that reads back the same.
    if (kBufferSize - mBuffered < kNumberRoom)
        flush();
    const auto result = std::to_chars(mBuffer + mBuffered, mBuffer + kBufferSize, value);
    mBuffered = static_cast<size_t>(result.ptr - mBuffer);
}

void JsonStreamer::writeInteger(int64_t value)
{
    writeNumber(value);
}

void JsonStreamer::writeReal(double value)
{
    // JSON has no NaN either, so it becomes null and reads back as UNKNOWN.
    if (std::isnan(value)) {
        writeBytes("null", 4);
        return;
    }
    // JSON has no infinity: the largest double stands in for it.
    if (std::isinf(value)) {
        if (value > 0)
            writeBytes("1.79769e+308", 12);
        else
            writeBytes("-1.79769e+308", 13);
        return;
    }
    // A whole double such as 3.0 is written as 3, so Json2Variant reads it back as INTEGER.
    writeNumber(value);
}

// Call this before pushing the new level: the indent is one more than the levels already open, so
// the root's first member gets one tab.
void JsonStreamer::objectOpen()
{
    put('{');
    if (mPretty) {
        put('\n');
        writeTabs(mLevels.size() + 1);
    }
}

// Call this while the object is still on the stack: the indent is the stack size minus one, which
// puts the root's brace at the margin.
void JsonStreamer::objectClose()
{
    if (mPretty) {
        put('\n');
        writeTabs(mLevels.empty() ? 0 : mLevels.size() - 1);
    }
    put('}');
}

// Guards the structure: the innermost open level must be of the given type, otherwise the streamer
// fails.
bool JsonStreamer::expect(LevelType type)
{
    if (mFailed)
        return false;
    if (mLevels.empty() || mLevels.back().type != type) {
        mFailed = true;
        return false;
    }
    return true;
}

// Writes the separator before a member and counts it. The first member needs none, since
// objectOpen has already written its line break and tabs. In pretty mode object members go on
// separate lines, while array elements stay on one line with a comma and a space.
void JsonStreamer::prefix()
{
    LvlCtx& level = mLevels.back();
    if (level.count != 0) {
        put(',');
        if (mPretty) {
            if (level.type == Object) {
                put('\n');
                writeTabs(mLevels.size());
            } else {
                put(' ');
            }
        }
    }
    ++level.count;
}

bool JsonStreamer::beginField(const std::string& key)
{
    if (!expect(Object))
        return false;
    // The key is checked before prefix(), so a refused key leaves no stray comma.
    if (!isValidUtf8(key.data(), key.size())) {
        mFailed = true;
        return false;
    }
    prefix();
    writeKey(key);
    return true;
}

bool JsonStreamer::beginElement()
{
    if (!expect(Array))
        return false;
    prefix();
    return true;
}

void JsonStreamer::writeNestedMap(const oxVariant::oxVariantMapImpl& map)
{
    // The order of open, push, close and pop matters, because objectOpen and objectClose take
    // their indentation from the stack size.
    objectOpen();
    mLevels.push_back({Object, 0});
    StreamVariantMap(*this, map);
    objectClose();
    mLevels.pop_back();
}

void JsonStreamer::writeKey(const std::string& key)
{
    writeCheckedText(key.data(), key.size());
    if (mPretty)
        writeBytes(" : ", 3);
    else
        put(':');
}

// Starts a new document and drops levels left from an earlier one. A streamer that failed before
// can be used again this way, provided it has a device.
bool JsonStreamer::begin(LevelType type)
{
    if (!mDevice)
        return false;
    mLevels.clear();
    if (type != Array && type != Object)
        return false;
    // Written before the failed flag is reset, so a failed streamer must let it through.
    mFailed = false;
    {
        const Batch batch(*this);
        if (type == Array)
            put('[');
        else
            objectOpen();
    }
    // Pushed after the opening bracket, as objectOpen counts the levels without the new one. The
    // inner scope has ended by now, so unless an outer batch is open the bracket has been flushed
    // and good() covers it.
    mLevels.push_back({type, 0});
    mFailed = !mDevice->good();
    return !mFailed;
}

bool JsonStreamer::end()
{
    if (mFailed)
        return false;
    // Anything but one level means that an array or object is still open, or that the root was
    // already closed by another call.
    if (mLevels.size() != 1) {
        mFailed = true;
        return false;
    }
    {
        const Batch batch(*this);
        if (mLevels.back().type == Object)
            objectClose();
        else
            put(']');
    }
    mLevels.pop_back();
    // The batch above closes before this line so that the final bytes are normally out when the
    // device is asked.
    return mDevice->good();
}

void JsonStreamer::arrayBegin()
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    put('[');
    mLevels.push_back({Array, 0});
}

void JsonStreamer::arrayBegin(const std::string& key)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    put('[');
    mLevels.push_back({Array, 0});
}

void JsonStreamer::arrayEnd()
{
    const Batch batch(*this);
    // The parent level is not checked here, because both arrayBegin overloads end with this call.
    if (!expect(Array))
        return;
    put(']');
    mLevels.pop_back();
}

void JsonStreamer::arrayObjectBegin()
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    objectOpen();
    mLevels.push_back({Object, 0});
}

void JsonStreamer::arrayObjectEnd()
{
    const Batch batch(*this);
    if (!expect(Object))
        return;
    objectClose();
    mLevels.pop_back();
    // The enclosing level must be an array. Closing the root or a field's object with this call
    // therefore fails, although the brace has already been written.
    if (mLevels.empty() || mLevels.back().type != Array)
        mFailed = true;
}

void JsonStreamer::fieldObjectBegin(const std::string& key)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    objectOpen();
    mLevels.push_back({Object, 0});
}

void JsonStreamer::fieldObjectEnd()
{
    const Batch batch(*this);
    if (!expect(Object))
        return;
    objectClose();
    mLevels.pop_back();
    // Mirror of arrayObjectEnd: the enclosing level must be an object, so this call cannot close
    // the root or an array's element.
    if (mLevels.empty() || mLevels.back().type != Object)
        mFailed = true;
}

void JsonStreamer::arrayNull()
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    writeBytes("null", 4);
}

void JsonStreamer::arrayBool(bool value)
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    writeBool(value);
}

void JsonStreamer::arrayString(const char* text, size_t length)
{
    const Batch batch(*this);
    if (!expect(Array))
        return;
    // Length 0 asks for the text to be measured up to its zero byte; a null pointer then counts as
    // an empty string.
    if (length == 0)
        length = text ? std::strlen(text) : 0;
    // expect() and prefix() are called separately, instead of beginElement(), so that this check
    // comes before the comma.
    if (!isValidUtf8(text, length)) {
        mFailed = true;
        return;
    }
    prefix();
    writeCheckedText(text ? text : "", length);
}

void JsonStreamer::arrayString(const std::string& text)
{
    arrayString(text.data(), text.size());
}

void JsonStreamer::arrayVariant(const oxVariant& value)
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    writeValue(value);
}

void JsonStreamer::arrayVariant(const oxVariant::oxVariantMapImpl& map)
{
    const Batch batch(*this);
    if (!beginElement())
        return;
    writeNestedMap(map);
}

void JsonStreamer::fieldNull(const std::string& key)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    writeBytes("null", 4);
}

void JsonStreamer::fieldBool(const std::string& key, bool value)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    writeBool(value);
}

void JsonStreamer::fieldString(const std::string& key, const char* text, size_t length)
{
    const Batch batch(*this);
    if (!expect(Object))
        return;
    if (length == 0)
        length = text ? std::strlen(text) : 0;
    // Both are checked first so that a refused text leaves no half-written member.
    if (!isValidUtf8(key.data(), key.size()) || !isValidUtf8(text, length)) {
        mFailed = true;
        return;
    }
    prefix();
    writeKey(key);
    writeCheckedText(text ? text : "", length);
}

void JsonStreamer::fieldString(const std::string& key, const std::string& value)
{
    fieldString(key, value.data(), value.size());
}

void JsonStreamer::fieldVariant(const std::string& key, const oxVariant& value)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    writeValue(value);
}

void JsonStreamer::fieldVariant(const std::string& key, const oxVariant::oxVariantMapImpl& map)
{
    const Batch batch(*this);
    if (!beginField(key))
        return;
    writeNestedMap(map);
}

// The text must be a complete member with its key, such as "a":1. Only the separator is added, and
// neither syntax nor encoding is checked.
void JsonStreamer::fieldWriteRawJson(const std::string& text)
{
    const Batch batch(*this);
    if (!expect(Object))
        return;
    prefix();
    writeBytes(text.data(), text.size());
}

void JsonStreamer::writeRawData(const char* data, size_t length)
{
    if (!mDevice || !data)
        return;
    if (length == 0)
        length = std::strlen(data);
    // The data bypasses the buffer, so what is waiting there goes first to keep the order. Neither
    // mFailed nor the member count is consulted or changed, and no separator is written.
    flush();
    if (length != 0)
        mDevice->writeBytes(data, length);
}

// Writes the value alone; the caller has already written the comma and any key. Containers push
// their own level, so the calls made for their content pass expect(), and pop it even after a
// failure, which keeps the stack balanced.
void JsonStreamer::writeValue(const oxVariant& value)
{
    switch (value.getType()) {
    case oxVariant::UNKNOWN:
        writeBytes("null", 4);
        break;
    case oxVariant::INTEGER:
        writeInteger(value.toInteger());
        break;
    case oxVariant::REAL:
        writeReal(value.toReal());
        break;
    case oxVariant::STRING:
        writeString(value.getString());
        break;
    case oxVariant::BOOL:
        writeBool(value.toBool());
        break;
    case oxVariant::STRINGLIST:
        put('[');
        mLevels.push_back({Array, 0});
        StreamStringList(*this, value.getStringList());
        put(']');
        mLevels.pop_back();
        break;
    case oxVariant::MAP:
        writeNestedMap(value.getMap());
        break;
    case oxVariant::LIST:
        put('[');
        mLevels.push_back({Array, 0});
        StreamVariantList(*this, value.getList());
        put(']');
        mLevels.pop_back();
        break;
    default: {
        // Other types are written as their string form. One without any text gives null and fails
        // the streamer.
        const std::string text = value.toString();
        if (text.empty()) {
            writeBytes("null", 4);
            mFailed = true;
        } else {
            writeString(text);
        }
        break;
    }
    }
}

// Writes members only, without braces, so an object must already be the innermost level. The loop
// stops at the first failure.
void JsonStreamer::StreamVariantMap(JsonStreamer& streamer, const oxVariant::oxVariantMapImpl& map)
{
    const Batch batch(streamer);
    for (const auto& [key, value] : map) {
        if (streamer.mFailed)
            return;
        streamer.fieldVariant(key, value);
    }
}

// As with maps, the caller writes the brackets and pushes the array level.
void JsonStreamer::StreamVariantList(JsonStreamer& streamer, const oxVariant::oxVariantListImpl& list)
{
    const Batch batch(streamer);
    for (const oxVariant& value : list) {
        if (streamer.mFailed)
            return;
        streamer.arrayVariant(value);
    }
}

void JsonStreamer::StreamStringList(JsonStreamer& streamer, const std::vector<std::string>& list)
{
    const Batch batch(streamer);
    for (const std::string& text : list) {
        if (streamer.mFailed)
            return;
        streamer.arrayString(text);
    }
}

// Adds no surrounding quotes, unlike writeCheckedText. Null, empty and refused text all give an
// empty string, so the result does not tell them apart.
std::string JsonStreamer::ConvertToJsonString(const char* text)
{
    std::string out;
    if (!text || !*text)
        return out;
    const size_t length = std::strlen(text);
    // Only a starting size, since escapes make the text longer.
    out.reserve(length);
    if (!detail::escapeJson(text, length, [&out](const char* data, size_t n) { out.append(data, n); }))
        out.clear();
    return out;
}

std::string JsonStreamer::ConvertToJsonString(const std::string& text)
{
    // Passing c_str() means that the text ends at its first zero byte.
    return ConvertToJsonString(text.c_str());
}

// Runs the same escaping into a counter, which gives the length of ConvertToJsonString's result
// without building it; refused text gives 0.
uint64_t JsonStreamer::ConvertToJsonStringSize(const char* text)
{
    if (!text || !*text)
        return 0;
    oxIoDeviceByteCounter counter;
    if (!detail::escapeJson(text, std::strlen(text),
                            [&counter](const char* data, size_t n) { counter.writeBytes(data, n); }))
        return 0;
    return counter.getWrittenBytes();
}

uint64_t JsonStreamer::ConvertToJsonStringSize(const std::string& text)
{
    return ConvertToJsonStringSize(text.c_str());
}

} // namespace ox::json
