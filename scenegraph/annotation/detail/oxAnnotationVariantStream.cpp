/*
 * Measures, writes and reads variant maps for a scene stream, choosing the layout by the stream's
 * version. Size, save and load are parallel switches over the variant type, so a change to one
 * payload has to be made in all three. Maps and lists recurse through the value functions, and
 * loading carries a nesting depth along. Read errors are left in the stream, where HasReadFailed
 * shows them.
 */
#include "scenegraph/annotation/detail/oxAnnotationVariantStream.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <string>

namespace ox::annotation::detail {

namespace {

// The first number of a version sits in the upper 16 bits and the second in the lower: 0x6000C is
// 6 and 12.
constexpr uint32_t kVersion608 = 0x60008;
constexpr uint32_t kVersion612 = 0x6000C;

// Fewest bytes a value takes: its type code.
constexpr uint64_t kMinValueBytes = 4;

// diskUsedEntries and loadEntries call value functions that call them back for a nested map.
int64_t diskUsedValue(const oxBaseStream& stream, const oxVariant& value);
void saveValue(oxBaseStream& stream, const oxVariant& value);
void loadValue(oxBaseStream& stream, oxVariant& value, int depth);

// Covers the entries without their count, which the callers add. An entry is key length, key bytes
// and value: "ab" mapped to a bool takes 4 + 2 + 5 = 11 bytes.
int64_t diskUsedEntries(const oxBaseStream& stream, const oxVariantMapImpl& map)
{
    int64_t size = 0;
    for (const auto& [key, value] : map)
        size += 4 + int64_t(key.size()) + diskUsedValue(stream, value);
    return size;
}

// Each result includes the 4-byte type code that saveValue writes first, so a real is 4 + 8 = 12
// and a MAT3D 4 + 9 * 8 = 76.
int64_t diskUsedValue(const oxBaseStream& stream, const oxVariant& value)
{
    switch (value.getType()) {
    case oxVariant::INTEGER:
        return stream.IsVersionAtLeast(kVersion612) ? 12 : 8;
    case oxVariant::REAL:
        return 12;
    case oxVariant::STRING:
        return 8 + int64_t(value.getString().size());
    case oxVariant::BOOL:
        return 5;
    case oxVariant::VEC2D:
        return 20;
    case oxVariant::VEC3D:
        return 28;
    case oxVariant::VEC4D:
        return 36;
    case oxVariant::STRINGLIST: {
        if (!stream.IsVersionAtLeast(kVersion608))
            return 4;
        // Type code and count make 8, then each string adds its length and bytes: "a" and "bc"
        // give 8 + 5 + 6 = 19.
        int64_t size = 8;
        for (const std::string& text : value.getStringList())
            size += 4 + int64_t(text.size());
        return size;
    }
    case oxVariant::MAP:
        return stream.IsVersionAtLeast(kVersion608) ? 8 + diskUsedEntries(stream, value.getMap()) : 4;
    case oxVariant::LIST: {
        if (!stream.IsVersionAtLeast(kVersion612))
            return 4;
        int64_t size = 8;
        for (const oxVariant& element : value.getList())
            size += diskUsedValue(stream, element);
        return size;
    }
    case oxVariant::MAT3D:
        return 76;
    case oxVariant::MAT4D:
        return 132;
    default:
        return 4;
    }
}

// No count goes in front of the numbers, since the type code already fixes how many loadValue asks
// for.
void saveDoubles(oxBaseStream& stream, const double* values, int count)
{
    stream.Write(count, values);
}

void saveValue(oxBaseStream& stream, const oxVariant& value)
{
    const oxVariant::Type type = value.getType();
    // Written in every version, even where the payload below is left out, so that the reader still
    // restores the type and finds the next value.
    stream.Write(int32_t(type));
    switch (type) {
    case oxVariant::INTEGER:
        // Older streams keep just the low 32 bits: 4294967301 is stored as 5.
        if (stream.IsVersionAtLeast(kVersion612))
            stream.Write(int64_t(value.toInteger()));
        else
            stream.Write(int32_t(uint32_t(uint64_t(value.toInteger()) & 0xFFFFFFFFu)));
        break;
    case oxVariant::REAL:
        stream.Write(value.toReal());
        break;
    case oxVariant::STRING:
        stream.Write(value.getString());
        break;
    case oxVariant::BOOL:
        stream.Write(value.toBool());
        break;
    case oxVariant::VEC2D:
        saveDoubles(stream, value.getVec2d(), 2);
        break;
    case oxVariant::VEC3D:
        saveDoubles(stream, value.getVec3d(), 3);
        break;
    case oxVariant::VEC4D:
        saveDoubles(stream, value.getVec4d(), 4);
        break;
    case oxVariant::STRINGLIST:
        if (stream.IsVersionAtLeast(kVersion608)) {
            stream.Write(int32_t(value.getStringList().size()));
            for (const std::string& text : value.getStringList())
                stream.Write(text);
        }
        break;
    case oxVariant::MAP:
        if (stream.IsVersionAtLeast(kVersion608)) {
            stream.Write(int32_t(value.getMap().size()));
            for (const auto& [key, element] : value.getMap()) {
                stream.Write(key);
                saveValue(stream, element);
            }
        }
        break;
    case oxVariant::LIST:
        // Lists need a later version than string lists and maps; a stream between the two gets the
        // type code alone, for which diskUsedValue counts 4.
        if (stream.IsVersionAtLeast(kVersion612)) {
            stream.Write(int32_t(value.getList().size()));
            for (const oxVariant& element : value.getList())
                saveValue(stream, element);
        }
        break;
    case oxVariant::MAT3D:
        saveDoubles(stream, value.getMat3d(), 9);
        break;
    case oxVariant::MAT4D:
        saveDoubles(stream, value.getMat4d(), 16);
        break;
    default:
        break;
    }
}

// count must not exceed the 16 slots of the buffer, enough for a MAT4D. The value is replaced only
// after a successful read.
bool loadDoubles(oxBaseStream& stream, oxVariant& value, int count)
{
    double values[16] = {};
    stream.Read(count, values);
    if (stream.HasReadFailed())
        return false;
    value = oxVariant(values, std::size_t(count));
    return true;
}

// Entries of a nested map or of the top map: count, then key and value each.
void loadEntries(oxBaseStream& stream, oxVariantMapImpl& map, int depth, bool gather)
{
    int32_t count = 0;
    stream.Read(count);
    // An entry takes at least 8 bytes, 4 for the length of an empty key and 4 for a type code, so
    // a count of 1000 needs 8000 bytes left.
    if (stream.HasReadFailed() || !stream.CheckRemaining(count, 4 + kMinValueBytes))
        return;
    for (int32_t i = 0; i < count && !stream.HasReadFailed(); ++i) {
        std::string key;
        stream.Read(key);
        oxVariant element;
        loadValue(stream, element, depth + 1);
        // A value that failed to load is not inserted; the entries before it stay in the map.
        if (stream.HasReadFailed())
            return;
        // Nested maps are gathered through multiInsertAndDestroy; the top map uses insert, which
        // keeps the first value when a key repeats.
        if (gather)
            map.multiInsertAndDestroy(key, element, false);
        else
            map.insert({key, std::move(element)});
    }
}

// A value lies one level below the map or list holding it, and the top map's values are at depth
// 1. With a limit of 64, a value at depth 64 is read and one at 65 fails the stream, whatever its
// type.
void loadValue(oxBaseStream& stream, oxVariant& value, int depth)
{
    if (depth > kMaxVariantDepth) {
        // A chain of nested maps or lists this deep is no metadata a writer
        // produces; recursing on would let a small file exhaust the stack.
        markStreamFailed(stream);
        return;
    }
    int32_t code = 0;
    stream.Read(code);
    if (stream.HasReadFailed())
        return;
    switch (code) {
    case oxVariant::INTEGER:
        if (stream.IsVersionAtLeast(kVersion612)) {
            int64_t integer = 0;
            stream.Read(integer);
            value = oxVariant(integer);
        } else {
            // Read as signed before widening, so a stored 0xFFFFFFFF comes back as -1.
            int32_t integer = 0;
            stream.Read(integer);
            value = oxVariant(int64_t(integer));
        }
        break;
    case oxVariant::REAL: {
        double real = 0.0;
        stream.Read(real);
        value = oxVariant(real);
        break;
    }
    case oxVariant::STRING: {
        std::string text;
        stream.Read(text);
        value = oxVariant(text);
        break;
    }
    case oxVariant::BOOL: {
        bool flag = false;
        stream.Read(flag);
        value = oxVariant(flag);
        break;
    }
    case oxVariant::VEC2D:
        loadDoubles(stream, value, 2);
        break;
    case oxVariant::VEC3D:
        loadDoubles(stream, value, 3);
        break;
    case oxVariant::VEC4D:
        loadDoubles(stream, value, 4);
        break;
    case oxVariant::MAT3D:
        loadDoubles(stream, value, 9);
        break;
    case oxVariant::MAT4D:
        loadDoubles(stream, value, 16);
        break;
    case oxVariant::STRINGLIST: {
        // Set before the version check, so that an older stream, which has no payload here, still
        // yields a value of this type.
        value.setType(oxVariant::STRINGLIST);
        if (!stream.IsVersionAtLeast(kVersion608))
            break;
        int32_t count = 0;
        stream.Read(count);
        if (stream.HasReadFailed() || !stream.CheckRemaining(count, 4))
            break;
        std::vector<std::string>& texts = value.editStringList();
        texts.resize(size_t(count));
        for (std::string& text : texts)
            stream.Read(text);
        break;
    }
    case oxVariant::MAP:
        value.setType(oxVariant::MAP);
        if (stream.IsVersionAtLeast(kVersion608))
            loadEntries(stream, value.editMap(), depth, true);
        break;
    case oxVariant::LIST: {
        value.setType(oxVariant::LIST);
        if (!stream.IsVersionAtLeast(kVersion612))
            break;
        int32_t count = 0;
        stream.Read(count);
        if (stream.HasReadFailed() || !stream.CheckRemaining(count, kMinValueBytes))
            break;
        oxVariantListImpl& list = value.editList();
        list.reserve(size_t(count));
        // push_back returns the new element, which is filled in place one level deeper. The loop
        // stops at the first failure and leaves the elements read so far.
        for (int32_t i = 0; i < count && !stream.HasReadFailed(); ++i)
            loadValue(stream, list.push_back(oxVariant()), depth + 1);
        break;
    }
    // As in saveValue, a type not listed has no payload, so nothing more is read.
    default:
        value.clear();
        break;
    }
}

} // namespace

void markStreamFailed(oxBaseStream& stream)
{
    stream.setStreamError();
    // The stream offers no public way to fail a read other than a count
    // check: a negative count is one it always refuses.
    stream.CheckRemaining(-1, 1);
}

// The 4 is the entry count, which is all an empty map takes.
int64_t diskUsedVariantMap(const oxBaseStream& stream, const oxVariantMapImpl& map)
{
    return 4 + diskUsedEntries(stream, map);
}

// Same layout as a nested map but without a type code in front, which lets loadEntries read both.
void saveVariantMap(oxBaseStream& stream, const oxVariantMapImpl& map)
{
    stream.Write(uint32_t(map.size()));
    for (const auto& [key, value] : map) {
        stream.Write(key);
        saveValue(stream, value);
    }
}

// A failure part way leaves the earlier entries in map, so the caller has to check the stream.
void loadVariantMap(oxBaseStream& stream, oxVariantMapImpl& map)
{
    loadEntries(stream, map, 0, false);
}

} // namespace ox::annotation::detail
