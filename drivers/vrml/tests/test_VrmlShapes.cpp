/*
 * Loads Shape nodes from VRML text and checks the geometry, materials and textures built from
 * them. The fixture's load returns a result with the success flag, the root object and the
 * reported messages. Primitives are compared by their extent, by texture coordinates worked out
 * independently in VrmlMapping, and by the winding of their triangles. Material and texture tests
 * put several shapes under one Group, so that sharing between them shows up as equal pointers. A
 * geometry or texture that can't be built must not make the whole load fail.
 */
#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "platform/wm4/Wm4Math.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

class VrmlShapesTest : public ox::test::oxVrmlDriverTest {
protected:
    void writePng(const std::string& name)
    {
        // Two by two pixels of three bytes make the 12 values. The image is called "x" here, so a
        // loaded image named after its file can't have got that name from this object.
        auto* pixels = new unsigned char[12]{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, 2, 2, pixels, "x");
        ASSERT_TRUE(png.saveImage(*image, dir.file(name)));
    }
};

// Largest coordinate of a geometry along each axis.
Wm4::Vector3<float> extent(const oxGeometry& geometry)
{
    // Starting from 0 measures the positive side only, which for a shape centred on the origin is
    // half its size: Box 2 4 6 gives 1, 2, 3.
    Wm4::Vector3<float> out(0, 0, 0);
    const oxVertexBuffer& vertices = *geometry.getVertexBuffer();
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
        for (int k = 0; k < 3; ++k)
            out[k] = std::max(out[k], vertices.Position3(v)[k]);
    return out;
}

} // namespace

TEST_F(VrmlShapesTest, Primitives)
{
    struct Row {
        const char* name;
        const char* geometry;
        bool built;
        Wm4::Vector3<float> extent;
    };
    // A size or radius that is zero or negative builds no geometry. A size with two numbers
    // instead of three is ignored as a whole, and the default of 2 per side gives the extent 1, 1,
    // 1. The cylinder of height 3 reaches 1.5 along y and keeps its default radius of 1.
    const Row rows[] = {
        {"box", "Box { size 2 4 6 }", true, {1, 2, 3}},
        {"flat box", "Box { size 0 1 1 }", false, {}},
        {"two sizes keep the default", "Box { size 1 1 }", true, {1, 1, 1}},
        {"sphere", "Sphere { radius 2 }", true, {2, 2, 2}},
        {"no sphere", "Sphere { radius 0 }", false, {}},
        {"cylinder stands along y", "Cylinder { height 3 }", true, {1, 1.5f, 1}},
        {"no cylinder", "Cylinder { radius -1 }", false, {}},
    };
    for (const Row& row : rows) {
        const oxVrmlLoad result = load(std::string("Shape { geometry ") + row.geometry + " }");
        // The load has to succeed in the rows without geometry too; only the root tells them
        // apart.
        ASSERT_TRUE(result.ok) << "case " << row.name;
        const auto* geometry = result.root<oxGeometry>();
        EXPECT_EQ(geometry != nullptr, row.built) << "case " << row.name;
        // A mismatch has already been reported above. Leaving here keeps the checks below from
        // using a null pointer.
        if (!geometry || !row.built)
            continue;
        const Wm4::Vector3<float> e = extent(*geometry);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(e[k], row.extent[k], 1e-3f) << "case " << row.name << " axis " << k;
        // No row names a texture, yet built primitives must carry texture coordinates.
        EXPECT_TRUE(geometry->getVertexBuffer()->GetAttributes().HasTCoord(0)) << "case " << row.name;
    }
}

