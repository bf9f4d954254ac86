/*
 * Builds, edits and stores text annotations made of lines, each a list of segments. Plain text
 * enters through setText and leaves through toString, while the stream and the variant map also
 * carry the text properties that a segment may own. The annotation holds default properties, and
 * in the variant form a segment records only how it differs from them. The stream layout changes
 * at 6.14, 6.15 and 6.17, so saving, loading and the size methods must be kept in step.
 */
#include "scenegraph/annotation/oxAnnotationText.h"

#include "scenegraph/annotation/detail/oxAnnotationVariantText.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxStringUtils.h"

#include <cmath>
#include <cstring>

namespace ox {

namespace {

constexpr uint32_t kVersion614 = 0x6000E;
constexpr uint32_t kVersion615 = 0x6000F;
constexpr uint32_t kVersion617 = 0x60011;

// Fewest bytes of a segment: length, type and property flag from 6.17; an
// empty stream string and the property flag before.
uint64_t minSegmentBytes(const oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(kVersion617) ? 4 : 5;
}

// The longest prefix of at most limit bytes that does not end inside a UTF-8
// sequence: a cut before a continuation byte moves back to the start of its
// character. Bytes that are not UTF-8 are cut where the limit falls.
size_t utf8Prefix(const char* text, size_t length, size_t limit)
{
    // With limit 5 and "abcd" followed by a three-byte character, the byte at 5 is a continuation
    // byte, so the cut moves back to 4 and the character is dropped whole.
    if (length <= limit)
        return length;
    size_t cut = limit;
    // A character is at most four bytes: never walk back further than three.
    for (size_t back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    // Three steps back and still no lead byte: this is not UTF-8, so the plain limit holds.
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        return limit;
    return cut;
}

} // namespace

// Text properties ---------------------------------------------------------------

oxAnnotationText::TextProperties::TextProperties(const std::string& fontName, float heightEm) : mFontName(fontName)
{
    setFontHeightEm(heightEm);
}

// The height is stored in hundredths of an em, so 1.25 becomes 125, and 655.35 is the largest
// value that fits 16 bits. The negated comparison also catches NaN, which becomes that maximum;
// negative heights become 0.
void oxAnnotationText::TextProperties::setFontHeightEm(float em)
{
    if (!(em < 655.35f))
        em = 655.35f;
    if (em < 0.0f)
        em = 0.0f;
    mFontHeight = static_cast<uint16_t>(std::lround(em * 100.0f));
}

bool oxAnnotationText::TextProperties::scaleFontHeight(float factor)
{
    float scaled = float(mFontHeight) * factor;
    // Out of the 16 bits (or NaN) the conversion would be undefined.
    scaled = std::isnan(scaled) ? 0.0f : std::fmin(std::fmax(scaled, 0.0f), 65535.0f);
    // The fraction is cut off, not rounded: 125 scaled by 0.5 gives 62. A result of 0 or an
    // unchanged height returns false and keeps the old height, so shrinking does not bring a
    // height down to 0.
    const uint16_t height = static_cast<uint16_t>(scaled);
    if (height == 0 || height == mFontHeight)
        return false;
    mFontHeight = height;
    return true;
}

void oxAnnotationText::TextProperties::setProperty(BooleanTextProperties property, bool on)
{
    mBooleanProperties = on ? uint8_t(mBooleanProperties | property) : uint8_t(mBooleanProperties & ~property);
}

// The low 16 bits are the height in hundredths, the next 8 the property flags, and the top 8 go to
// mSpare: 0x0001007D sets height 125, flags 0x01 and spare 0.
void oxAnnotationText::TextProperties::setPropertyWord(uint32_t word)
{
    mFontHeight = uint16_t(word & 0xFFFFu);
    mBooleanProperties = uint8_t((word >> 16) & 0xFFu);
    mSpare = uint8_t(word >> 24);
}

int64_t oxAnnotationText::TextProperties::getDiskUsed(const oxBaseStream&) const
{
    // The 8 bytes are the font name's length and the property word, 4 each.
    return int64_t(mFontName.size()) + 8;
}

void oxAnnotationText::TextProperties::save(oxBaseStream& stream) const
{
    stream.Write(mFontName);
    stream.Write(getPropertyWord());
}

void oxAnnotationText::TextProperties::load(oxBaseStream& stream)
{
    stream.Read(mFontName);
    uint32_t word = getPropertyWord();
    stream.Read(word);
    setPropertyWord(word);
}

// With a reference only the differing keys are written, without one all four. loadFromVariant
// keeps the current value for a missing key, so the reader has to start from a copy of the same
// reference to get the full set back.
void oxAnnotationText::TextProperties::saveToVariant(oxVariantMapImpl& map, const TextProperties* reference) const
{
    if (!reference || reference->mFontHeight != mFontHeight)
        map["heightem"] = oxVariant(double(getFontHeightEm()));
    if (!reference || reference->isPropertySet(BOLD) != isPropertySet(BOLD))
        map["bold"] = isPropertySet(BOLD);
    if (!reference || reference->isPropertySet(ITALIC) != isPropertySet(ITALIC))
        map["italic"] = isPropertySet(ITALIC);
    if (!reference || reference->mFontName != mFontName)
        map["font"] = mFontName;
}

void oxAnnotationText::TextProperties::loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion&)
{
    if (const auto it = map.find("heightem"); it != map.end())
        setFontHeightEm(float(it->second.toReal()));
    if (const auto it = map.find("bold"); it != map.end())
        setProperty(BOLD, it->second.toBool());
    if (const auto it = map.find("italic"); it != map.end())
        setProperty(ITALIC, it->second.toBool());
    // Tested first, so that a missing key does not replace the current font.
    if (map.contains("font"))
        mFontName = annotation::detail::readText(map, "font");
}

// Segments ----------------------------------------------------------------------

oxAnnotationText::TextSegment::TextSegment(const char* text, SegmentType type) : mType(type)
{
    setText(text, 0);
}

oxAnnotationText::TextSegment::TextSegment(const std::string& text, SegmentType type) : mType(type)
{
    setText(text);
}

oxAnnotationText::TextSegment::TextSegment(const TextSegment& other)
{
    *this = other;
}

oxAnnotationText::TextSegment& oxAnnotationText::TextSegment::operator=(const TextSegment& other)
{
    if (this == &other)
        return *this;
    mType = other.mType;
    const char* text = other.getText();
    setText(text, std::strlen(text));
    // Each segment owns its properties, so they are cloned; a source without them also removes
    // those held here.
    mTextProperties = other.mTextProperties ? std::make_unique<TextProperties>(*other.mTextProperties) : nullptr;
    return *this;
}

// A length of 0 means that text ends at its zero byte and is measured here. The old buffer is
// freed first, so text must not point into it. Empty input leaves mText null and mLength 0;
// otherwise the buffer holds one byte more than mLength for the closing zero. kMaxSegmentBytes has
// to fit the 16 bits of mLength.
void oxAnnotationText::TextSegment::setText(const char* text, uint64_t length)
{
    mText.reset();
    mLength = 0;
    if (!text)
        return;
    if (length == 0)
        length = std::strlen(text);
    if (length == 0)
        return;
    const size_t kept = utf8Prefix(text, size_t(length), kMaxSegmentBytes);
    mText = std::make_unique<char[]>(kept + 1);
    std::memcpy(mText.get(), text, kept);
    mText[kept] = '\0';
    mLength = uint16_t(kept);
}

void oxAnnotationText::TextSegment::setText(const std::string& text)
{
    setText(text.data(), text.size());
}

void oxAnnotationText::TextSegment::setTextProperties(const TextProperties& properties)
{
    if (!mTextProperties)
        mTextProperties = std::make_unique<TextProperties>();
    *mTextProperties = properties;
}

int64_t oxAnnotationText::TextSegment::getDiskUsed(const oxBaseStream& stream) const
{
    // Must match save: "abc" without its own properties takes 3 + 4 = 7 bytes from 6.17 and 3 + 5
    // = 8 before.
    int64_t size = stream.IsVersionAtLeast(kVersion617) ? int64_t(mLength) + 4
                                                         : int64_t(std::strlen(getText())) + 5;
    if (mTextProperties)
        size += mTextProperties->getDiskUsed(stream);
    return size;
}

void oxAnnotationText::TextSegment::save(oxBaseStream& stream) const
{
    if (stream.IsVersionAtLeast(kVersion617)) {
        stream.Write(mLength);
        stream.Write(int(mLength), getText());
        stream.Write(uint8_t(mType));
    } else {
        // This form has no place for the type, so SUB and SUP segments come back as STD.
        stream.Write(std::string(getText()));
    }
    stream.Write(bool(mTextProperties));
    if (mTextProperties)
        mTextProperties->save(stream);
}

void oxAnnotationText::TextSegment::load(oxBaseStream& stream)
{
    // Cleared first, so a segment reused by loadLines keeps neither its old text nor its old
    // properties when the read stops early.
    mText.reset();
    mLength = 0;
    mTextProperties.reset();
    if (stream.IsVersionAtLeast(kVersion617)) {
        uint16_t length = 0;
        stream.Read(length);
        if (!stream.CheckRemaining(length, 1))
            return;
        std::string text(length, '\0');
        stream.Read(int(length), text.data());
        // Taken as written: the writer already kept it to whole characters.
        if (length != 0) {
            mText = std::make_unique<char[]>(size_t(length) + 1);
            std::memcpy(mText.get(), text.data(), length);
            mText[length] = '\0';
            mLength = length;
        }
        uint8_t type = STD;
        stream.Read(type);
        mType = SegmentType(type);
    } else {
        std::string text;
        stream.Read(text);
        // An older string may be longer than a segment can hold; setText cuts it to
        // kMaxSegmentBytes.
        setText(text);
        mType = STD;
    }
    bool hasProperties = false;
    stream.Read(hasProperties);
    if (hasProperties && !stream.HasReadFailed()) {
        mTextProperties = std::make_unique<TextProperties>();
        mTextProperties->load(stream);
    }
}

// Text annotation -----------------------------------------------------------------

oxAnnotationText::oxAnnotationText() : oxAnnotationInterface(TYPE_TEXT)
{}

oxAnnotationText::oxAnnotationText(const oxAnnotationText& other) : oxAnnotationInterface(TYPE_TEXT)
{
    *this = other;
}

oxAnnotationText& oxAnnotationText::operator=(const oxAnnotationText& other)
{
    if (this == &other)
        return *this;
    oxAnnotationInterface::operator=(other);
    defaultTextProperties = other.defaultTextProperties;
    lines = other.lines;
    return *this;
}

oxAnnotationText::~oxAnnotationText() = default;

void oxAnnotationText::setText(const std::string& text)
{
    lines.clear();
    std::string copy = text;
    // Pairs go first: replacing a lone "\r" before them would make two line ends out of one
    // "\r\n". The text "a\r\nb\rc" becomes the lines a, b and c, each with one STD segment.
    oxStringUtils::ReplaceAllOccurences(copy, "\r\n", "\n");
    oxStringUtils::ReplaceAllOccurences(copy, "\r", "\n");
    for (const std::string& part : oxStringUtils::Split(copy, '\n', false)) {
        Line line;
        line.emplace_back(part, TextSegment::STD);
        lines.push_back(std::move(line));
    }
}

// Types and text properties are lost here; a line break goes between lines but not after the last.
void oxAnnotationText::toString(std::string& text) const
{
    text.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            text += '\n';
        for (const TextSegment& segment : lines[i])
            text.append(segment.getText(), segment.getLength());
    }
}

