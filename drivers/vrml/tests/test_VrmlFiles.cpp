#include "drivers/vrml/tests/VrmlTestFixture.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"

#include <zlib.h>

#include <cstdlib>
#include <functional>

using namespace ox;
using ox::test::oxVrmlLoad;

namespace {

class VrmlFilesTest : public ox::test::oxVrmlDriverTest {
protected:
    static std::string fixture(const std::string& name)
    {
        const char* root = std::getenv("OX_TESTDATA_DIR");
        return std::string(root ? root : "testdata") + "/vrml/" + name;
    }
    // A gzip copy of a fixture, made with zlib.
    std::string gzipCopy(const std::string& name)
    {
        const std::string bytes = ox::test::oxTestTempDir::read(fixture(name));
        const std::string path = dir.file(name + ".wrz");
        gzFile file = gzopen(path.c_str(), "wb");
        EXPECT_EQ(gzwrite(file, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
        gzclose(file);
        return path;
    }
};

void visit(const oxSpatial* spatial, const std::function<void(const oxSpatial&)>& f)
{
    if (!spatial)
        return;
    f(*spatial);
    if (const auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            visit(node->getChild(i), f);
}

} // namespace

TEST_F(VrmlFilesTest, HandWrittenSceneWithRouteProtoInlineAndTexture)
{
    for (const bool packed : {false, true}) {
        // The gzip copy has its texture beside it, not the inlined part.
        dir.write("wood.png", ox::test::oxTestTempDir::read(fixture("wood.png")));
        const oxVrmlLoad result = loadFile(packed ? gzipCopy("scene.wrl") : fixture("scene.wrl"));
        EXPECT_EQ(result.messages.size(), 1u);
        ASSERT_TRUE(result.ok) << "packed " << packed;
        EXPECT_TRUE(result.has(0, 29, "Bolt"));
        const auto* assembly = result.root<oxNode>();
        ASSERT_TRUE(assembly);
        EXPECT_EQ(assembly->GetName(), "Assembly");
        EXPECT_EQ(assembly->getLocalTransform().GetTranslate()[1], 1.0f);
        ASSERT_EQ(assembly->getNbChildren(), 2);
        const auto* board = oxStaticCast<oxGeometry>(assembly->getChild(0));
        ASSERT_TRUE(board);
        EXPECT_EQ(board->GetName(), "Board");
        EXPECT_EQ(board->getIndexBuffer()->GetIndexQuantity(), 6);
        ASSERT_TRUE(board->getTextureState() && board->getTextureState()->getNbTexture() == 1);
        EXPECT_EQ(board->getTextureState()->getTexture(0)->GetWrapType(1), oxTexture::CLAMP);
        EXPECT_EQ(board->getTextureState()->getTexture(0)->GetImage()->GetName(), "wood");
        const auto* part = oxStaticCast<oxXRefNode>(assembly->getChild(1));
        ASSERT_TRUE(part);
        // The fixture's folder for the file itself, the url as written for the gzip copy.
        EXPECT_EQ(part->getUtf8FilePath(), packed ? "part.wrl" : fixture("part.wrl"));
    }
}

TEST_F(VrmlFilesTest, FileWrittenByOpenCascade)
{
    // A 10 x 20 x 30 box and a cylinder moved by 40 along x, meshed and
    // written by VrmlAPI_Writer (face by face, the cylinder's faces in Transforms).
    const oxVrmlLoad result = loadFile(fixture("occt_box_cylinder.wrl"));
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.has(0, 3, "WorldInfo"));
    int triangles = 0, moved = 0;
    visit(result.root<oxSpatial>(), [&](const oxSpatial& spatial) {
        if (const auto* geometry = oxStaticCast<oxGeometry>(&spatial))
            triangles += geometry->getIndexBuffer()->GetIndexQuantity() / 3;
        else if (spatial.getLocalTransform().GetTranslate() == Wm4::Vector3<float>(40, 0, 0))
            ++moved;
    });
    EXPECT_EQ(triangles, 112); // 6 x 2 for the box, 100 for the cylinder; its edges are line sets
    EXPECT_EQ(moved, 3);
}
