// The property-tree form of the annotation base, its leaders and measure
// leaders, and of its child list.
#include "scenegraph/annotation/detail/oxAnnotationVariantText.h"
#include "scenegraph/annotation/oxAnnotationInterface.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ox {

namespace {

// The major version sits above the low 16 bits and the minor below, so 0x60011 is 6.17 and 0x60016
// is 6.22, and a plain integer comparison puts versions in order.
constexpr uint32_t kVersion617 = 0x60011;
constexpr uint32_t kVersion622 = 0x60016;

using annotation::detail::readBool;
using annotation::detail::readText;

// Indexed by FrameShape, so the order must follow the enum: "diamond" is at 3, as FS_Diamond is.
// The fifteen texts cover 0 to 14; the value 15, which the four mask bits can also hold, has none.
constexpr const char* kFrameShapeTexts[] = {"noframe",  "rectangle", "square",        "diamond", "triangle",
                                            "flagright", "flagleft", "flagboth",      "parallelogram",
                                            "hexagon",  "pentagon",  "circle",        "oblong",  "oblongleft",
                                            "oblongright"};
// Indexed by Leader::HeadType; moving an entry changes the meaning of trees already saved.
constexpr const char* kHeadTexts[] = {"none", "square", "circle", "arrow", "plus", "cross", "triangle"};
constexpr const char* kArrowTexts[] = {"inin", "outout", "inout", "outin"};
// Indexed by AnchorLocation. The two letters follow the enum name, so "bl" (1) is AL_BottomLeft
// while "lb" (7) is AL_LeftBottom.
constexpr const char* kAnchorTexts[] = {"abs", "bl", "bc", "br", "tl", "tc", "tr",
                                        "lb",  "lc", "lt", "rb", "rc", "rt"};

// Exact, case-sensitive search. A text that is not in the table, the empty one included, gives the
// fallback, so an unknown word never makes a read fail.
template <size_t N>
int indexOf(const char* const (&table)[N], const std::string& text, int otherwise)
{
    for (size_t i = 0; i < N; ++i)
        if (text == table[i])
            return int(i);
    return otherwise;
}

// A value past the table takes the fallback's text; the fallback itself must be below N, as it is
// not checked. A frame shape of 15 is written as "rectangle".
template <size_t N>
const char* textOf(const char* const (&table)[N], unsigned value, unsigned otherwise)
{
    return table[value < N ? value : otherwise];
}

// The kind key of a child (and of a view's annotation).
const char* kindText(oxAnnotationInterface::Type type)
{
    // Only the raster kind has a word of its own here; any other value is written as "text".
    return type == oxAnnotationInterface::TYPE_RASTER ? "raster" : "text";
}

} // namespace

// Vectors ---------------------------------------------------------------------

oxVariantListImpl oxAnnotationInterface::Vector2fToJson(const Wm4::Vector2<float>& value)
{
    oxVariantListImpl list;
    list.push_back(oxVariant(double(value[0])));
    list.push_back(oxVariant(double(value[1])));
    return list;
}

oxVariantListImpl oxAnnotationInterface::Vector3fToJson(const Wm4::Vector3<float>& value)
{
    oxVariantListImpl list;
    for (int i = 0; i < 3; ++i)
        list.push_back(oxVariant(double(value[i])));
    return list;
}

namespace {

// Shared by both vector parsers. The count must not exceed 3, the size of the local buffer.
bool parseFloats(const oxVariant& value, float* output, size_t count)
{
    if (value.getType() != oxVariant::LIST || value.getList().size() != count)
        return false;
    // Numbers are gathered here first, so a list such as [1, 2, "x"] is refused without having
    // changed the first two components of the output.
    float parsed[3] = {};
    for (size_t i = 0; i < count; ++i) {
        const oxVariant& element = value.getList()[i];
        if (!element.isNumeric())
            return false;
        parsed[i] = float(element.toReal());
    }
    for (size_t i = 0; i < count; ++i)
        output[i] = parsed[i];
    return true;
}

} // namespace

