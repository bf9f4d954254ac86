/*
 * Checks how VRML grouping nodes become scene nodes: the transform a Transform's fields add up to,
 * which children a group accepts, and what LOD, Switch and Inline turn into. It also checks the
 * nesting bound, which is taken from the scene stream's own constant. Scenes are written as text,
 * loaded through the fixture and examined from the root object down. The Inline test also needs a
 * real file in the fixture's directory, because an existing target is treated differently from a
 * missing one.
 */
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

class VrmlGroupNodesTest : public ox::test::oxVrmlDriverTest {
protected:
    // The local transform of a file's one Transform.
    oxGenericTransformation<float> transformOf(const std::string& fields)
    {
        const oxVrmlLoad result = load("Transform { " + fields + " }");
        // This has to be an EXPECT, since an ASSERT cannot be used in a function that returns a
        // value. If no node came back, the identity-like default is returned and the caller's
        // comparisons show the failure.
        EXPECT_TRUE(result.ok);
        const auto* node = result.root<oxNode>();
        return node ? node->getLocalTransform() : oxGenericTransformation<float>();
    }
};

Wm4::Vector3<float> apply(const oxGenericTransformation<float>& t, float x, float y, float z)
{
    return t.ApplyForward(Wm4::Vector3<float>(x, y, z), true);
}

} // namespace

TEST_F(VrmlGroupNodesTest, TransformComposition)
{
    struct Row {
        const char* name;
        const char* fields;
        Wm4::Vector3<float> point;
        Wm4::Vector3<float> image;
        // True when the transform is still held as separate rotation and scale, false when it had
        // to become a general matrix.
        bool rsForm;
    };
    // The rotation row for the origin works out as follows: relative to the centre the point is
    // (-1,0,0), a quarter turn about y takes it to about (0,0,1), and adding the centre back gives
    // (1,0,1). In the oriented row the scale of 2 acts along the diagonal (0.707,0.707,0): the
    // point (1,0,0) has 0.707 along it, which is added once more and gives (1.5,0.5,0).
    const Row rows[] = {
        {"translation", "translation 1 2 3", {0, 0, 0}, {1, 2, 3}, true},
        {"rotation about a centre", "rotation 0 1 0 1.5708 center 1 0 0", {1, 0, 0}, {1, 0, 0}, true},
        {"rotation about a centre moves the origin", "rotation 0 1 0 1.5708 center 1 0 0", {0, 0, 0},
         {1 - std::cos(1.5708f), 0, std::sin(1.5708f)}, true},
        {"uniform scale", "scale 2 2 2", {1, 1, 1}, {2, 2, 2}, true},
        {"per-axis scale", "scale 1 2 3", {1, 1, 1}, {1, 2, 3}, true},
        {"oriented scale is a matrix", "scale 2 1 1 scaleOrientation 0 0 1 0.7854", {1, 0, 0}, {1.5f, 0.5f, 0}, false},
        {"orientation without scale does nothing", "scaleOrientation 0 0 1 0.7854", {1, 0, 0}, {1, 0, 0}, true},
        {"tiny angle is no rotation", "rotation 0 0 1 0.0000005", {1, 0, 0}, {1, 0, 0}, true},
        {"two numbers are no translation", "translation 1 2", {0, 0, 0}, {0, 0, 0}, true},
        {"the later field wins", "translation 1 0 0 translation 0 5 0", {0, 0, 0}, {0, 5, 0}, true},
    };
    for (const Row& row : rows) {
        const oxGenericTransformation<float> t = transformOf(row.fields);
        const Wm4::Vector3<float> image = apply(t, row.point[0], row.point[1], row.point[2]);
        // The angles in the table are rounded to four decimals, so the images are compared with a
        // tolerance.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(image[k], row.image[k], 1e-4f) << "case " << row.name << " axis " << k;
        EXPECT_EQ(t.IsRSMatrix(), row.rsForm) << "case " << row.name;
    }
    // A turn of 0.0000005 would pass the tolerance above even if it were applied, so the identity
    // flag is what proves that it was dropped.
    EXPECT_TRUE(transformOf("rotation 0 0 1 0.0000005").IsIdentity());
    EXPECT_TRUE(transformOf("scale 2 2 2").IsUniformScale());
    EXPECT_FALSE(transformOf("scale 1 2 3").IsUniformScale());
}

TEST_F(VrmlGroupNodesTest, GroupsTakeSpatialChildrenOnly)
{
    const oxVrmlLoad result =
        load("Group { children [ Material { } Shape { geometry Sphere { } } Anchor { url \"x\" } ] }");
    const auto* group = result.root<oxNode>();
    ASSERT_TRUE(group);
    // The Material is left out without failing the load, and the Anchor still counts as a child,
    // as a plain node.
    ASSERT_EQ(group->getNbChildren(), 2);
    EXPECT_TRUE(oxStaticCast<oxGeometry>(group->getChild(0)));
    EXPECT_TRUE(oxStaticCast<oxNode>(group->getChild(1)));
}