// Where VRML97 puts texture coordinate (s, t) on a primitive, from a vertex
// of it: around the y axis counter-clockwise seen from +y, starting at -z;
// t from -y to +y; the caps take the texture's square, up toward -z on top.
struct VrmlMapping {
    enum Part { SPHERE, SIDE, CAP };
    static Wm4::Vector2<float> expected(Part part, const Wm4::Vector3<float>& p, float radius, float height)
    {
        const float pi = Wm4::Math<float>::PI;
        // atan2 of x and z is 0 at +z, which gives 0.5, and a quarter turn at +x, which gives
        // 0.75. At -z the angle is half a turn of either sign, so the result is 0 or 1.
        const float around = std::atan2(p[0], p[2]) / (2.0f * pi) + 0.5f;
        switch (part) {
        // Rounding can make y / radius slightly larger than 1, for which acos gives no number,
        // hence the clamp. The bottom gives acos(1) / pi = 0 and the top gives 1.
        case SPHERE: return {around, std::acos(std::clamp(-p[1] / radius, -1.0f, 1.0f)) / pi};
        case SIDE: return {around, p[1] / height + 0.5f};
        // The sign turns the bottom cap over: at z = -radius the second coordinate is 1 on the top
        // cap and 0 on the bottom one.
        case CAP: return {0.5f + p[0] / (2 * radius), 0.5f - (p[1] > 0 ? 1.0f : -1.0f) * p[2] / (2 * radius)};
        }
        return {};
    }
};

TEST_F(VrmlShapesTest, RoundPrimitivesMapTheirTextureAsVrmlDoes)
{
    const struct {
        const char* name;
        const char* geometry;
        float radius;
        float height;
    } rows[] = {
        {"sphere", "Sphere { radius 2 }", 2, 0},
        {"cylinder", "Cylinder { radius 2 height 3 }", 2, 3},
    };
    for (const auto& row : rows) {
        const oxVrmlLoad result = load(std::string("Shape { geometry ") + row.geometry + " }");
        const auto* geometry = result.root<oxGeometry>();
        ASSERT_TRUE(geometry) << "case " << row.name;
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        // A height of 0 marks the sphere row; no cylinder row uses it.
        const bool sphere = row.height == 0;
        const auto partOf = [&](int v) {
            if (sphere)
                return VrmlMapping::SPHERE;
            // The rim belongs to both a cap and the side, so the position can't decide. The normal
            // can: its y part is about 1 in size on a cap and about 0 on the side.
            return std::fabs(vertices.Normal3(v)[1]) > 0.5f ? VrmlMapping::CAP : VrmlMapping::SIDE;
        };
        int wrong = 0;
        int checked = 0;
        for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
            const Wm4::Vector3<float> p = vertices.Position3(v);
            const Wm4::Vector2<float> uv = vertices.TCoord2(0, v);
            const Wm4::Vector2<float> want = VrmlMapping::expected(partOf(v), p, row.radius, row.height);
            // At a pole x and z are nearly 0, so the angle around the axis means nothing. Only the
            // second coordinate is checked there.
            const bool pole = sphere && std::fabs(std::fabs(p[1]) - row.radius) < 1e-4f;
            float ds = std::fabs(uv[0] - want[0]);
            ds = std::min(ds, std::fabs(ds - 1.0f)); // the seam is s = 0 and s = 1 alike
            if ((!pole && ds > 1e-3f) || std::fabs(uv[1] - want[1]) > 1e-3f)
                ++wrong;
            ++checked;
        }
        EXPECT_EQ(wrong, 0) << "case " << row.name << ": of " << checked << " vertices";

        // No triangle spans the seam (the texture would run backwards across
        // it), and every one faces outward.
        const int* indices = geometry->getIndexBuffer()->getData();
        int acrossSeam = 0;
        int inward = 0;
        for (int i = 0; i + 2 < geometry->getIndexBuffer()->GetIndexQuantity(); i += 3) {
            const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
            // A triangle on one slice of the shape has three nearly equal values. One that joined
            // 0.97 to 0.03 would spread over 0.94, so more than half the texture is taken as a
            // seam crossing.
            const float s[3] = {vertices.TCoord2(0, a)[0], vertices.TCoord2(0, b)[0], vertices.TCoord2(0, c)[0]};
            if (std::max({s[0], s[1], s[2]}) - std::min({s[0], s[1], s[2]}) > 0.5f)
                ++acrossSeam;
            const Wm4::Vector3<float> pa = vertices.Position3(a), pb = vertices.Position3(b),
                                      pc = vertices.Position3(c);
            // The cross product follows the order of the indices. A positive dot product with the
            // summed normals means counter-clockwise seen from outside; testing for <= 0 also
            // catches triangles without area.
            const Wm4::Vector3<float> face = (pb - pa).Cross(pc - pa);
            const Wm4::Vector3<float> outward = vertices.Normal3(a) + vertices.Normal3(b) + vertices.Normal3(c);
            if (face.Dot(outward) <= 0)
                ++inward;
        }
        EXPECT_EQ(acrossSeam, 0) << "case " << row.name;
        EXPECT_EQ(inward, 0) << "case " << row.name;
    }
}

