/*
 * Stores named attributes and defines how variant values are written to and read from scene
 * streams. The public static functions wrap a recursive writer, a recursive reader and a size
 * calculation, which have to agree byte for byte at each stream version. Before writing, the Save
 * functions measure the nesting with the same limit the reader applies, so a value that could not
 * be read back fails the save. On the reading side a failed stream is the one error signal: the
 * loops stop on it and each enclosing value is cleared as the calls return.
 */
#include "scenegraph/metadata/oxSemanticMetaData.h"

#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxLog.h"

#include <utility>
#include <vector>

namespace ox {

OX_IMPLEMENT_RTTI(oxSemanticMetaData, "oxCore.oxSemanticMetaData", oxMetadataInterface)
OX_IMPLEMENT_FACTORY(oxSemanticMetaData)

namespace {

// Packed as major version in the upper 16 bits and minor in the lower, so 0x60008 is 6.08 and
// 0x6000C is 6.12.
constexpr uint32_t kVersion608 = 0x60008;
constexpr uint32_t kVersion612 = 0x6000C;

// Smallest encodings, used to bound counts read from a stream before anything
// is allocated: a stream string is at least its length field, a value at least
// its code, a map entry both.
constexpr uint64_t kMinString = 4;
constexpr uint64_t kMinValue = 4;
constexpr uint64_t kMinEntry = kMinString + kMinValue;

// A length field of 4 bytes, then the characters without a terminator: "abc" takes 7 bytes.
int64_t stringSize(const std::string& text)
{
    return 4 + int64_t(text.size());
}

// This test and the next are shared by the writer, the reader, the size calculation and the depth
// check. Testing the version differently in one of them would make the sizes or the read position
// drift apart.
bool carriesStringListsAndMaps(const oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(kVersion608);
}

bool carriesWideIntegersAndLists(const oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(kVersion612);
}

// A damaged stream cannot be resynchronised: its rest is dropped and one read
// past the end marks it failed, which every kind of stream reports the same way.
void abandon(oxBaseStream& stream)
{
    stream.Skip(stream.GetRemainingBytes());
    char past = 0;
    // Nothing is left after the skip, so this read has to fail, and the loops that test
    // HasReadFailed then unwind.
    stream.Read(past);
}

// Whether the non-empty maps and lists of value nest at most levels deep,
// counting only the kinds the stream carries (the others are written as their
// code alone). The walk goes no deeper than the limit.
bool nestsWithin(const oxVariant& value, int levels, bool maps, bool lists)
{
    // With maps false a map matches neither branch and counts as fitting, since its entries will
    // not be written.
    if (value.getType() == oxVariant::MAP && maps) {
        const oxVariantMapImpl& map = value.getMap();
        // Tested before the level limit, as the reader also accepts an empty container at any
        // depth.
        if (map.empty())
            return true;
        if (levels == 0)
            return false;
        for (const auto& entry : map)
            if (!nestsWithin(entry.second, levels - 1, maps, lists))
                return false;
    } else if (value.getType() == oxVariant::LIST && lists) {
        const oxVariantListImpl& list = value.getList();
        if (list.empty())
            return true;
        if (levels == 0)
            return false;
        for (const oxVariant& item : list)
            if (!nestsWithin(item, levels - 1, maps, lists))
                return false;
    }
    return true;
}

// The entries of a map stand one level below it, as loadEntries reads them.
bool mapNestsWithin(const oxVariantMapImpl& map, int levels, bool maps, bool lists)
{
    // The map itself uses up one level: of 128 levels its values get 127, matching LoadVariantMap,
    // which starts its values at depth 1.
    for (const auto& entry : map)
        if (!nestsWithin(entry.second, levels - 1, maps, lists))
            return false;
    return true;
}

// The reader refuses what nests deeper than it reads, and then the whole
// stream with it: such a value must fail the save rather than the next load.
void refuseTooDeep(oxBaseStream& stream)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
        << "Scene stream save: a variant value nests maps or lists deeper than " << oxSemanticMetaData::kMaxVariantDepth
        << " levels, which no reader takes back; the save fails";
    stream.setStreamError();
}

// Declared ahead because loadEntries and loadVariant call each other for nested maps.
void loadVariant(oxBaseStream& stream, oxVariant& value, int depth);

void loadEntries(oxBaseStream& stream, uint64_t count, oxVariantMapImpl& map, int depth, bool merge)
{
    for (uint64_t i = 0; i < count && !stream.HasReadFailed(); ++i) {
        std::string name;
        stream.Read(name);
        oxVariant entry;
        loadVariant(stream, entry, depth);
        // An entry whose name or value was cut short is dropped; those read before it stay in the
        // map.
        if (stream.HasReadFailed())
            return;
        // Duplicate names are treated differently by level: a nested map gathers both values under
        // the name, while the outermost map keeps the value it already has.
        if (merge)
            map.multiInsertAndDestroy(name, entry, false);
        else
            map.insert({std::move(name), std::move(entry)});
    }
}

void loadDoubles(oxBaseStream& stream, oxVariant& value, int count)
{
    // Sized for the largest caller, the 16 doubles of MAT4D; a greater count would overrun it.
    double values[16] = {};
    stream.Read(count, values);
    if (stream.HasReadFailed())
        value.clear();
    else
        value = oxVariant(values, size_t(count));
}

void loadVariant(oxBaseStream& stream, oxVariant& value, int depth)
{
    int32_t code = oxVariant::UNKNOWN;
    stream.Read(code);
    value.clear();
    if (stream.HasReadFailed())
        return;
    switch (code) {
    case oxVariant::INTEGER:
        if (carriesWideIntegersAndLists(stream)) {
            int64_t number = 0;
            stream.Read(number);
            value = number;
        } else {
            // Widening keeps the sign, so a stored -1 is still -1 as a 64-bit value.
            int32_t number = 0;
            stream.Read(number);
            value = int64_t(number);
        }
        break;
    case oxVariant::REAL: {
        double number = 0.0;
        stream.Read(number);
        value = number;
        break;
    }
    case oxVariant::STRING: {
        std::string text;
        stream.Read(text);
        value = std::move(text);
        break;
    }
    case oxVariant::BOOL: {
        bool flag = false;
        stream.Read(flag);
        value = flag;
        break;
    }
    case oxVariant::VEC2D: loadDoubles(stream, value, 2); break;
    case oxVariant::VEC3D: loadDoubles(stream, value, 3); break;
    case oxVariant::VEC4D: loadDoubles(stream, value, 4); break;
    case oxVariant::MAT3D: loadDoubles(stream, value, 9); break;
    case oxVariant::MAT4D: loadDoubles(stream, value, 16); break;
    case oxVariant::STRINGLIST: {
        // The type is set before the version test, so an older stream yields an empty string list
        // rather than an UNKNOWN value. Maps and lists below do the same.
        std::vector<std::string>& strings = value.setType(oxVariant::STRINGLIST).editStringList();
        if (!carriesStringListsAndMaps(stream))
            break;
        int32_t count = 0;
        stream.Read(count);
        if (!stream.CheckRemaining(count, kMinString))
            break;
        // Grown as read rather than sized from the count, so a damaged count
        // costs no more memory than the data that is really there.
        for (int32_t i = 0; i < count && !stream.HasReadFailed(); ++i)
            stream.Read(strings.emplace_back());
        break;
    }
    case oxVariant::MAP: {
        value.setType(oxVariant::MAP);
        if (!carriesStringListsAndMaps(stream))
            break;
        int32_t count = 0;
        stream.Read(count);
        if (!stream.CheckRemaining(count, kMinEntry))
            break;
        // Depth counts the containers around this value, starting at 0 for LoadVariant. Depths 0
        // to 127 may hold entries, which makes 128 levels; a non-empty map at depth 128 gives up
        // the stream. This bound also limits the recursion that stream data can cause.
        if (count > 0 && depth >= oxSemanticMetaData::kMaxVariantDepth) {
            abandon(stream);
            break;
        }
        loadEntries(stream, uint64_t(count), value.editMap(), depth + 1, true);
        break;
    }
    case oxVariant::LIST: {
        value.setType(oxVariant::LIST);
        if (!carriesWideIntegersAndLists(stream))
            break;
        int32_t count = 0;
        stream.Read(count);
        if (!stream.CheckRemaining(count, kMinValue))
            break;
        // Same limit as for maps, so mixed nesting of maps and lists shares one depth count.
        if (count > 0 && depth >= oxSemanticMetaData::kMaxVariantDepth) {
            abandon(stream);
            break;
        }
        oxVariantListImpl& list = value.editList();
        // Each item is appended empty and then read in place through the reference push_back
        // returns.
        for (int32_t i = 0; i < count && !stream.HasReadFailed(); ++i)
            loadVariant(stream, list.push_back(oxVariant()), depth + 1);
        break;
    }
    default:
        // Codes that carry nothing in a stream (dates, user data, unknown ones).
        break;
    }
    // Discards a partly read value. Since each enclosing call gets here too, a failure deep inside
    // a tree leaves the outermost value empty as well.
    if (stream.HasReadFailed())
        value.clear();
}

void writeVariant(oxBaseStream& stream, const oxVariant& value)
{
    const oxVariant::Type type = value.getType();
    stream.Write(int32_t(type));
    switch (type) {
    case oxVariant::INTEGER:
        // Before 6.12 only the low 32 bits are written: 4294967301, which is 2^32 + 5, goes out as
        // 5.
        if (carriesWideIntegersAndLists(stream))
            stream.Write(value.toInteger());
        else
            stream.Write(int32_t(uint32_t(uint64_t(value.toInteger()))));
        break;
    case oxVariant::REAL: stream.Write(value.toReal()); break;
    case oxVariant::STRING: stream.Write(value.getString()); break;
    case oxVariant::BOOL: stream.Write(value.toBool()); break;
    case oxVariant::VEC2D: stream.Write(2, value.getVec2d()); break;
    case oxVariant::VEC3D: stream.Write(3, value.getVec3d()); break;
    case oxVariant::VEC4D: stream.Write(4, value.getVec4d()); break;
    case oxVariant::MAT3D: stream.Write(9, value.getMat3d()); break;
    case oxVariant::MAT4D: stream.Write(16, value.getMat4d()); break;
    case oxVariant::STRINGLIST:
        // When the version lacks this payload the type code already written stands alone, and the
        // reader stops at the same point without looking for a count.
        if (carriesStringListsAndMaps(stream)) {
            const std::vector<std::string>& strings = value.getStringList();
            stream.Write(int32_t(strings.size()));
            for (const std::string& text : strings)
                stream.Write(text);
        }
        break;
    case oxVariant::MAP:
        if (carriesStringListsAndMaps(stream)) {
            const oxVariantMapImpl& map = value.getMap();
            stream.Write(int32_t(map.size()));
            // Each entry costs at least a 4-byte name length and a 4-byte code, which is the
            // minimum the reader checks the count against.
            for (const auto& [name, entry] : map) {
                stream.Write(name);
                writeVariant(stream, entry);
            }
        }
        break;
    case oxVariant::LIST:
        if (carriesWideIntegersAndLists(stream)) {
            const oxVariantListImpl& list = value.getList();
            stream.Write(int32_t(list.size()));
            for (const oxVariant& item : list)
                writeVariant(stream, item);
        }
        break;
    // Other types end after their code and read back as UNKNOWN.
    default: break;
    }
}

} // namespace