void oxAnnotationText::trim(bool start, bool end)
{
    // Segments are trimmed before lines, since a line made only of empty segments loses them here
    // and can then be dropped below. Lines "", "a" and "" trimmed on both sides leave "a"; empty
    // segments and lines between filled ones stay.
    for (Line& line : lines) {
        if (end)
            while (!line.empty() && line.back().empty())
                line.pop_back();
        if (start) {
            size_t first = 0;
            while (first < line.size() && line[first].empty())
                ++first;
            line.erase(line.begin(), line.begin() + long(first));
        }
    }
    if (end)
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
    if (start) {
        size_t first = 0;
        while (first < lines.size() && lines[first].empty())
            ++first;
        lines.erase(lines.begin(), lines.begin() + long(first));
    }
}

int64_t oxAnnotationText::getDiskUsed(const oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion615))
        return getDiskUsedPrior_6_15(stream);
    // The 12 bytes are the font name's length, the property word and the line count; each line
    // then adds 4 for its segment count.
    int64_t size = oxAnnotationInterface::getDiskUsed(stream) + int64_t(defaultTextProperties.getFontName().size()) + 12;
    for (const Line& line : lines) {
        size += 4;
        for (const TextSegment& segment : line)
            size += segment.getDiskUsed(stream);
    }
    return size;
}