bool oxAnnotationInterface::ParseVector2f(const oxVariant& value, Wm4::Vector2<float>& output)
{
    // Passing the address of the first component relies on the vector keeping its components next
    // to each other.
    return parseFloats(value, &output[0], 2);
}

bool oxAnnotationInterface::ParseVector3f(const oxVariant& value, Wm4::Vector3<float>& output)
{
    return parseFloats(value, &output[0], 3);
}

bool oxAnnotationInterface::ParseVector3f(const oxVariantMapImpl& map, const std::string& key,
                                          Wm4::Vector3<float>& output)
{
    // True means "nothing wrong", not "found": a caller that needs the key to be present must look
    // it up itself, as MeasureLeader::loadFromVariant does.
    const auto it = map.find(key);
    return it == map.end() || ParseVector3f(it->second, output);
}

// Leaders ---------------------------------------------------------------------

void oxAnnotationInterface::Leader::saveToVariant(oxVariant& value) const
{
    // The map form is the one the reader expects from 6.22 on; no version is passed in, so the
    // older bare list is not produced here.
    oxVariantMapImpl& map = value.setType(oxVariant::MAP).editMap();
    map["pos"] = oxVariant(Vector3fToJson(point));
    map["head"] = textOf(kHeadTexts, head, HT_None);
}

bool oxAnnotationInterface::Leader::loadFromVariant(const oxVariant& value, const oxStreamVersion& version)
{
    // Before 6.22 a leader is just its list of three numbers. The head is not touched and stays
    // HT_None in a fresh Leader.
    if (version.GetPacked() < kVersion622)
        return ParseVector3f(value, point);
    if (value.getType() != oxVariant::MAP)
        return false;
    const oxVariantMapImpl& map = value.getMap();
    // In the map form only a value that is not a map is refused. The point is reset first, so a
    // missing or malformed "pos" leaves a default-constructed point, and an unknown head becomes
    // HT_None.
    point = Wm4::Vector3<float>();
    ParseVector3f(map, "pos", point);
    head = HeadType(indexOf(kHeadTexts, readText(map, "head"), HT_None));
    return true;
}

void oxAnnotationInterface::MeasureLeader::saveToVariant(oxVariant& value) const
{
    oxVariantMapImpl& map = value.setType(oxVariant::MAP).editMap();
    map["arrowdir"] = textOf(kArrowTexts, arrowDirection, AD_InIn);
    map["A"] = oxVariant(Vector3fToJson(a));
    map["B"] = oxVariant(Vector3fToJson(b));
    map["V"] = oxVariant(Vector3fToJson(offset));
}

bool oxAnnotationInterface::MeasureLeader::loadFromVariant(const oxVariant& value, const oxStreamVersion& version)
{
    if (value.getType() != oxVariant::MAP)
        return false;
    const oxVariantMapImpl& map = value.getMap();
    // Older trees carry no arrow direction, so the member keeps its value, AD_InIn in a fresh
    // MeasureLeader.
    if (version.GetPacked() >= kVersion622)
        arrowDirection = ArrowDirection(indexOf(kArrowTexts, readText(map, "arrowdir"), AD_InIn));
    // Unlike a leader's "pos", all three vectors are required. The loop stops at the first bad
    // one, by which time earlier members may already be overwritten; the annotation reader drops
    // such a measure whole.
    for (auto [key, target] : {std::pair{"A", &a}, std::pair{"B", &b}, std::pair{"V", &offset}}) {
        const auto it = map.find(key);
        if (it == map.end() || !ParseVector3f(it->second, *target))
            return false;
    }
    return true;
}

// Annotation ------------------------------------------------------------------

