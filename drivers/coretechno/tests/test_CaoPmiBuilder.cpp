#include "drivers/coretechno/pmi/PmiAnnotationBuilder.h"

#include "drivers/coretechno/detail/oxCaoSession.h"

#include "system/oxStringUtils.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ox::test {

namespace {

using PmiLines = std::vector<std::vector<std::string>>;

// Sets value at a '/' path, creating the maps on the way.
void pmiPut(oxVariantMapImpl& map, const std::string& path, const oxVariant& value)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) {
        map[path] = value;
        return;
    }
    oxVariant& child = map[path.substr(0, slash)];
    if (child.getType() != oxVariant::MAP)
        child = oxVariant(oxVariant::MAP);
    pmiPut(child.editMap(), path.substr(slash + 1), value);
}

// One item as a MAP, several as a LIST: the two shapes the tree reader gives.
oxVariant pmiItems(const std::vector<oxVariant>& items)
{
    if (items.size() == 1)
        return items[0];
    oxVariant list(oxVariant::LIST);
    for (const oxVariant& item : items)
        list.editList().push_back(item);
    return list;
}

// A line block: lines of segments of texts.
void pmiPutLines(oxVariantMapImpl& map, const std::string& prefix, const PmiLines& lines)
{
    std::vector<oxVariant> lineItems;
    for (const auto& line : lines) {
        std::vector<oxVariant> segments;
        for (const std::string& text : line) {
            oxVariantMapImpl segment;
            pmiPut(segment, "String/OriginalText", oxVariant(text));
            segments.emplace_back(segment);
        }
        oxVariantMapImpl item;
        pmiPut(item, "Segments/item", pmiItems(segments));
        lineItems.emplace_back(item);
    }
    pmiPut(map, prefix + "Lines/item", pmiItems(lineItems));
}

oxVariantMapImpl pmiBase(const char* type, int64_t frame = 0)
{
    oxVariantMapImpl tree;
    tree["_Type"] = oxVariant(type);
    tree["_Name"] = oxVariant("Note");
    const double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    pmiPut(tree, "Properties/Matrix", oxVariant(matrix, 16));
    pmiPut(tree, "Properties/Frame/Type", oxVariant(double(frame)));
    return tree;
}

// "[a][b]\n[c]": every segment in brackets, lines on their own.
std::string pmiText(const oxAnnotationInterface* annotation)
{
    const auto* text = dynamic_cast<const oxAnnotationText*>(annotation);
    if (!text)
        return "<no text>";
    std::string out;
    for (std::size_t l = 0; l < text->lines.size(); ++l) {
        if (l)
            out += "\n";
        for (const auto& segment : text->lines[l])
            out += std::string("[") + segment.getText() + "]";
    }
    return out;
}

const oxAnnotationText::TextSegment& pmiSegment(const oxAnnotationInterface* annotation, std::size_t line,
                                                std::size_t index)
{
    return dynamic_cast<const oxAnnotationText*>(annotation)->lines.at(line).at(index);
}

oxVariantMapImpl pmiDimension(double value)
{
    oxVariantMapImpl tree = pmiBase("MARKUP_DIMENSION_DISTANCE");
    pmiPut(tree, "DimensionProperties/MainValue/FakeOption", oxVariant(0.0));
    pmiPut(tree, "DimensionProperties/Value", oxVariant(value));
    return tree;
}

oxVariantMapImpl pmiToleranceLine(double type, const char* value, std::vector<const char*> datums)
{
    oxVariantMapImpl line;
    line["Type"] = oxVariant(type);
    pmiPutLines(line, "Value/Text/", {{value}});
    const char* slots[] = {"Datums/Primary/Text/", "Datums/Secondary/Text/", "Datums/Tertiary/Text/"};
    for (std::size_t i = 0; i < datums.size(); ++i)
        pmiPutLines(line, slots[i], {{datums[i]}});
    return line;
}

oxVariantMapImpl pmiLeader(std::vector<std::pair<double, double>> points, double shape)
{
    oxVariantMapImpl leader;
    std::vector<oxVariant> items;
    for (auto [x, y] : points) {
        oxVariantMapImpl point;
        point["X"] = oxVariant(x), point["Y"] = oxVariant(y);
        items.emplace_back(point);
    }
    pmiPut(leader, "PathPoints/item", pmiItems(items));
    pmiPut(leader, "HeadSymbol/ShapeType", oxVariant(shape));
    return leader;
}

struct PmiCase {
    const char* name;
    std::function<oxVariantMapImpl()> tree;
    // Null when the tree must be rejected.
    std::function<void(const oxAnnotationInterface*)> check;
    const char* logged = nullptr;
};