// Follows the layout that loadPrior_6_15 reads. Each leader is three 4-byte floats, with a 4-byte
// count before them, and the closing 16 bytes are 12 for the position, 3 for the colour and 1 for
// the flags.
int64_t oxAnnotationText::getDiskUsedPrior_6_15(const oxBaseStream& stream) const
{
    int64_t size = stream.IsVersionAtLeast(kVersion614) ? int64_t(GetName().size()) + 4 : 0;
    size += int64_t(defaultTextProperties.getFontName().size()) + 12;
    size += 12 * int64_t(getLeaders().size()) + 4;
    for (const Line& line : lines) {
        size += 4;
        for (const TextSegment& segment : line)
            size += segment.getDiskUsed(stream);
    }
    return size + 16;
}

void oxAnnotationText::save(oxBaseStream& stream) const
{
    // Streams below 6.15 can be read and measured, but not written.
    if (!stream.IsVersionAtLeast(kVersion615)) {
        stream.setStreamError();
        return;
    }
    oxAnnotationInterface::save(stream);
    defaultTextProperties.save(stream);
    stream.Write(uint32_t(lines.size()));
    for (const Line& line : lines) {
        stream.Write(uint32_t(line.size()));
        for (const TextSegment& segment : line)
            segment.save(stream);
    }
}