bool oxAnnotationInterface::saveToVariant(oxVariantMapImpl& map) const
{
    map["name"] = mName;
    // Six hex digits and the terminator fit, because each channel is an unsigned char and takes
    // exactly two digits: (255, 128, 0) becomes "ff8000".
    char color[8];
    std::snprintf(color, sizeof color, "%02x%02x%02x", mColor[0], mColor[1], mColor[2]);
    map["color"] = color;
    map["position"] = oxVariant(Vector3fToJson(mPosition));

    oxVariantListImpl leaders;
    // The list gets its full size first, so that each leader fills its own element in place.
    leaders.resize(mLeaders.size());
    for (size_t i = 0; i < mLeaders.size(); ++i)
        mLeaders[i].saveToVariant(leaders[i]);
    map["leaders"] = oxVariant(leaders);

    oxVariantListImpl measures;
    measures.resize(mMeasureLeaders.size());
    for (size_t i = 0; i < mMeasureLeaders.size(); ++i)
        mMeasureLeaders[i].saveToVariant(measures[i]);
    map["measures"] = oxVariant(measures);

    // The flags byte is split into three booleans and a shape text. Bit 4 has no key, so it does
    // not survive a save and a load in this form.
    map["isframelocked"] = isFlagSet(kFrameLockedFlag);
    map["isscalelocked"] = isFlagSet(kScaleLockedFlag);
    map["isignoreztest"] = isFlagSet(kIgnoreZTestFlag);
    map["frameshape"] = textOf(kFrameShapeTexts, mFlags & kFrameShapeMask, FS_Rectangle);

    // The key is left out when there are no children, which the reader takes as an empty list.
    if (getSubAnnotsCount() != 0) {
        oxVariantListImpl children;
        children.resize(getSubAnnotsCount());
        for (size_t i = 0; i < mSubAnnots->size(); ++i) {
            const SubAnnot& entry = (*mSubAnnots)[i];
            oxVariantMapImpl& child = children[i].setType(oxVariant::MAP).editMap();
            // An entry without a child keeps its anchor and no "type": the
            // reader gives it back as an empty entry, where an empty element
            // would have made it refuse the whole annotation.
            if (entry.annotation) {
                // The child writes its own keys into the same map, through the virtual call, and
                // recurses into its own children. The parent adds "type" and "anchorloc"
                // afterwards, since both are needed by the parent's reader: one to create the
                // child, the other for the entry.
                entry.annotation->saveToVariant(child);
                child["type"] = kindText(entry.annotation->getAnnotationType());
            }
            child["anchorloc"] = textOf(kAnchorTexts, entry.anchor, AL_Abs);
        }
        map["children"] = oxVariant(children);
    }
    map["metadata"] = oxVariant(mMetadata);
    return true;
}