TEST_F(VrmlGroupNodesTest, LevelsOfDetailAndSwitchLibraries)
{
    oxVrmlLoad result = load("LOD { level [ Shape { geometry Box { } } Shape { geometry Sphere { } } ] }");
    const auto* lod = result.root<oxLODNode>();
    ASSERT_TRUE(lod);
    // The levels become children in the order written, box first.
    ASSERT_EQ(lod->getNbChildren(), 2);
    EXPECT_TRUE(oxStaticCast<oxGeometry>(lod->getChild(0)));
    EXPECT_TRUE(oxStaticCast<oxGeometry>(lod->getChild(1)));

    // The Switch holds no spatial choice and so adds no top node, which leaves the Shape as the
    // root. Its DEF stays usable, so a Switch can serve as a store of materials.
    result = load("Switch { choice [ DEF M Material { diffuseColor 1 0 0 } ] }\n"
                  "Shape { appearance Appearance { material USE M } geometry Box { } }");
    ASSERT_TRUE(result.ok);
    const auto* box = result.root<oxGeometry>();
    ASSERT_TRUE(box && box->getMaterialState());
    EXPECT_EQ(box->getMaterialState()->GetName(), "M");
    EXPECT_EQ(box->getMaterialState()->getDiffuse()[0], 1.0f);
}

TEST_F(VrmlGroupNodesTest, InlinesBecomeExternalReferences)
{
    std::filesystem::create_directories(dir.file("sub"));
    dir.write("sub/part.wrl", "#VRML V2.0 utf8\n");
    oxVrmlLoad result = load("Inline { url \"sub/part.wrl\" }");
    const auto* reference = result.root<oxXRefNode>();
    ASSERT_TRUE(reference);
    // The target exists, so the url is resolved against the folder of the loaded file. The
    // reference is created without reading the target.
    EXPECT_EQ(reference->getUtf8FilePath(), dir.file("sub/part.wrl"));
    EXPECT_FALSE(reference->isLoaded());

    result = load("Inline { url [ \"missing.wrl\" \"http://example.com/a.wrl\" ] }");
    // Several urls give a node with one reference each, in order. A path that is not found and a
    // web address both keep the text as written.
    const auto* node = result.root<oxNode>();
    ASSERT_TRUE(node && node->getNbChildren() == 2);
    EXPECT_EQ(oxStaticCast<oxXRefNode>(node->getChild(0))->getUtf8FilePath(), "missing.wrl");
    EXPECT_EQ(oxStaticCast<oxXRefNode>(node->getChild(1))->getUtf8FilePath(), "http://example.com/a.wrl");
}

namespace {

// Transforms each holding the next, the innermost a triangle.
std::string transformChain(int levels, const std::string& inside = "")
{
    // The result has the given number of Transforms, plus whatever the inside text brings. The
    // innermost triangle is a geometry and does not count as a level, which is why a chain of the
    // bound's length still loads.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "Transform { children [ ";
    text += inside.empty() ? "Shape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } "
                             "coordIndex [0 1 2 -1] } }"
                           : inside;
    for (int i = 0; i < levels; ++i)
        text += " ] }";
    return text + "\n";
}

} // namespace

// Groups nested deeper than a scene stream takes back are refused with the
// levels they make, before the grammar reads them: also through a USE of a
// deep DEF, and when the root that several top nodes need is the level too
// many. At the bound the scene loads whole.
TEST_F(VrmlGroupNodesTest, NestingPastTheSceneBoundIsRefusedWithItsDepth)
{
    const int bound = int(oxBaseStream::kMaxNodeNesting);
    const oxVrmlLoad fits = load(transformChain(bound));
    ASSERT_TRUE(fits.ok);
    ASSERT_TRUE(fits.root<oxNode>());
    EXPECT_EQ(oxBaseStream::NodeLevels(fits.root<oxNode>()), size_t(bound));

    struct Row {
        const char* name;
        std::string text;
        size_t levels;
    };
    // The DEF row adds up to 3000 + 1001 levels, plus one for the root above its two top nodes:
    // 4002. These numbers are written for a bound of 4000 and must change with it, as must the
    // limit spelled out in the grammar tests. The 100,000 row shows that counting goes on past the
    // bound and reports the true depth.
    const std::vector<Row> rows = {
        {"one level past", transformChain(bound + 1), size_t(bound) + 1},
        {"100,000 levels", transformChain(100000), 100000},
        {"a USE of a deep DEF", "DEF deep " + transformChain(3000) + transformChain(1001, "USE deep"), 4002},
        {"two top nodes at the bound", transformChain(bound) + transformChain(1), size_t(bound) + 1},
    };
    for (const Row& row : rows) {
        const oxVrmlLoad result = load(row.text);
        EXPECT_FALSE(result.ok) << "case " << row.name;
        // Stops here unless there is exactly one message, because the checks below index the first
        // one.
        ASSERT_EQ(result.messages.size(), 1u) << "case " << row.name;
        EXPECT_EQ(result.messages[0].code, 5) << "case " << row.name;
        EXPECT_EQ(result.messages[0].text,
                  "nodes nest " + std::to_string(row.levels) + " levels deep, more than " + std::to_string(bound))
            << "case " << row.name;
    }
}