oxSemanticMetaData::oxSemanticMetaData() : oxMetadataInterface(MetadataTypeId)
{}

oxSemanticMetaData::~oxSemanticMetaData() = default;

void oxSemanticMetaData::addAndDestroy(oxVariantMapImpl& source)
{
    for (auto& [name, value] : source)
        mAttributes.multiInsertAndDestroy(name, value, false);
}

void oxSemanticMetaData::addAndDestroy(const std::string& name, oxVariant& value)
{
    mAttributes.multiInsertAndDestroy(name, value, false);
}

int64_t oxSemanticMetaData::GetDiskUsedVariant(const oxBaseStream& stream, const oxVariant& value)
{
    switch (value.getType()) {
    // Each size includes the 4-byte type code, so an integer takes 4 + 8 bytes from 6.12 and 4 + 4
    // before.
    case oxVariant::INTEGER: return carriesWideIntegersAndLists(stream) ? 12 : 8;
    case oxVariant::REAL: return 12;
    case oxVariant::STRING: return 4 + stringSize(value.getString());
    case oxVariant::BOOL: return 5;
    case oxVariant::VEC2D: return 4 + 2 * 8;
    case oxVariant::VEC3D: return 4 + 3 * 8;
    case oxVariant::VEC4D: return 4 + 4 * 8;
    case oxVariant::MAT3D: return 4 + 9 * 8;
    case oxVariant::MAT4D: return 4 + 16 * 8;
    case oxVariant::STRINGLIST: {
        if (!carriesStringListsAndMaps(stream))
            return 4;
        // Code and count take 4 bytes each; the strings "a" and "bc" then add 5 and 6, for 19 in
        // total.
        int64_t size = 8;
        for (const std::string& text : value.getStringList())
            size += stringSize(text);
        return size;
    }
    case oxVariant::MAP: {
        if (!carriesStringListsAndMaps(stream))
            return 4;
        int64_t size = 8;
        for (const auto& [name, entry] : value.getMap())
            size += stringSize(name) + GetDiskUsedVariant(stream, entry);
        return size;
    }
    case oxVariant::LIST: {
        if (!carriesWideIntegersAndLists(stream))
            return 4;
        int64_t size = 8;
        for (const oxVariant& item : value.getList())
            size += GetDiskUsedVariant(stream, item);
        return size;
    }
    default: return 4;
    }
}

