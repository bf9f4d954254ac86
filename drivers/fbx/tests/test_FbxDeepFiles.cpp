// Node trees deeper than a scene stream takes back, measured from the
// file before assimp reads it: assimp recursed through 6,000 nested
// Collada nodes until the stack ran out.
#include "drivers/fbx/testsupport/oxTestDeepFiles.h"
#include "drivers/fbx/testsupport/oxTestFbxScenes.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ox;
using namespace ox::test;

namespace {

class FbxDeepFiles : public oxFbxTestBase {
protected:
    // The reason the driver gave, after its own "Fbx import error (n) ".
    std::string reason() const
    {
        if (messages.size() != 1)
            return "(" + std::to_string(messages.size()) + " messages)";
        const std::string& text = messages[0].text;
        const size_t close = text.find(") ");
        return close == std::string::npos ? text : text.substr(close + 2);
    }
};

struct Format {
    const char* name;
    const char* extension;
    std::function<std::string(int)> chain;
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> all = {
        {"collada", "dae", deepColladaText},
        {"fbx", "fbx", deepFbxText},
        {"3ds", "3ds", deep3dsBytes},
    };
    return all;
}

} // namespace

// Levels are counted as assimp's tree has them, the scene's root one of
// its own: a chain one level short of the bound loads whole (its innermost
// node, which holds nothing but the mesh, becomes the mesh), one level more
// (or 100,000) is refused with the levels it has.
TEST_F(FbxDeepFiles, ChainsPastTheSceneBoundAreRefusedWithTheirDepth)
{
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    for (const Format& format : formats()) {
        const std::string file = std::string("chain.") + format.extension;
        const oxPointer<oxSpatial> fits = load(dir.write(file, format.chain(bound - 1)));
        ASSERT_TRUE(fits) << "case " << format.name << ": " << reason();
        EXPECT_EQ(oxBaseStream::NodeLevels(fits.get()), size_t(bound) - 1) << "case " << format.name;
        EXPECT_EQ(geometriesBelow(fits.get()).size(), 1u) << "case " << format.name;

        for (const int length : {bound, 100000}) {
            EXPECT_FALSE(load(dir.write(file, format.chain(length)))) << "case " << format.name << " " << length;
            EXPECT_EQ(reason(), "nodes nest " + std::to_string(length + 1) + " levels deep, more than 4000")
                << "case " << format.name << " " << length;
        }
    }
}

// Nesting that no chain of elements shows: a Collada node instancing the
// node it lies in, FBX models connected in a circle below the root, and
// other XML elements nested past the bound.
TEST_F(FbxDeepFiles, EndlessAndElementNestingIsRefused)
{
    std::string instancing = deepColladaText(2);
    instancing.replace(instancing.find("<node id=\"n1\">"), 14, "<node id=\"n1\"><instance_node url=\"#n0\"/>");
    std::string circle = deepFbxText(2);
    circle.replace(circle.find("\tC: \"OO\",1,"), 0, "\tC: \"OO\",1000,1001\n");
    std::string elements = deepColladaText(1);
    elements.replace(
        elements.find("<instance_geometry"), 0, "<extra>" + std::string(5000, ' ') + [] {
            std::string deep;
            for (int i = 0; i < 100000; ++i)
                deep += "<a>";
            for (int i = 0; i < 100000; ++i)
                deep += "</a>";
            return deep;
        }() + "</extra>");
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> rows = {
        {"instance.dae", {instancing, "nodes nest without end: node n0 lies inside itself"}},
        {"circle.fbx", {circle, "nodes nest without end: node n0 lies inside itself"}},
        {"elements.dae", {elements, "XML elements nest 100004 levels deep, more than 4000"}},
    };
    for (const auto& [file, row] : rows) {
        EXPECT_FALSE(load(dir.write(file, row.first))) << "case " << file;
        EXPECT_EQ(reason(), row.second) << "case " << file;
    }
}

// A file is read by the reader its bytes call for, or by none: assimp would
// otherwise try its forty other readers on it, each nesting in its own way.
TEST_F(FbxDeepFiles, BytesOfNoneOfTheThreeFormatsAreRefused)
{
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    EXPECT_FALSE(load(dir.write("triangle.fbx", ply)));
    EXPECT_EQ(reason(), "not an FBX, 3DS or Collada file");
    // Named for another of the three, a file is still read for what it is.
    EXPECT_TRUE(load(dir.write("chain.fbx", deepColladaText(3))));
    EXPECT_TRUE(load(dir.write("chain.dae", deep3dsBytes(3))));
}

// assimp reads a Collada accessor's values unchecked: one reading past the
// values its array declares is refused before assimp sees it (an array
// declaring none took assimp to a null pointer, found by the fuzzer).
TEST_F(FbxDeepFiles, ColladaAccessorsPastTheirArraysAreRefused)
{
    const std::string good = deepColladaText(1);
    const auto edited = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::vector<std::pair<std::string, std::string>> rows = {
        {edited("count=\"9\">", "count=\"0\">"), "an accessor of pa reads past its 0 values"},
        {edited("source=\"#pa\" count=\"3\"", "source=\"#pa\" count=\"4\""),
         "an accessor of pa reads past its 9 values"},
        {edited("stride=\"3\"", "stride=\"3\" offset=\"1\""), "an accessor of pa reads past its 9 values"},
        {edited("source=\"#pa\" count=\"3\"", "source=\"#pa\" count=\"18446744073709551615\""),
         "an accessor of pa reads past its 9 values"},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_FALSE(load(dir.write("bad.dae", text))) << "case " << expected;
        EXPECT_EQ(reason(), expected);
    }
    EXPECT_TRUE(load(dir.write("good.dae", good)));
}