void oxAnnotationText::loadLines(oxBaseStream& stream)
{
    uint32_t count = 0;
    stream.Read(count);
    // A line takes at least the 4 bytes of its segment count, so a count of 1000 needs 4000 more
    // bytes. A count that the rest of the stream cannot hold is refused before resize takes memory
    // for it; the segment count below gets the same test.
    if (!stream.CheckRemaining(int64_t(count), 4))
        return;
    lines.resize(count);
    for (Line& line : lines) {
        uint32_t segments = 0;
        stream.Read(segments);
        if (!stream.CheckRemaining(int64_t(segments), minSegmentBytes(stream)))
            return;
        line.resize(segments);
        for (TextSegment& segment : line) {
            segment.load(stream);
            if (stream.HasReadFailed())
                return;
        }
    }
}

void oxAnnotationText::load(oxBaseStream& stream)
{
    if (!stream.IsVersionAtLeast(kVersion615)) {
        loadPrior_6_15(stream);
        return;
    }
    oxAnnotationInterface::load(stream);
    if (stream.HasReadFailed())
        return;
    defaultTextProperties.load(stream);
    loadLines(stream);
}

void oxAnnotationText::loadPrior_6_15(oxBaseStream& stream)
{
    // The fields come as name, default properties, leaders, lines, position, colour and flags.
    // Nothing marks where one starts, so each must be read in this order to reach the next.
    if (stream.IsVersionAtLeast(kVersion614)) {
        std::string name;
        stream.Read(name);
        SetName(name);
    }
    defaultTextProperties.load(stream);
    uint32_t count = 0;
    stream.Read(count);
    if (!stream.CheckRemaining(int64_t(count), 12))
        return;
    std::vector<Leader>& leaders = editLeaders();
    leaders.resize(count);
    for (Leader& leader : leaders)
        stream.Read(leader.point);
    loadLines(stream);
    if (stream.HasReadFailed())
        return;
    Wm4::Vector3<float> position;
    stream.Read(position);
    setPosition(position);
    stream.Read(3, &editColor()[0]);
    if (stream.IsVersionAtLeast(kVersion614)) {
        uint8_t flags = getFlags();
        stream.Read(flags);
        setFlags(flags);
    } else {
        // Streams below 6.14 hold a single bool here, which becomes flag bit 0.
        bool framed = false;
        stream.Read(framed);
        setFlags(framed ? 1 : 0);
    }
}