bool oxSemanticMetaData::FitsVariantDepth(const oxVariant& value)
{
    // Counts both maps and lists whatever the stream version, so a value that passes here also
    // passes the check in SaveVariant for older streams.
    return nestsWithin(value, kMaxVariantDepth, true, true);
}

bool oxSemanticMetaData::FitsVariantDepth(const oxVariantMapImpl& map)
{
    return mapNestsWithin(map, kMaxVariantDepth, true, true);
}

void oxSemanticMetaData::SaveVariant(oxBaseStream& stream, const oxVariant& value)
{
    // Only containers this stream's version carries are counted, so deeply nested lists do not
    // fail a save before 6.12, where each list is just a code.
    if (!nestsWithin(value, kMaxVariantDepth, carriesStringListsAndMaps(stream), carriesWideIntegersAndLists(stream)))
        refuseTooDeep(stream);
    // Also reached after a refusal, so the bytes written still match the size GetDiskUsedVariant
    // reports.
    writeVariant(stream, value);
}

void oxSemanticMetaData::LoadVariant(oxBaseStream& stream, oxVariant& value)
{
    loadVariant(stream, value, 0);
}

int64_t oxSemanticMetaData::GetDiskUsedVariantMap(const oxBaseStream& stream, const oxVariantMapImpl& map)
{
    // Only the entry count: unlike a map held in a variant, the outermost map has no type code.
    // One integer named "ab" at 6.12 gives 4 + 6 + 12 = 22.
    int64_t size = 4;
    for (const auto& [name, entry] : map)
        size += stringSize(name) + GetDiskUsedVariant(stream, entry);
    return size;
}

