#include "json/JsonStreamer.h"

#include "json/detail/oxJsonEscape.h"
#include "json/oxIoDeviceByteContainer.h"

#include "system/oxIoDeviceByteCounter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ox::json {

namespace {

using VectorDevice = oxIoDeviceByteContainer<std::vector<char>>;

constexpr size_t kReservedLevels = 64;

bool isValidUtf8(const char* text, size_t length)
{
    return utf8::find_invalid(text, text + length) == text + length;
}

} // namespace

JsonStreamer::JsonStreamer(oxIoDevice* device, bool pretty)
{
    mLevels.reserve(kReservedLevels);
    setDevice(device, pretty);
}

JsonStreamer::~JsonStreamer() = default;

void JsonStreamer::setDevice(oxIoDevice* device, bool pretty)
{
    mDevice = device;
    mDirect = nullptr;
    if (auto* container = dynamic_cast<VectorDevice*>(device))
        mDirect = &container->container();
    mPretty = pretty;
    mFailed = device == nullptr;
}

JsonStreamer::LevelType JsonStreamer::getCurrentLevelType() const
{
    if (mFailed || mLevels.empty())
        return NoLevel;
    return mLevels.back().type;
}

void JsonStreamer::writeBytes(const char* data, size_t length)
{
    if (mFailed || length == 0)
        return;
    if (mDirect)
        static_cast<VectorDevice*>(mDevice)->VectorDevice::writeBytes(data, length);
    else
        mDevice->writeBytes(data, length);
}

void JsonStreamer::writeAsciiChar(char c)
{
    if (mFailed)
        return;
    if (mDirect)
        static_cast<VectorDevice*>(mDevice)->put(c);
    else
        mDevice->writeBytes(&c, 1);
}

void JsonStreamer::writeTabs(size_t count)
{
    static constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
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
    if (!isValidUtf8(text, length)) {
        mFailed = true;
        return;
    }
    writeAsciiChar('"');
    detail::escapeJson(text, length, [this](const char* data, size_t n) { writeBytes(data, n); });
    writeAsciiChar('"');
}

void JsonStreamer::writeString(const std::string& text)
{
    writeText(text.data(), text.size());
}

void JsonStreamer::writeString(const char* text)
{
    writeText(text ? text : "", text ? std::strlen(text) : 0);
}

void JsonStreamer::writeBool(bool value)
{
    if (value)
        writeBytes("true", 4);
    else
        writeBytes("false", 5);
}

void JsonStreamer::writeInteger(int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writeBytes(buffer, static_cast<size_t>(result.ptr - buffer));
}

void JsonStreamer::writeReal(double value)
{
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
    // The shortest text that reads back as the same double.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writeBytes(buffer, static_cast<size_t>(result.ptr - buffer));
}

void JsonStreamer::objectOpen()
{
    writeAsciiChar('{');
    if (mPretty) {
        writeAsciiChar('\n');
        writeTabs(mLevels.size() + 1);
    }
}

void JsonStreamer::objectClose()
{
    if (mPretty) {
        writeAsciiChar('\n');
        writeTabs(mLevels.empty() ? 0 : mLevels.size() - 1);
    }
    writeAsciiChar('}');
}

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

void JsonStreamer::prefix()
{
    LvlCtx& level = mLevels.back();
    if (level.count != 0) {
        writeAsciiChar(',');
        if (mPretty) {
            if (level.type == Object) {
                writeAsciiChar('\n');
                writeTabs(mLevels.size());
            } else {
                writeAsciiChar(' ');
            }
        }
    }
    ++level.count;
}

bool JsonStreamer::beginField(const std::string& key)
{
    if (!expect(Object))
        return false;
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
    objectOpen();
    mLevels.push_back({Object, 0});
    StreamVariantMap(*this, map);
    objectClose();
    mLevels.pop_back();
}

void JsonStreamer::writeKey(const std::string& key)
{
    writeString(key);
    if (mPretty)
        writeBytes(" : ", 3);
    else
        writeAsciiChar(':');
}

bool JsonStreamer::begin(LevelType type)
{
    if (!mDevice)
        return false;
    mLevels.clear();
    if (type != Array && type != Object)
        return false;
    // Written before the failed flag is reset, so a failed streamer must let it through.
    mFailed = false;
    if (type == Array)
        writeAsciiChar('[');
    else
        objectOpen();
    mLevels.push_back({type, 0});
    mFailed = !mDevice->good();
    return !mFailed;
}

bool JsonStreamer::end()
{
    if (mFailed)
        return false;
    if (mLevels.size() != 1) {
        mFailed = true;
        return false;
    }
    if (mLevels.back().type == Object)
        objectClose();
    else
        writeAsciiChar(']');
    mLevels.pop_back();
    return mDevice->good();
}

void JsonStreamer::arrayBegin()
{
    if (!beginElement())
        return;
    writeAsciiChar('[');
    mLevels.push_back({Array, 0});
}