// False is returned for a version below 6.17, a malformed position, children nested too deeply or
// a child element that is not a map. Other defects found here leave a message and reading goes on.
// Members read before a failure keep their new values, so a caller should discard the object on
// false.
bool oxAnnotationInterface::loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                                            std::vector<std::string>& errors)
{
    if (version.GetPacked() < kVersion617) {
        errors.emplace_back("invalid version for annotation interface");
        return false;
    }
    SetName(readText(map, "name"));

    std::string color = readText(map, "color");
    // An empty colour text is no defect and leaves the current colour in place.
    if (!color.empty()) {
        bool valid = false;
        if (color.size() == 6) {
            for (char& c : color)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            const unsigned long rgb = std::strtoul(color.c_str(), nullptr, 16);
            // strtoul also answers 0 when it finds no digits, so 0 counts as black only if the
            // text really is "000000"; "zzzzzz" is reported instead. For "ff8000" the shifts give
            // 255, 128 and 0.
            if (rgb != 0 || color == "000000") {
                mColor = Wm4::Vector3<unsigned char>((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
                valid = true;
            }
        }
        if (!valid)
            errors.emplace_back("invalid 'color' field");
    }

    // A missing position passes and keeps the current one; only a value that is present but
    // malformed ends the read.
    if (!ParseVector3f(map, "position", mPosition)) {
        errors.emplace_back("invalid 'position' field");
        return false;
    }

    mLeaders.clear();
    if (const auto it = map.find("leaders"); it != map.end()) {
        if (it->second.getType() != oxVariant::LIST) {
            errors.emplace_back("invalid 'leaders' field");
        } else {
            // A bad element costs only itself: it is reported and skipped, so the list can end up
            // shorter than the stored one and indexes may shift.
            for (const oxVariant& element : it->second.getList()) {
                Leader leader;
                if (leader.loadFromVariant(element, version))
                    mLeaders.push_back(leader);
                else
                    errors.emplace_back("invalid 'leaders' field content");
            }
        }
    }

    mMeasureLeaders.clear();
    if (const auto it = map.find("measures"); it != map.end()) {
        if (it->second.getType() != oxVariant::LIST) {
            errors.emplace_back("invalid 'measures' field");
        } else {
            for (const oxVariant& element : it->second.getList()) {
                MeasureLeader measure;
                if (measure.loadFromVariant(element, version))
                    mMeasureLeaders.push_back(measure);
                else
                    errors.emplace_back("invalid 'measures' field content");
            }
        }
    }

    // The byte is rebuilt from zero, which the OR of the shape below depends on: leftover low bits
    // would mix with the new shape.
    mFlags = 0;
    setFlag(kFrameLockedFlag, readBool(map, "isframelocked"));
    setFlag(kScaleLockedFlag, readBool(map, "isscalelocked"));
    setFlag(kIgnoreZTestFlag, readBool(map, "isignoreztest"));
    const std::string shape = readText(map, "frameshape");
    // The index is at most 14 and so stays within the low four bits. A locked frame with "circle"
    // gives 0x80 | 0x0B = 0x8B.
    mFlags = uint8_t(mFlags | indexOf(kFrameShapeTexts, shape, FS_Rectangle));

    // Children and metadata are read only from 6.22 on; an older tree ends here as a success.
    if (version.GetPacked() < kVersion622)
        return true;

    // "childs" is accepted as a second spelling, but is looked at only when "children" is absent.
    auto children = map.find("children");
    if (children == map.end())
        children = map.find("childs");
    if (children != map.end() && children->second.getType() == oxVariant::LIST) {
        // The guard must live as long as the loop below, because the nested loadFromVariant calls
        // made there are what it counts.
        ReadDepthGuard depth;
        // For a nested annotation, false makes the level above skip just this one, so the outer
        // part of a deep tree still loads.
        if (depth.tooDeep()) {
            errors.emplace_back("too deeply nested children");
            return false;
        }
        for (const oxVariant& element : children->second.getList()) {
            if (element.getType() != oxVariant::MAP)
                return false;
            const oxVariantMapImpl& childMap = element.getMap();
            SubAnnot entry;
            entry.anchor = AnchorLocation(indexOf(kAnchorTexts, readText(childMap, "anchorloc"), AL_Abs));
            // True when the map holds no key besides "anchorloc": {"anchorloc": "tl"} compares 1
            // with 1 and {} compares 0 with 0, while {"type": "text"} compares 1 with 0 and goes
            // on to create a child.
            const bool onlyAnchor = childMap.size() == (childMap.contains("anchorloc") ? 1u : 0u);
            if (onlyAnchor) {
                // What saveToVariant writes for an entry without a child.
                editSubAnnots().push_back(std::move(entry));
                continue;
            }
            const std::string type = readText(childMap, "type");
            // The pointer holds the new child from the start, so skipping it below releases it.
            oxPointer<oxAnnotationInterface> child;
            if (type == "text")
                child = CreateOfType(TYPE_TEXT);
            else if (type == "raster")
                child = CreateOfType(TYPE_RASTER);
            if (!child) {
                errors.emplace_back("invalid annotation type");
                continue;
            }
            // The child adds its messages to the same error list. If it fails, its entry is
            // dropped along with its anchor, and its siblings are still read.
            if (!child->loadFromVariant(childMap, version, errors))
                continue;
            entry.annotation = child;
            editSubAnnots().push_back(std::move(entry));
        }
    }

    const auto metadata = map.find("metadata");
    mMetadata.clear();
    if (metadata != map.end()) {
        // A map is taken as it is; any other type goes through toMap.
        oxVariantMapImpl read =
            metadata->second.getType() == oxVariant::MAP ? metadata->second.getMap() : metadata->second.toMap();
        // Checked on the local copy before it is stored: metadata nested too deeply leaves the
        // member empty and adds a message, but the load still succeeds.
        if (oxSemanticMetaData::FitsVariantDepth(read))
            mMetadata = std::move(read);
        else
            errors.push_back(annotation::detail::tooDeepMetadataMessage());
    }
    return true;
}

} // namespace ox