void oxSemanticMetaData::SaveVariantMap(oxBaseStream& stream, const oxVariantMapImpl& map)
{
    if (!mapNestsWithin(map, kMaxVariantDepth, carriesStringListsAndMaps(stream), carriesWideIntegersAndLists(stream)))
        refuseTooDeep(stream);
    stream.Write(uint32_t(map.size()));
    for (const auto& [name, entry] : map) {
        stream.Write(name);
        writeVariant(stream, entry);
    }
}

void oxSemanticMetaData::LoadVariantMap(oxBaseStream& stream, oxVariantMapImpl& map)
{
    uint32_t count = 0;
    stream.Read(count);
    // Widened to 64 bits so that a count above the int32 range stays positive and is judged by its
    // real size. On rejection the map is left as it was.
    if (!stream.CheckRemaining(int64_t(count), kMinEntry))
        return;
    // Depth 1 accounts for the level this map itself takes up.
    loadEntries(stream, count, map, 1, false);
}

void oxSemanticMetaData::Load(oxBaseStream& stream, oxLink* link)
{
    oxMetadataInterface::Load(stream, link);
    // Entries already present survive a load, because the map is not cleared first.
    LoadVariantMap(stream, mAttributes);
}

void oxSemanticMetaData::Save(oxBaseStream& stream) const
{
    oxMetadataInterface::Save(stream);
    SaveVariantMap(stream, mAttributes);
}

int64_t oxSemanticMetaData::GetDiskUsed(const oxBaseStream& stream) const
{
    return oxMetadataInterface::GetDiskUsed(stream) + GetDiskUsedVariantMap(stream, mAttributes);
}

bool oxSemanticMetaData::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxSemanticMetaData;
    else if (!target->IsDerived(TYPE))
        return false;
    // The cast relies on the type test above; a target of another class has already been turned
    // away.
    static_cast<oxSemanticMetaData*>(target)->mAttributes = mAttributes;
    return oxMetadataInterface::Clone(target);
}

} // namespace ox