TEST_F(VrmlShapesTest, MaterialsStartFromTheDefault)
{
    // The first material is well formed. The second gives two numbers for a colour, and the third
    // gives two for a single value.
    const oxVrmlLoad result = load("Group { children [\n"
                                   "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 "
                                   "transparency 0.25 shininess 0.2 specularColor 0 1 0 } } geometry Box { } }\n"
                                   "Shape { appearance Appearance { material Material { diffuseColor 1 0 } } "
                                   "geometry Box { } }\n"
                                   "Shape { appearance Appearance { material Material { shininess 1 2 } } "
                                   "geometry Box { } } ] }");
    const auto* group = result.root<oxNode>();
    ASSERT_TRUE(group && group->getNbChildren() == 3);
    auto materialOf = [&](int i) { return oxStaticCast<oxGeometry>(group->getChild(i))->getMaterialState(); };
    const oxMaterialState* red = materialOf(0);
    EXPECT_EQ(red->getDiffuse()[0], 1.0f);
    EXPECT_EQ(red->getDiffuse()[1], 0.0f);
    // Transparency is turned round into alpha, 1 - 0.25 = 0.75, and the next check expects
    // shininess times 100, so 0.2 becomes 20.
    EXPECT_FLOAT_EQ(red->getAlpha(), 0.75f);
    EXPECT_FLOAT_EQ(red->getShininess(), 20.0f);
    EXPECT_EQ(red->getSpecularLevel(), 1.0f);
    EXPECT_EQ(red->getSpecular()[1], 1.0f);
    // Wrong shapes change nothing: both share the load's default material.
    EXPECT_EQ(materialOf(1), materialOf(2));
    EXPECT_FLOAT_EQ(materialOf(1)->getDiffuse()[0], 0.8f);
    // The default that the two shapes share belongs to this load and is a different object from
    // the driver's own.
    EXPECT_NE(materialOf(1), driver.getDefaultMaterial());
}