void JsonStreamer::arrayBegin(const std::string& key)
{
    if (!beginField(key))
        return;
    writeAsciiChar('[');
    mLevels.push_back({Array, 0});
}

void JsonStreamer::arrayEnd()
{
    if (!expect(Array))
        return;
    writeAsciiChar(']');
    mLevels.pop_back();
}

void JsonStreamer::arrayObjectBegin()
{
    if (!beginElement())
        return;
    objectOpen();
    mLevels.push_back({Object, 0});
}

void JsonStreamer::arrayObjectEnd()
{
    if (!expect(Object))
        return;
    objectClose();
    mLevels.pop_back();
    if (mLevels.empty() || mLevels.back().type != Array)
        mFailed = true;
}

void JsonStreamer::fieldObjectBegin(const std::string& key)
{
    if (!beginField(key))
        return;
    objectOpen();
    mLevels.push_back({Object, 0});
}

void JsonStreamer::fieldObjectEnd()
{
    if (!expect(Object))
        return;
    objectClose();
    mLevels.pop_back();
    if (mLevels.empty() || mLevels.back().type != Object)
        mFailed = true;
}

void JsonStreamer::arrayNull()
{
    if (!beginElement())
        return;
    writeBytes("null", 4);
}

void JsonStreamer::arrayBool(bool value)
{
    if (!beginElement())
        return;
    writeBool(value);
}

void JsonStreamer::arrayString(const char* text, size_t length)
{
    if (!expect(Array))
        return;
    if (length == 0)
        length = text ? std::strlen(text) : 0;
    if (!isValidUtf8(text, length)) {
        mFailed = true;
        return;
    }
    prefix();
    writeText(text ? text : "", length);
}

void JsonStreamer::arrayString(const std::string& text)
{
    arrayString(text.data(), text.size());
}

void JsonStreamer::arrayVariant(const oxVariant& value)
{
    if (!beginElement())
        return;
    writeValue(value);
}

void JsonStreamer::arrayVariant(const oxVariant::oxVariantMapImpl& map)
{
    if (!beginElement())
        return;
    writeNestedMap(map);
}

void JsonStreamer::fieldNull(const std::string& key)
{
    if (!beginField(key))
        return;
    writeBytes("null", 4);
}

void JsonStreamer::fieldBool(const std::string& key, bool value)
{
    if (!beginField(key))
        return;
    writeBool(value);
}

void JsonStreamer::fieldString(const std::string& key, const char* text, size_t length)
{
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
    writeText(text ? text : "", length);
}

void JsonStreamer::fieldString(const std::string& key, const std::string& value)
{
    fieldString(key, value.data(), value.size());
}

void JsonStreamer::fieldVariant(const std::string& key, const oxVariant& value)
{
    if (!beginField(key))
        return;
    writeValue(value);
}

void JsonStreamer::fieldVariant(const std::string& key, const oxVariant::oxVariantMapImpl& map)
{
    if (!beginField(key))
        return;
    writeNestedMap(map);
}

void JsonStreamer::fieldWriteRawJson(const std::string& text)
{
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
    if (length != 0)
        mDevice->writeBytes(data, length);
}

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
        writeAsciiChar('[');
        mLevels.push_back({Array, 0});
        StreamStringList(*this, value.getStringList());
        writeAsciiChar(']');
        mLevels.pop_back();
        break;
    case oxVariant::MAP:
        writeNestedMap(value.getMap());
        break;
    case oxVariant::LIST:
        writeAsciiChar('[');
        mLevels.push_back({Array, 0});
        StreamVariantList(*this, value.getList());
        writeAsciiChar(']');
        mLevels.pop_back();
        break;
    default: {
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

void JsonStreamer::StreamVariantMap(JsonStreamer& streamer, const oxVariant::oxVariantMapImpl& map)
{
    for (const auto& [key, value] : map) {
        if (streamer.mFailed)
            return;
        streamer.fieldVariant(key, value);
    }
}

void JsonStreamer::StreamVariantList(JsonStreamer& streamer, const oxVariant::oxVariantListImpl& list)
{
    for (const oxVariant& value : list) {
        if (streamer.mFailed)
            return;
        streamer.arrayVariant(value);
    }
}

void JsonStreamer::StreamStringList(JsonStreamer& streamer, const std::vector<std::string>& list)
{
    for (const std::string& text : list) {
        if (streamer.mFailed)
            return;
        streamer.arrayString(text);
    }
}

std::string JsonStreamer::ConvertToJsonString(const char* text)
{
    std::string out;
    if (!text || !*text)
        return out;
    const size_t length = std::strlen(text);
    out.reserve(length);
    if (!detail::escapeJson(text, length, [&out](const char* data, size_t n) { out.append(data, n); }))
        out.clear();
    return out;
}

std::string JsonStreamer::ConvertToJsonString(const std::string& text)
{
    return ConvertToJsonString(text.c_str());
}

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