// Variant form ----------------------------------------------------------------------

bool oxAnnotationText::saveToVariant(oxVariantMapImpl& map) const
{
    if (!oxAnnotationInterface::saveToVariant(map))
        return false;
    oxVariantMapImpl properties;
    // No reference, so the defaults are written in full; the segments below are only complete
    // together with them.
    defaultTextProperties.saveToVariant(properties, nullptr);
    map["defaulttextprop"] = oxVariant(properties);

    oxVariantListImpl lineList;
    lineList.reserve(lines.size());
    for (const Line& line : lines) {
        oxVariantListImpl segmentList;
        segmentList.reserve(line.size());
        for (const TextSegment& segment : line) {
            oxVariantMapImpl segmentMap;
            if (const TextProperties* own = segment.getTextProperties())
                own->saveToVariant(segmentMap, &defaultTextProperties);
            segmentMap["text"] = std::string(segment.getText(), segment.getLength());
            const char* type = segment.getType() == TextSegment::SUB   ? "sub"
                               : segment.getType() == TextSegment::SUP ? "sup"
                                                                       : "std";
            segmentMap["type"] = type;
            segmentList.push_back(oxVariant(segmentMap));
        }
        lineList.push_back(oxVariant(segmentList));
    }
    map["lines"] = oxVariant(lineList);
    return true;
}

bool oxAnnotationText::loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                                       std::vector<std::string>& errors)
{
    if (!oxAnnotationInterface::loadFromVariant(map, version, errors))
        return false;
    // The defaults have to be read before the lines, because each segment starts from a copy of
    // them. A wrong type is reported, but the load goes on with the defaults as they are.
    if (const auto it = map.find("defaulttextprop"); it != map.end()) {
        if (it->second.getType() == oxVariant::MAP)
            defaultTextProperties.loadFromVariant(it->second.getMap(), version);
        else
            errors.emplace_back("invalid 'defaulttextprop' field");
    }
    const auto lineList = map.find("lines");
    // Without a list of lines the map is read as plain text, which setText splits into lines of
    // STD segments under the default properties.
    if (lineList == map.end() || lineList->second.getType() != oxVariant::LIST) {
        setText(annotation::detail::readText(map, "text"));
        return true;
    }
    for (const oxVariant& lineValue : lineList->second.getList()) {
        if (lineValue.getType() != oxVariant::LIST) {
            // Bad lines and segments are reported and left out while the result stays true, so a
            // caller has to look at errors as well.
            errors.emplace_back("invalid line");
            continue;
        }
        Line& line = lines.emplace_back();
        for (const oxVariant& segmentValue : lineValue.getList()) {
            if (segmentValue.getType() != oxVariant::MAP) {
                errors.emplace_back("invalid segment");
                continue;
            }
            const oxVariantMapImpl& segmentMap = segmentValue.getMap();
            const std::string type = annotation::detail::readText(segmentMap, "type");
            TextSegment segment(annotation::detail::readText(segmentMap, "text"),
                                type == "sub"   ? TextSegment::SUB
                                : type == "sup" ? TextSegment::SUP
                                                : TextSegment::STD);
            // The segment's keys are laid over the defaults, and only a real difference is stored
            // as its own properties. With bold defaults, a map holding "bold" as false gets its
            // own set; one without property keys gets none.
            TextProperties properties = defaultTextProperties;
            properties.loadFromVariant(segmentMap, version);
            if (properties != defaultTextProperties)
                segment.setTextProperties(properties);
            line.push_back(std::move(segment));
        }
    }
    return true;
}

} // namespace ox