TEST_F(VrmlShapesTest, ImageTexturesShareImagesAndReportFailures)
{
    // Only these two images exist. The first shape must skip the missing url, take wood and never
    // need oak.
    writePng("wood.png");
    writePng("oak.png");
    const oxVrmlLoad result = load("Group { children [\n"
                                   "Shape { appearance Appearance { texture ImageTexture { url [ \"missing.png\" "
                                   "\"wood.png\" \"oak.png\" ] repeatS FALSE } } geometry Box { } }\n"
                                   "Shape { appearance Appearance { texture ImageTexture { url \"wood.png\" } } "
                                   "geometry Box { } }\n"
                                   "Shape { appearance Appearance { texture ImageTexture { url [ \"gone.png\" "
                                   "\"lost.png\" ] } } geometry Box { } } ] }");
    ASSERT_TRUE(result.ok);
    // The urls are alternatives: one that loads makes the others unneeded.
    EXPECT_FALSE(result.has(3, 3, "missing.png"));
    EXPECT_TRUE(result.has(3, 5, "gone.png"));
    EXPECT_TRUE(result.has(3, 5, "lost.png"));
    const auto* group = result.root<oxNode>();
    ASSERT_TRUE(group && group->getNbChildren() == 3);
    // When no url loads, the shape is left without a texture state instead of getting an empty
    // one.
    EXPECT_EQ(oxStaticCast<oxGeometry>(group->getChild(2))->getTextureState(), nullptr);
    auto textureOf = [&](int i) {
        const oxTextureState* state = oxStaticCast<oxGeometry>(group->getChild(i))->getTextureState();
        EXPECT_TRUE(state && state->getNbTexture() == 1);
        // The expectation above doesn't stop the test, so a missing state is passed on as null and
        // caught by the assertion on both textures.
        return state ? state->getTexture(0) : nullptr;
    };
    const oxTexture* first = textureOf(0);
    const oxTexture* second = textureOf(1);
    ASSERT_TRUE(first && second);
    // Equal pointers show that the image was loaded once, although each shape has its own texture
    // with its own wrap types.
    EXPECT_EQ(first->GetImage(), second->GetImage());
    // The name is the file name without its extension, and it also shows that the choice fell on
    // wood and not on oak.
    EXPECT_EQ(first->GetImage()->GetName(), "wood");
    // repeatS FALSE clamps the first axis only; the second keeps the default and repeats.
    EXPECT_EQ(first->GetWrapType(0), oxTexture::CLAMP);
    EXPECT_EQ(first->GetWrapType(1), oxTexture::REPEAT);
}

TEST_F(VrmlShapesTest, TexturesOpenRegularFilesOnly)
{
    // Opening a pipe for reading waits until someone writes to it, so a loader that tried would
    // hang here instead of reporting the url.
    ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    const oxVrmlLoad result =
        load("Shape { appearance Appearance { texture ImageTexture { url [ \"pipe.png\" \"http://h/a.png\" ] } } "
             "geometry Box { } }");
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.has(3, 2, "pipe.png"));
    EXPECT_TRUE(result.has(3, 2, "http://h/a.png"));
}

TEST_F(VrmlShapesTest, FaceSetsWithTheirAttributes)
{
    // The point list has 13 numbers, and the stray 7 at its end makes no fifth point. The face has
    // a single colour because colorPerVertex is FALSE, and the vertex buffer still has to carry
    // colours.
    const oxVrmlLoad result =
        load("Shape { geometry IndexedFaceSet {\n coord Coordinate { point [ 0 0 0 1 0 0 1 1 0 0 1 0 7 ] }\n"
             " texCoord TextureCoordinate { point [ 0 0 1 0 1 1 0 1 ] }\n"
             " color Color { color [ 1 0 0 ] } colorPerVertex FALSE\n"
             " coordIndex [ 0 1 2 3 -1 ] } }");
    const auto* geometry = result.root<oxGeometry>();
    ASSERT_TRUE(geometry);
    const oxAttributes& layout = geometry->getVertexBuffer()->GetAttributes();
    EXPECT_TRUE(layout.HasTCoord(0));
    EXPECT_TRUE(layout.HasColor(0));
    EXPECT_EQ(geometry->getVertexBuffer()->GetVertexQuantity(), 4);
    // The face with four corners is split into two triangles, hence six indices.
    EXPECT_EQ(geometry->getIndexBuffer()->GetIndexQuantity(), 6);
}

TEST_F(VrmlShapesTest, ShapesAsNodes)
{
    driver.setLoadShapeAsNode(true);
    const oxVrmlLoad result = load("DEF S Shape { geometry Sphere { radius 1 } }");
    const auto* node = result.root<oxNode>();
    ASSERT_TRUE(node && node->getNbChildren() == 1);
    // With this option the Shape becomes a node above its geometry. The DEF name goes to the node,
    // and the geometry takes the same name with the first free suffix.
    EXPECT_EQ(node->GetName(), "S");
    EXPECT_EQ(node->getChild(0)->GetName(), "S_|0");
}
