/*
 * Turns the variant tree of one annotation into a text or raster annotation object. build picks
 * the object from the tree's type, reads name, position and frame, then the texts, dimension or
 * tolerance rows and the leaders, and copies the metadata last. The readers share the tree and the
 * object under construction through members, so the order matters: placement sets the default text
 * properties and the position that later readers start from. Texts are first gathered as separate
 * lists of lines, which assemble then joins into the final layout. A missing required entry makes
 * build answer null, while a malformed leader or text item is only skipped.
 */
#include "drivers/coretechno/pmi/PmiAnnotationBuilder.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <cfloat>
#include <cmath>

namespace ox {

namespace {

oxLogObject pmiLog()
{
    return oxLogObject(oxLogType::DEBUG, "cthbranch", oxLog::msInstance, nullptr);
}

using Shape = oxAnnotationInterface::FrameShape;

// Frame type of the tree to the frame shape, and whether it locks the frame.
void frameFromType(int64_t type, Shape& shape, bool& locks)
{
    // Two passes over the type code: the first group leaves the frame unlocked, the second locks
    // it. Code 3 gives a free circle, 53 a locked one. The distance of 50 is no general rule: 10
    // is an oblong but 60 a double flag, so the codes are listed one by one.
    locks = false;
    switch (type) {
    case 0: shape = oxAnnotationInterface::FS_NoFrame; return;
    case 2: shape = oxAnnotationInterface::FS_Square; return;
    case 3: shape = oxAnnotationInterface::FS_Circle; return;
    case 5: shape = oxAnnotationInterface::FS_Diamond; return;
    case 6: shape = oxAnnotationInterface::FS_Triangle; return;
    case 7: shape = oxAnnotationInterface::FS_FlagRight; return;
    case 8: shape = oxAnnotationInterface::FS_FlagLeft; return;
    case 9: shape = oxAnnotationInterface::FS_FlagBoth; return;
    case 10: shape = oxAnnotationInterface::FS_Oblong; return;
    case 13: shape = oxAnnotationInterface::FS_OblongRight; return;
    case 14: shape = oxAnnotationInterface::FS_OblongLeft; return;
    case 21: shape = oxAnnotationInterface::FS_Parallelogram; return;
    case 72: shape = oxAnnotationInterface::FS_Hexagon; return;
    case 73: shape = oxAnnotationInterface::FS_Pentagon; return;
    default: break;
    }
    locks = true;
    switch (type) {
    case 51: shape = oxAnnotationInterface::FS_Rectangle; return;
    case 52: shape = oxAnnotationInterface::FS_Square; return;
    case 53: shape = oxAnnotationInterface::FS_Circle; return;
    case 55: shape = oxAnnotationInterface::FS_Diamond; return;
    case 56: shape = oxAnnotationInterface::FS_Triangle; return;
    case 57: shape = oxAnnotationInterface::FS_FlagRight; return;
    case 58: shape = oxAnnotationInterface::FS_FlagLeft; return;
    case 59:
    case 60:
    case 62:
    case 63: shape = oxAnnotationInterface::FS_FlagBoth; return;
    case 71: shape = oxAnnotationInterface::FS_Parallelogram; return;
    default: break;
    }
    // A code in neither group, such as 1 or 54, ends as an unlocked rectangle; the lock set for
    // the second group has to be taken back.
    locks = false;
    shape = oxAnnotationInterface::FS_Rectangle;
}

oxAnnotationInterface::Leader::HeadType headFromShape(int64_t shape)
{
    using Leader = oxAnnotationInterface::Leader;
    // Codes 4 to 6 share the arrow of code 0. A code not listed gives a leader without a head, and
    // the leader itself is kept.
    switch (shape) {
    case 0:
    case 4:
    case 5:
    case 6: return Leader::HT_Arrow;
    case 1: return Leader::HT_Circle;
    case 2: return Leader::HT_Triangle;
    case 3: return Leader::HT_Square;
    case 10: return Leader::HT_Plus;
    case 11: return Leader::HT_Cross;
    default: return Leader::HT_None;
    }
}

const char* characteristicSymbol(int64_t type)
{
    // A code not listed, such as 9 or 12, gives a question mark, so the tolerance row keeps its
    // first cell and the annotation is not lost.
    switch (type) {
    case 0: return "\u23E4";
    case 1: return "\u23E5";
    case 2: return "\u25CB";
    case 3: return "\u232D";
    case 4: return "\u2312";
    case 5: return "\u2313";
    case 6: return "\u2220";
    case 7: return "\u27C2";
    case 8: return "\u2225";
    case 10: return "\u2316";
    case 11: return "\u25CE";
    case 13: return "\u232F";
    case 14:
    case 15: return "\u2197";
    case 16:
    case 17: return "\u2330";
    default: return "?";
    }
}

void appendSegments(oxAnnotationText::Line& line, const PmiAnnotationBuilder::Lines& lines)
{
    // Flattens several lines into one: the breaks between the source lines disappear, as a cell of
    // a tolerance row must stay on that row.
    for (const oxAnnotationText::Line& source : lines)
        line.insert(line.end(), source.begin(), source.end());
}

} // namespace

// Evens out the parser's two forms of a repeated field: one item is stored as a plain value,
// several as a list. A missing path gives no items, a list its elements, anything else itself. The
// pointers lead into the map and hold only while it lives unchanged.
std::vector<const oxVariant*> oxPmiCollect(const oxVariantMapImpl& map, const std::string& path)
{
    std::vector<const oxVariant*> values;
    const oxVariant* found = map.findPath(path);
    if (!found)
        return values;
    if (found->getType() == oxVariant::LIST) {
        for (const oxVariant& element : found->getList())
            values.push_back(&element);
    } else {
        values.push_back(found);
    }
    return values;
}

oxAnnotationInterface* PmiAnnotationBuilder::build()
{
    // A tree without a type reads as an empty string and takes the unsupported path below.
    const oxVariant* typeValue = tree->findPath("_Type");
    const std::string type = typeValue ? typeValue->toString() : std::string();
    const bool isText = type == "MARKUP_TEXT" || type == "MARKUP_DATUM";
    const bool isDimension =
        type == "MARKUP_DIMENSION_DISTANCE" || type == "MARKUP_DIMENSION_DIAMETER" || type == "MARKUP_DIMENSION_LENGTH";
    const bool isSymbol = type == "MARKUP_SYMBOL";
    const bool isTolerance = type == "MARKUP_TOLERANCE";
    if (!isText && !isDimension && !isSymbol && !isTolerance) {
        pmiLog() << "Unsupported annotation type " << type;
        return nullptr;
    }
    // Must come before any reader: they write through annotation and text. Only a symbol becomes a
    // raster, and it gets no text object.
    createAnnotation(isSymbol);
    if (!readPlacement()) {
        annotation = nullptr, text = nullptr, raster = nullptr;
        return nullptr;
    }
    bool accepted = true;
    // These types are locked whatever the frame code says; setting the flag again after
    // readPlacement changes nothing.
    if (type == "MARKUP_DATUM" || isDimension || isTolerance)
        annotation->setFlag(oxAnnotationInterface::kFrameLockedFlag, true);
    if (isText) {
        // The main text's own properties become the annotation's defaults. This comes before the
        // surrounding texts are read, because each block starts from a copy of those defaults.
        readTextProperties(*tree, "Text/", text->defaultTextProperties);
        Lines above, before, after, below, main;
        readAroundTexts("AroundTexts/", above, before, after, below);
        readTextLines(*tree, "Text/", main);
        assemble(above, before, {&main}, after, below);
        readLeaders();
    } else if (isDimension) {
        accepted = readDimension();
        // The measure lines are optional: when their entries are missing, the dimension keeps its
        // text and is still accepted.
        if (accepted)
            readDimensionLines();
    } else if (isSymbol) {
        // A symbol takes its name, position, frame, leaders and metadata from the tree, but no
        // text.
        readLeaders();
    } else {
        accepted = readTolerance();
        if (accepted)
            readLeaders();
    }
    // All members that refer to the half-built object are cleared together, so none of them keeps
    // it after the failure.
    if (!accepted) {
        annotation = nullptr, text = nullptr, raster = nullptr;
        return nullptr;
    }
    setMetadata();
    // The raw pointer comes from the builder's annotation member, which goes on holding the
    // object.
    return annotation.get();
}

void PmiAnnotationBuilder::setMetadata()
{
    // A missing entry clears the metadata, a map is copied as it is, and a value of another type
    // goes through the variant's own conversion.
    const oxVariant* metadata = tree->findPath("_Metadata");
    if (!metadata)
        annotation->editMetadata() = oxVariantMapImpl();
    else if (metadata->getType() == oxVariant::MAP)
        annotation->editMetadata() = metadata->getMap();
    else
        annotation->editMetadata() = metadata->toMap();
}

void PmiAnnotationBuilder::createAnnotation(bool isRaster)
{
    if (isRaster) {
        // Both members refer to the same object: annotation for what the kinds share, raster or
        // text for what only one of them has.
        raster = new oxAnnotationRaster;
        annotation = raster.get();
    } else {
        text = new oxAnnotationText;
        annotation = text.get();
    }
}

bool PmiAnnotationBuilder::readPlacement()
{
    const oxVariant* name = tree->findPath("_Name");
    annotation->SetName(name ? name->toString() : std::string());
    const oxVariant* matrix = tree->findPath("Properties/Matrix");
    // The type is checked before getMat4d reads the value. Position has no fallback, so the whole
    // annotation is dropped without a matrix.
    if (!matrix || matrix->getType() != oxVariant::MAT4D) {
        pmiLog() << "Fail to parse annotation position 'Properties/Matrix'";
        return false;
    }
    const double* m = matrix->getMat4d();
    // Only the translation is used: elements 12, 13 and 14 of 10, 5 and 0 place the annotation at
    // (10, 5, 0). Rotation and scale are not read.
    annotation->setPosition(Wm4::Vector3<float>(float(m[12]), float(m[13]), float(m[14])));
    const oxVariant* frameType = tree->findPath("Properties/Frame/Type");
    // The entry itself is required, but its value is not checked: frameFromType turns an unknown
    // code into a rectangle.
    if (!frameType) {
        pmiLog() << "Fail to parse annotation frame type 'Properties/Frame/Type'";
        return false;
    }
    Shape shape = oxAnnotationInterface::FS_Rectangle;
    bool locks = false;
    frameFromType(frameType->toInteger(), shape, locks);
    annotation->setFrameShape(shape);
    if (locks)
        annotation->setFlag(oxAnnotationInterface::kFrameLockedFlag, true);
    // This entry can only add the lock. A false value does not release a frame that its type code
    // has locked.
    const oxVariant* locked = tree->findPath("Properties/Frame/Locked");
    if (locked && locked->toBool())
        annotation->setFlag(oxAnnotationInterface::kFrameLockedFlag, true);
    // A raster has no text properties to fill.
    if (text)
        readTextProperties(*tree, "Properties/", text->defaultTextProperties);
    return true;
}

void PmiAnnotationBuilder::readTextProperties(const oxVariantMapImpl& map, const std::string& prefix,
                                              oxAnnotationText::TextProperties& properties)
{
    // An entry that is missing or of the wrong type leaves its property as it was. The callers
    // rely on this: they pass a copy of the outer level's properties, and only what the inner
    // level states is replaced.
    const oxVariant* font = map.findPath(prefix + "TextProperties/FontName");
    if (font && font->getType() == oxVariant::STRING)
        properties.setFontName(font->getString());
    const oxVariant* height = map.findPath(prefix + "TextProperties/Height");
    // The height is divided by 3.175, so 6.35 becomes 2 em. Zero and negative heights keep the
    // inherited size.
    if (height && height->isNumeric() && height->toReal() > 0)
        properties.setFontHeightEm(float(height->toReal() / 3.175));
    const oxVariant* thickness = map.findPath(prefix + "TextProperties/Thickness");
    // Exactly 1.0 clears bold and other values set it. The parser stores integer leaves as
    // doubles, so an integer thickness passes the type test too.
    if (thickness && thickness->getType() == oxVariant::REAL)
        properties.setProperty(oxAnnotationText::TextProperties::BOLD, thickness->toReal() != 1.0);
    const oxVariant* italic = map.findPath(prefix + "TextProperties/IsItalic");
    // A false entry counts as well: it switches off italics inherited from the outer level.
    if (italic && italic->getType() == oxVariant::BOOL)
        properties.setProperty(oxAnnotationText::TextProperties::ITALIC, italic->toBool());
}

std::string PmiAnnotationBuilder::replaceMarkup(const std::string& source) const
{
    // Copies plain text and replaces each tag by its symbol. Tags may nest, and the outermost one
    // is looked up whole: in "A<B<C>>D" the key is "<B<C>>", and the result is "AD" if the table
    // lacks it. The inserted symbol is not scanned again, so it may contain angle brackets itself.
    std::string result;
    std::size_t i = 0;
    while (i < source.size()) {
        if (source[i] != '<') {
            result += source[i++];
            continue;
        }
        std::size_t end = i + 1;
        int depth = 1;
        for (; end < source.size() && depth > 0; ++end) {
            if (source[end] == '<')
                ++depth;
            else if (source[end] == '>')
                --depth;
        }
        // An opening bracket that is never closed ends the text: "R5 <abc" gives "R5 ".
        if (depth > 0)
            break;
        // After the scan, end is one past the closing bracket, so the key includes both brackets
        // and reading resumes right behind the tag.
        const std::string tag = source.substr(i, end - i);
        if (symbols) {
            auto found = symbols->find(tag);
            if (found != symbols->end())
                result += found->second;
        }
        i = end;
    }
    return result;
}

void PmiAnnotationBuilder::readTextLines(const oxVariantMapImpl& map, const std::string& prefix, Lines& lines)
{
    // Lines exist only on a text annotation; for a raster the list stays as it came. The method
    // appends and does not clear what the caller already gathered.
    if (!text)
        return;
    oxAnnotationText::TextProperties block(text->defaultTextProperties);
    readTextProperties(map, prefix, block);
    for (const oxVariant* item : oxPmiCollect(map, prefix + "Lines/item")) {
        if (item->getType() != oxVariant::MAP) {
            pmiLog() << "Unexpected format for 'Lines/item'";
            continue;
        }
        // Each level works on its own copy of the level above, from block to line to segment, so a
        // property set on one line does not leak into the next.
        oxAnnotationText::TextProperties lineProperties(block);
        readTextProperties(item->getMap(), std::string(), lineProperties);
        // The line is added before its segments are read: a line without segments stays as an
        // empty line and keeps its place in the layout.
        lines.emplace_back();
        for (const oxVariant* segment : oxPmiCollect(item->getMap(), "Segments/item")) {
            if (segment->getType() != oxVariant::MAP) {
                pmiLog() << "Unexpected format for 'Lines/item/Segments/item'";
                continue;
            }
            oxAnnotationText::TextProperties segmentProperties(lineProperties);
            readTextProperties(segment->getMap(), std::string(), segmentProperties);
            // A segment may hold several original texts; each becomes a piece of its own on the
            // same line, with the segment's properties.
            for (const oxVariant* original : oxPmiCollect(segment->getMap(), "String/OriginalText")) {
                oxAnnotationText::TextSegment piece(replaceMarkup(original->toString()),
                                                    oxAnnotationText::TextSegment::STD);
                if (segmentProperties != block)
                    piece.setTextProperties(segmentProperties);
                lines.back().push_back(std::move(piece));
            }
        }
    }
}

void PmiAnnotationBuilder::appendLines(Lines& lines, const Lines& more, bool join)
{
    if (more.empty())
        return;
    auto from = more.begin();
    // When joining, the first new line continues the last existing one: A, B joined with C, D
    // gives A, BC, D. With nothing to continue, the lines are simply added.
    if (join && !lines.empty()) {
        lines.back().insert(lines.back().end(), from->begin(), from->end());
        ++from;
    }
    lines.insert(lines.end(), from, more.end());
}

void PmiAnnotationBuilder::assemble(const Lines& above, const Lines& before, const std::vector<const Lines*>& middle,
                                    const Lines& after, const Lines& below)
{
    // Above and below keep lines of their own, while the other parts run on. Above A, before B,
    // middle M and N, after F and below W give the lines A, BM, NF, W. The output is cleared
    // first, so no argument may be text->lines itself.
    Lines& out = text->lines;
    out.clear();
    appendLines(out, above, false);
    appendLines(out, before, false);
    // Without a text before it, the middle must start a new line, or it would run on from the last
    // line above.
    bool join = !before.empty();
    for (const Lines* part : middle) {
        // An empty part must not switch joining on; otherwise an empty prefix would glue the value
        // to the text above.
        if (part->empty())
            continue;
        appendLines(out, *part, join);
        join = true;
    }
    appendLines(out, after, join);
    appendLines(out, below, false);
}

void PmiAnnotationBuilder::readAroundTexts(const std::string& prefix, Lines& above, Lines& before, Lines& after,
                                           Lines& below)
{
    // A block missing from the tree leaves its list empty, and assemble then passes over it.
    readTextLines(*tree, prefix + "Above/", above);
    readTextLines(*tree, prefix + "Before/", before);
    readTextLines(*tree, prefix + "After/", after);
    readTextLines(*tree, prefix + "Below/", below);
}

void PmiAnnotationBuilder::readLeaders()
{
    for (const oxVariant* item : oxPmiCollect(*tree, "Properties/Leaders/item")) {
        if (item->getType() != oxVariant::MAP) {
            pmiLog() << "Unexpected format for 'Properties/Leaders/item'";
            // A malformed entry costs only its own leader; the others are still read.
            continue;
        }
        const oxVariantMapImpl& leaderMap = item->getMap();
        oxAnnotationInterface::Leader leader(annotation->getPosition());
        const oxVariant* x = leaderMap.findPath("PathPoints/item/X");
        const oxVariant* y = leaderMap.findPath("PathPoints/item/Y");
        if (!x || !y) {
            pmiLog() << "Unexpected entry in 'PathPoints/item'";
            continue;
        }
        leader.point[0] = float(x->toReal());
        leader.point[1] = float(y->toReal());
        // Z is optional: without it the point keeps the component its constructor gave it.
        if (const oxVariant* z = leaderMap.findPath("PathPoints/item/Z"))
            leader.point[2] = float(z->toReal());
        const oxVariant* shape = leaderMap.findPath("HeadSymbol/ShapeType");
        if (!shape) {
            pmiLog() << "Unexpected entry in 'HeadSymbol/ShapeType'";
            continue;
        }
        leader.head = headFromShape(shape->toInteger());
        // Stored only once the point and the head are both known, so no half-read leader reaches
        // the annotation.
        annotation->editLeaders().push_back(leader);
    }
}

bool PmiAnnotationBuilder::readTolerance()
{
    Lines above, before, after, below, frame;
    readAroundTexts("AroundTexts/", above, before, after, below);
    // Each item becomes one row of the frame: the symbol, the value and the datums, parted by
    // bars, as in "symbol | 0.1 | A | B". One item without a type fails the whole annotation, not
    // just its row.
    for (const oxVariant* item : oxPmiCollect(*tree, "Lines/item")) {
        if (item->getType() != oxVariant::MAP || !item->getMap().findPath("Type")) {
            pmiLog() << "Error while parsing datum";
            return false;
        }
        const oxVariantMapImpl& lineMap = item->getMap();
        oxAnnotationText::Line line;
        oxAnnotationText::TextSegment symbol(std::string(characteristicSymbol(lineMap.findPath("Type")->toInteger())),
                                             oxAnnotationText::TextSegment::STD);
        // The symbol asks for its own font, and carries its own properties only where they differ
        // from the annotation's defaults.
        oxAnnotationText::TextProperties symbolProperties(text->defaultTextProperties);
        symbolProperties.setFontName("Segoe UI Symbol");
        if (symbolProperties != text->defaultTextProperties)
            symbol.setTextProperties(symbolProperties);
        line.push_back(std::move(symbol));
        line.emplace_back(std::string(" | "), oxAnnotationText::TextSegment::STD);
        Lines value;
        readTextLines(lineMap, "Value/Text/", value);
        appendSegments(line, value);
        // The order of the paths is the order of the cells. An absent datum leaves no empty cell:
        // with only primary and tertiary given, the two stand side by side.
        for (const char* datum : {"Datums/Primary/Text/", "Datums/Secondary/Text/", "Datums/Tertiary/Text/"}) {
            Lines datumLines;
            readTextLines(lineMap, datum, datumLines);
            if (datumLines.empty())
                continue;
            line.emplace_back(std::string(" | "), oxAnnotationText::TextSegment::STD);
            appendSegments(line, datumLines);
        }
        frame.push_back(std::move(line));
    }
    assemble(above, before, {&frame}, after, below);
    return true;
}

std::string PmiAnnotationBuilder::formatTolerance(double value, uint8_t step, int8_t digits, bool sign,
                                                  uint8_t precision)
{
    // Zero is written bare, before sign, step and digits are considered.
    if (value == 0)
        return "0";
    return oxStringUtils::roundNumber(value, step, digits, sign, precision);
}

bool PmiAnnotationBuilder::readDimension()
{
    const std::string main = "DimensionProperties/MainValue/";
    const oxVariant* fake = tree->findPath(main + "FakeOption");
    if (!fake) {
        pmiLog() << "Error while parsing 'DimensionProperties'";
        return false;
    }
    // Here a given text stands in for the measured value: it goes straight into the annotation,
    // and surrounding texts, value and tolerances are not read.
    if (fake->toInteger() == 2) {
        readTextLines(*tree, main + "FakeValueString/", text->lines);
        return true;
    }
    Lines above, before, after, below, prefix;
    readAroundTexts(main + "Texts/AroundTexts/", above, before, after, below);
    readTextLines(*tree, main + "Texts/Prefix/", prefix);
    // One line from the start: the number and its tolerances are all segments of value[0].
    Lines value(1);

    const oxVariant* precisions = tree->findPath(main + "Precisions");
    // Without the entry a precision of 1 is used. The digits start out equal to it and change only
    // if a rounding range below says so.
    const int64_t precision = precisions ? precisions->toInteger() : 1;
    uint8_t step = 1;
    int64_t digits = precision;
    if (const oxVariant* range = tree->findPath(main + "RoundingRange")) {
        const float r = float(range->toReal());
        if (r > 0 && r < 1) {
            // Looks for a step b and digits k with r close to 1 / (b * 10^k). For 0.05, n is 20: b
            // = 1 gives k = 1 and 0.1, no match; b = 2 gives k = 1 and 0.05, so step 2 with 1
            // digit. Rounding matters: as a float, 0.05 gives about 19.9999997, and a truncated 19
            // would match no step.
            const uint64_t n = uint64_t(std::llround(1.0 / double(r)));
            for (uint64_t b : {1u, 2u, 4u, 5u, 8u, 16u}) {
                const uint64_t quotient = n / b;
                // The quotient is 0 once b exceeds n, and the logarithm of 0 is not finite, so k
                // is set to 0 instead.
                const int64_t k = quotient > 0 ? int64_t(std::log10(double(quotient))) : 0;
                // The match is relative, within 0.1 percent, to absorb float error. A range such
                // as 0.3 matches no step and keeps step 1 and the digits of the precision.
                if (std::fabs(1.0 / (double(b) * std::pow(10.0, double(k))) - r) / r < 0.001) {
                    step = uint8_t(b), digits = k;
                    break;
                }
            }
        } else if (r == 1) {
            digits = 0;
        }
    }
    const oxVariant* upperValue = tree->findPath(main + "ToleranceUpperValue");
    const oxVariant* lowerValue = tree->findPath(main + "ToleranceLowerValue");
    // An absent bound reads as 0 here, so the pointers are tested again below: a bound of 0 is
    // printed, an absent one is not.
    const float upper = upperValue ? float(upperValue->toReal()) : 0;
    const float lower = lowerValue ? float(lowerValue->toReal()) : 0;
    const oxVariant* merge = tree->findPath(main + "ToleranceFormat/MergeSameTolerances");
    const bool merged = merge && merge->toBool();
    const oxVariant* valueEntry = tree->findPath("DimensionProperties/Value");
    if (!valueEntry) {
        pmiLog() << "Error while parsing 'DimensionProperties'";
        return false;
    }
    const float v = float(valueEntry->toReal());
    const auto d = int8_t(digits);
    const auto p = uint8_t(precision);
    value[0].emplace_back(v == 0 ? std::string("0") : oxStringUtils::roundNumber(v, step, d, false, p),
                          oxAnnotationText::TextSegment::STD);
    // An absent bound is no tolerance: two absent bounds are not "the same".
    const bool same = upperValue && lowerValue && std::fabs(lower) == std::fabs(upper);
    // With merging on, -0.1 and +0.1 become a single plus-minus segment; with it off they stay two
    // segments.
    if (merged && same) {
        value[0].emplace_back("\u00B1" + formatTolerance(std::fabs(lower), step, d, false, p),
                              oxAnnotationText::TextSegment::SUB);
    } else {
        // Each bound stands alone: if only the upper one is given, only a superscript follows the
        // value.
        if (lowerValue)
            value[0].emplace_back(formatTolerance(lower, step, d, true, p), oxAnnotationText::TextSegment::SUB);
        if (upperValue)
            value[0].emplace_back(formatTolerance(upper, step, d, true, p), oxAnnotationText::TextSegment::SUP);
    }
    // The prefix and the value are both middle parts, so they share a line with each other and
    // with the texts before and after.
    assemble(above, before, {&prefix, &value}, after, below);
    return true;
}

void PmiAnnotationBuilder::readDimensionLines()
{
    // The positions in this table are used below: 0 to 5 are coordinates, 6 and 7 the symbol
    // sides. A path may not be moved without changing those indices.
    static const char* const kPaths[] = {"FirstDimensionLine/WitnessLine/StartPoint/X",
                                         "FirstDimensionLine/WitnessLine/StartPoint/Y",
                                         "FirstDimensionLine/WitnessLine/EndPoint/X",
                                         "FirstDimensionLine/WitnessLine/EndPoint/Y",
                                         "SecondDimensionLine/WitnessLine/StartPoint/X",
                                         "SecondDimensionLine/WitnessLine/StartPoint/Y",
                                         "FirstDimensionLine/SymbolSide",
                                         "SecondDimensionLine/SymbolSide"};
    const oxVariant* values[8];
    // All eight entries are needed: if one is missing, no measure leader is added.
    for (int i = 0; i < 8; ++i)
        if (!(values[i] = tree->findPath(kPaths[i])))
            return;
    float f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = float(values[i]->toReal());
    // The tree's points are read in X and Y only; the depth is the annotation's own, so
    // readPlacement must have run.
    const float z = annotation->getPosition()[2];
    oxAnnotationInterface::MeasureLeader measure;
    measure.a = Wm4::Vector3<float>(f[0], f[1], z);
    measure.b = Wm4::Vector3<float>(f[4], f[5], z);
    // The offset is the first witness line from start to end. With starts at (0, 0) and (10, 0)
    // and the first end at (0, 5), a and b are the two starts and the offset is (0, 5).
    measure.offset = Wm4::Vector3<float>(f[2] - f[0], f[3] - f[1], 0.0f);
    const bool first = values[6]->toBool(), second = values[7]->toBool();
    using Measure = oxAnnotationInterface::MeasureLeader;
    // A true side means In, and the first line is named first: true and false give AD_InOut.
    measure.arrowDirection =
        first ? (second ? Measure::AD_InIn : Measure::AD_InOut) : (second ? Measure::AD_OutIn : Measure::AD_OutOut);
    annotation->editMeasureLeaders().push_back(measure);
}

} // namespace ox