const std::vector<PmiCase>& pmiCases()
{
    using A = oxAnnotationInterface;
    static const std::vector<PmiCase> cases = {
        {"frame 53 is a locked circle", [] { return pmiBase("MARKUP_TEXT", 53); },
         [](const A* a) {
             EXPECT_EQ(a->getFrameShape(), A::FS_Circle);
             EXPECT_TRUE(a->isFlagSet(A::kFrameLockedFlag));
             EXPECT_EQ(a->getPosition(), Wm4::Vector3<float>(1, 2, 3));
             EXPECT_EQ(a->GetName(), "Note");
         }},
        {"frame 3 is a circle left unlocked", [] { return pmiBase("MARKUP_TEXT", 3); },
         [](const A* a) {
             EXPECT_EQ(a->getFrameShape(), A::FS_Circle);
             EXPECT_FALSE(a->isFlagSet(A::kFrameLockedFlag));
         }},
        {"frame 3 of a datum is locked anyway", [] { return pmiBase("MARKUP_DATUM", 3); },
         [](const A* a) { EXPECT_TRUE(a->isFlagSet(A::kFrameLockedFlag)); }},
        {"frame 72 is a hexagon", [] { return pmiBase("MARKUP_TEXT", 72); },
         [](const A* a) { EXPECT_EQ(a->getFrameShape(), A::FS_Hexagon); }},
        {"frame 1 is a rectangle", [] { return pmiBase("MARKUP_TEXT", 1); },
         [](const A* a) {
             EXPECT_EQ(a->getFrameShape(), A::FS_Rectangle);
             EXPECT_FALSE(a->isFlagSet(A::kFrameLockedFlag));
         }},
        {"before, main and after share lines",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             pmiPutLines(tree, "AroundTexts/Before/", {{"A"}});
             pmiPutLines(tree, "Text/", {{"B"}, {"C"}});
             pmiPutLines(tree, "AroundTexts/After/", {{"D"}});
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[A][B]\n[C][D]"); }},
        {"above and below stand alone",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             pmiPutLines(tree, "AroundTexts/Above/", {{"U"}});
             pmiPutLines(tree, "Text/", {{"M"}});
             pmiPutLines(tree, "AroundTexts/Below/", {{"L"}});
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[U]\n[M]\n[L]"); }},
        {"known and unknown tags, a lone bracket",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             pmiPutLines(tree, "Text/", {{"<DIAMETER/>10", "x<NOPE>y", "x<abc", "a<<b>c>d"}});
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[\u00D810][xy][x][ad]"); }},
        {"text properties: font, height, bold, italic",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             pmiPut(tree, "Properties/TextProperties/FontName", oxVariant("Courier"));
             pmiPut(tree, "Properties/TextProperties/Height", oxVariant(6.35));
             pmiPutLines(tree, "Text/", {{"plain", "bold"}});
             pmiPut(tree, "Text/Lines/item/Segments/item", [] {
                 oxVariant list(oxVariant::LIST);
                 oxVariantMapImpl plain, bold;
                 pmiPut(plain, "String/OriginalText", oxVariant("plain"));
                 pmiPut(bold, "String/OriginalText", oxVariant("bold"));
                 pmiPut(bold, "TextProperties/Thickness", oxVariant(2.0));
                 pmiPut(bold, "TextProperties/IsItalic", oxVariant(true));
                 list.editList().push_back(oxVariant(plain));
                 list.editList().push_back(oxVariant(bold));
                 return list;
             }());
             return tree;
         },
         [](const A* a) {
             const auto* text = dynamic_cast<const oxAnnotationText*>(a);
             EXPECT_EQ(text->defaultTextProperties.getFontName(), "Courier");
             EXPECT_FLOAT_EQ(text->defaultTextProperties.getFontHeightEm(), 2.0f);
             EXPECT_EQ(pmiSegment(a, 0, 0).getTextProperties(), nullptr);
             const auto* bold = pmiSegment(a, 0, 1).getTextProperties();
             ASSERT_NE(bold, nullptr);
             EXPECT_TRUE(bold->isPropertySet(oxAnnotationText::TextProperties::BOLD));
             EXPECT_TRUE(bold->isPropertySet(oxAnnotationText::TextProperties::ITALIC));
         }},
        {"25.4 rounded to the nearest 0.05 at precision 2",
         [] {
             auto tree = pmiDimension(25.4);
             pmiPut(tree, "DimensionProperties/MainValue/RoundingRange", oxVariant(0.05));
             pmiPut(tree, "DimensionProperties/MainValue/Precisions", oxVariant(2.0));
             return tree;
         },
         [](const A* a) {
             EXPECT_EQ(pmiText(a), "[" + oxStringUtils::roundNumber(25.4f, 2, 1, false, 2) + "]");
             EXPECT_EQ(pmiText(a), "[25.40]");
             EXPECT_TRUE(a->isFlagSet(A::kFrameLockedFlag));
         }},
        {"value 0 shows 0", [] { return pmiDimension(0); }, [](const A* a) { EXPECT_EQ(pmiText(a), "[0]"); }},
        {"equal tolerances merged into one",
         [] {
             auto tree = pmiDimension(10);
             pmiPut(tree, "DimensionProperties/MainValue/ToleranceUpperValue", oxVariant(0.1));
             pmiPut(tree, "DimensionProperties/MainValue/ToleranceLowerValue", oxVariant(-0.1));
             pmiPut(tree, "DimensionProperties/MainValue/ToleranceFormat/MergeSameTolerances", oxVariant(true));
             return tree;
         },
         [](const A* a) {
             EXPECT_EQ(pmiText(a), "[10.0][\u00B10.1]");
             EXPECT_EQ(pmiSegment(a, 0, 1).getType(), oxAnnotationText::TextSegment::SUB);
         }},
        {"unequal tolerances, lower then upper",
         [] {
             auto tree = pmiDimension(10);
             pmiPut(tree, "DimensionProperties/MainValue/ToleranceUpperValue", oxVariant(0.2));
             pmiPut(tree, "DimensionProperties/MainValue/ToleranceLowerValue", oxVariant(-0.1));
             pmiPutLines(tree, "DimensionProperties/MainValue/Texts/Prefix/", {{"<DIAMETER/>"}});
             return tree;
         },
         [](const A* a) {
             EXPECT_EQ(pmiText(a), "[\u00D8][10.0][-0.1][+0.2]");
             EXPECT_EQ(pmiSegment(a, 0, 3).getType(), oxAnnotationText::TextSegment::SUP);
         }},
        {"fake option 2 shows only the override",
         [] {
             auto tree = pmiDimension(10);
             pmiPut(tree, "DimensionProperties/MainValue/FakeOption", oxVariant(2.0));
             pmiPutLines(tree, "DimensionProperties/MainValue/FakeValueString/", {{"TYP"}});
             pmiPutLines(tree, "DimensionProperties/MainValue/Texts/Prefix/", {{"P"}});
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[TYP]"); }},
        {"fake option 1 shows the value",
         [] {
             auto tree = pmiDimension(7);
             pmiPut(tree, "DimensionProperties/MainValue/FakeOption", oxVariant(1.0));
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[7.0]"); }},
        {"dimension without a value",
         [] {
             auto tree = pmiDimension(7);
             tree["DimensionProperties"].editMap().remove("Value");
             return tree;
         },
         nullptr, "Error while parsing 'DimensionProperties'"},
        {"dimension lines, sides false then true",
         [] {
             auto tree = pmiDimension(7);
             pmiPut(tree, "FirstDimensionLine/WitnessLine/StartPoint/X", oxVariant(1.0));
             pmiPut(tree, "FirstDimensionLine/WitnessLine/StartPoint/Y", oxVariant(2.0));
             pmiPut(tree, "FirstDimensionLine/WitnessLine/EndPoint/X", oxVariant(4.0));
             pmiPut(tree, "FirstDimensionLine/WitnessLine/EndPoint/Y", oxVariant(6.0));
             pmiPut(tree, "SecondDimensionLine/WitnessLine/StartPoint/X", oxVariant(9.0));
             pmiPut(tree, "SecondDimensionLine/WitnessLine/StartPoint/Y", oxVariant(8.0));
             pmiPut(tree, "FirstDimensionLine/SymbolSide", oxVariant(false));
             pmiPut(tree, "SecondDimensionLine/SymbolSide", oxVariant(true));
             return tree;
         },
         [](const A* a) {
             ASSERT_EQ(a->getMeasureLeaders().size(), 1u);
             const auto& m = a->getMeasureLeaders()[0];
             EXPECT_EQ(m.a, Wm4::Vector3<float>(1, 2, 3));
             EXPECT_EQ(m.b, Wm4::Vector3<float>(9, 8, 3));
             EXPECT_EQ(m.offset, Wm4::Vector3<float>(3, 4, 0));
             EXPECT_EQ(m.arrowDirection, A::MeasureLeader::AD_OutIn);
         }},
        {"tolerance type 9 is unknown",
         [] {
             auto tree = pmiBase("MARKUP_TOLERANCE");
             pmiPut(tree, "Lines/item", oxVariant(pmiToleranceLine(9, "0.1", {})));
             return tree;
         },
         [](const A* a) { EXPECT_EQ(pmiText(a), "[?][ | ][0.1]"); }},
        {"feature control frame on datums A and B",
         [] {
             auto tree = pmiBase("MARKUP_TOLERANCE");
             pmiPut(tree, "Lines/item", oxVariant(pmiToleranceLine(10, "0.05", {"A", "B"})));
             return tree;
         },
         [](const A* a) {
             EXPECT_EQ(pmiText(a), "[\u2316][ | ][0.05][ | ][A][ | ][B]");
             const auto* symbol = pmiSegment(a, 0, 0).getTextProperties();
             ASSERT_NE(symbol, nullptr);
             EXPECT_EQ(symbol->getFontName(), "Segoe UI Symbol");
             EXPECT_EQ(pmiSegment(a, 0, 1).getTextProperties(), nullptr);
             EXPECT_TRUE(a->isFlagSet(A::kFrameLockedFlag));
         }},
        {"tolerance line without a type",
         [] {
             auto tree = pmiBase("MARKUP_TOLERANCE");
             auto line = pmiToleranceLine(1, "0.1", {});
             line.remove("Type");
             pmiPut(tree, "Lines/item", oxVariant(line));
             return tree;
         },
         nullptr, "Error while parsing datum"},
        {"leaders: two path points skipped, cross and none kept",
         [] {
             auto tree = pmiBase("MARKUP_SYMBOL");
             pmiPut(tree, "Properties/Leaders/item",
                    pmiItems({oxVariant(pmiLeader({{1, 1}, {2, 2}}, 0)), oxVariant(pmiLeader({{5, 6}}, 11)),
                              oxVariant(pmiLeader({{7, 8}}, 7))}));
             return tree;
         },
         [](const A* a) {
             EXPECT_EQ(a->getAnnotationType(), A::TYPE_RASTER);
             ASSERT_EQ(a->getLeaders().size(), 2u);
             EXPECT_EQ(a->getLeaders()[0].point, Wm4::Vector3<float>(5, 6, 3));
             EXPECT_EQ(a->getLeaders()[0].head, A::Leader::HT_Cross);
             EXPECT_EQ(a->getLeaders()[1].head, A::Leader::HT_None);
         },
         "Unexpected entry in 'PathPoints/item'"},
        {"matrix given as a list",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             oxVariant list(oxVariant::LIST);
             for (int i = 0; i < 16; ++i)
                 list.editList().push_back(oxVariant(double(i)));
             pmiPut(tree, "Properties/Matrix", list);
             return tree;
         },
         nullptr, "Fail to parse annotation position 'Properties/Matrix'"},
        {"no frame type",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             tree["Properties"].editMap()["Frame"].editMap().remove("Type");
             return tree;
         },
         nullptr, "Fail to parse annotation frame type"},
        {"unsupported markup", [] { return pmiBase("MARKUP_HATCH"); }, nullptr,
         "Unsupported annotation type MARKUP_HATCH"},
        {"metadata copied",
         [] {
             auto tree = pmiBase("MARKUP_TEXT");
             oxVariantMapImpl metadata;
             metadata["Author"] = oxVariant("me");
             tree["_Metadata"] = oxVariant(metadata);
             return tree;
         },
         [](const A* a) { EXPECT_EQ(a->getMetadata().getValue("Author").toString(), "me"); }},
    };
    return cases;
}

} // namespace

TEST(CaoPmiBuilder, VariantTreesBecomeAnnotationsOrAreRejected)
{
    std::map<std::string, std::string> symbols;
    oxCaoFillSymbolTable(symbols);
    for (const PmiCase& row : pmiCases()) {
        oxTestLogCapture log;
        const oxVariantMapImpl tree = row.tree();
        oxPointer<oxAnnotationInterface> result;
        {
            PmiAnnotationBuilder builder;
            builder.symbols = &symbols;
            builder.tree = &tree;
            result = builder.build();
        }
        if (row.check) {
            ASSERT_NE(result.get(), nullptr) << "case " << row.name;
            row.check(result.get());
        } else {
            EXPECT_EQ(result.get(), nullptr) << "case " << row.name;
        }
        if (row.logged)
            EXPECT_EQ(log.count(row.logged), 1) << "case " << row.name;
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "case " << row.name;
            return;
        }
    }
}

TEST(CaoPmiBuilder, SymbolTableHoldsEveryMarkupOnce)
{
    std::map<std::string, std::string> symbols;
    oxCaoFillSymbolTable(symbols);
    EXPECT_EQ(symbols.size(), 126u);
    std::set<std::string> texts;
    for (const auto& [key, text] : symbols)
        texts.insert(text);
    EXPECT_EQ(texts.size(), 36u);
    EXPECT_EQ(symbols.at("<IGTOL-PERP>"), "\u27C2");
    EXPECT_EQ(symbols.at("<MICRO/>"), "\u00B5");
}

} // namespace ox::test
