/*
 * Runs the static oxMeshUtils queries and edits over small scene trees built by hand and compares
 * the results by name, pointer or flag. SqScene supplies the common tree, the sq helpers build its
 * nodes and textures, and sqNames turns a result list into names whose order is part of the check.
 * Several tests go on changing the same scene step by step, so later expectations depend on the
 * flags, names and children left by earlier lines.
 */
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ox;

namespace {

oxGeometry* sqGeometry(const std::string& name)
{
    // The smallest mesh that counts as geometry, one triangle. The result is a raw pointer, so a
    // caller has to attach it to a node or put it in an oxPointer to keep it.
    oxGeometry* geometry =
        new oxGeometry(test::makeTestVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, test::oxTestMeshLayout{}),
                       test::makeTestIndices({0, 1, 2}), false, -2);
    geometry->SetName(name);
    return geometry;
}

oxNode* sqGroup(const std::string& name)
{
    oxNode* node = new oxNode;
    node->SetName(name);
    return node;
}

// Keeps the order of the input, so comparing the returned names also checks the order in which a
// walk visited the nodes.
template <class T>
std::vector<std::string> sqNames(const std::vector<T*>& nodes)
{
    std::vector<std::string> names;
    for (const T* node : nodes)
        names.push_back(node->GetName());
    return names;
}

oxTexture* sqTexture(const char* name, int type)
{
    // One RGBA pixel takes four bytes, which is the array size here, and the trailing parentheses
    // zero them. Each texture gets an image of its own, so image lists can be compared by pointer.
    oxTexture* texture = new oxTexture(name, new oxImage(oxImage::IT_RGBA8888, 1, 1, new unsigned char[4](), name),
                                       oxTexture::CT_NONE, false);
    texture->setBaseTexType(type);
    return texture;
}

// root
//   a (geometry, hidden)
//   ignored (group, forced ignored)
//     b (geometry)
//   group
//     c (geometry)
struct SqScene {
    // Only the root is held by an oxPointer. The other members are plain pointers into the tree,
    // to be used while the root still holds those nodes.
    oxPointer<oxNode> root = sqGroup("root");
    oxGeometry* a = sqGeometry("a");
    oxNode* ignored = sqGroup("ignored");
    oxGeometry* b = sqGeometry("b");
    oxNode* group = sqGroup("group");
    oxGeometry* c = sqGeometry("c");

    SqScene()
    {
        // The order of attachment is the order the tests expect from a walk: a, then ignored with
        // b, then group with c.
        root->attachChild(a);
        root->attachChild(ignored);
        ignored->attachChild(b);
        root->attachChild(group);
        group->attachChild(c);
        // Hidden and ignored are separate states put on different nodes, so a test can tell which
        // of the two a walk reacts to.
        a->setCullingMode(oxSpatial::CULLING_HIDDEN);
        ignored->forceIgnore(true, false, false);
    }
};

} // namespace

TEST(MeshUtilsSceneQueries, CollectingSkipsIgnoredSubtreesButWalksHiddenNodes)
{
    SqScene scene;
    // The list starts with c in it. Had GetMeshes appended, the result would read c, a, c instead
    // of a, c.
    std::vector<oxGeometry*> geometries{scene.c};
    oxMeshUtils::GetMeshes(geometries, scene.root.get(), false);
    EXPECT_EQ(sqNames(geometries), (std::vector<std::string>{"a", "c"})) << "cleared first, hidden a kept";
    oxMeshUtils::GetMeshes(geometries, scene.root.get(), true);
    EXPECT_EQ(sqNames(geometries), (std::vector<std::string>{"a", "b", "c"}));
    // The oxSpatial overload lists group nodes too, each parent before its children. The ignored
    // group is left out along with its child b.
    std::vector<oxSpatial*> spatials;
    oxMeshUtils::GetMeshes(spatials, scene.root.get(), false);
    EXPECT_EQ(sqNames(spatials), (std::vector<std::string>{"root", "a", "group", "c"}));

    // Starting with the root in the list shows that this query appends, unlike GetMeshes above.
    std::vector<oxSpatial*> named{scene.root.get()};
    // After the rename both the group and the geometry below it are called c, so one search has to
    // return two hits, the parent first.
    scene.group->SetName("c");
    oxMeshUtils::GetObjectsByName("c", scene.root.get(), named, false);
    EXPECT_EQ(sqNames(named), (std::vector<std::string>{"root", "c", "c"})) << "appended, exact names";
    oxMeshUtils::GetObjectsByName("b", scene.root.get(), named, false);
    EXPECT_EQ(named.size(), 3u) << "b sits below an ignored group";
}

TEST(MeshUtilsSceneQueries, FlagWalksFollowTheDirtinessBits)
{
    SqScene scene;
    // Clearing the whole tree first leaves the two marks below as the only dirtiness the walks can
    // find.
    scene.root->Clean_Flags();
    scene.c->setDirty(SF_MATERIAL, false, false);
    // Marks the ancestors of c as well. The last check of this test relies on the root carrying
    // the bit.
    scene.c->setDirtyUp(SF_MATERIAL);
    std::vector<oxGeometry*> with;
    oxMeshUtils::GetoxGeometriesWithFlag(scene.root.get(), with, SF_MATERIAL);
    EXPECT_EQ(sqNames(with), (std::vector<std::string>{"c"}));
    std::vector<oxGeometry*> none;
    oxMeshUtils::GetoxGeometriesWithFlag(scene.root.get(), none, 0);
    EXPECT_TRUE(none.empty()) << "mask 0 reaches nothing";
    // Flags masked with 0 are 0 on every node, so the "without" condition holds everywhere. That b
    // is listed shows this walk does not skip ignored groups.
    std::vector<oxGeometry*> all;
    oxMeshUtils::GetoxGeometriesWithoutFlag(scene.root.get(), all, 0);
    EXPECT_EQ(sqNames(all), (std::vector<std::string>{"a", "b", "c"})) << "mask 0 reaches every geometry";
    // Neither a nor b carries the bit, yet they are not returned, because the root is tested
    // before its children are visited.
    std::vector<oxGeometry*> without;
    oxMeshUtils::GetoxGeometriesWithoutFlag(scene.root.get(), without, SF_MATERIAL);
    EXPECT_TRUE(without.empty()) << "the root carries the bit, so the walk stops there";
}

TEST(MeshUtilsSceneQueries, TexturesImagesAndTheirTypes)
{
    oxPointer<oxGeometry> geometry = sqGeometry("g");
    oxPointer<oxTexture> diffuse = sqTexture("diffuse", oxTexture::DIFFUSE);
    oxPointer<oxTexture> opacity = sqTexture("opacity", oxTexture::OPACITY);
    oxPointer<oxMixTexture> mix = new oxMixTexture;
    mix->setBaseTexType(oxTexture::DIFFUSE);
    mix->getMap1() = sqTexture("first", oxTexture::DIFFUSE);
    mix->getMap2() = sqTexture("second", oxTexture::DIFFUSE);
    oxPointer<oxFalloffTexture> falloff = new oxFalloffTexture;
    falloff->setBaseTexType(oxTexture::SPECULAR);
    // The first map stays empty, so GetImages has to pass over a null map. The falloff texture
    // itself is SPECULAR while its map is DIFFUSE, which separates a filter on the slot's texture
    // from one on its maps.
    falloff->getMap2() = sqTexture("only", oxTexture::DIFFUSE);
    // Five slots with slot 1 left empty, which shows up as the null entry in the texture list
    // below.
    oxTextureState* state = new oxTextureState(5);
    (*state)[0] = diffuse;
    (*state)[2] = opacity;
    (*state)[3] = mix.get();
    (*state)[4] = falloff.get();
    geometry->setTextureState(state, false);

    std::vector<oxTexture*> textures;
    oxMeshUtils::GetTextures(geometry.get(), textures, oxTexture::DIFFUSE);
    EXPECT_EQ(textures, (std::vector<oxTexture*>{diffuse.get(), nullptr, opacity.get(), mix.get(), falloff.get()}))
        << "every slot, empty ones as null, whatever the type";

    std::vector<oxImage*> images;
    // The five images are one from diffuse, one from opacity, two from the mix and one from the
    // falloff texture, in slot order.
    oxMeshUtils::GetImages(geometry.get(), images, oxTexture::BUMP);
    EXPECT_EQ(images, (std::vector<oxImage*>{diffuse->GetImage(), opacity->GetImage(), mix->getMap1()->GetImage(),
                                             mix->getMap2()->GetImage(), falloff->getMap2()->GetImage()}))
        << "16 takes every texture; compound ones give their maps";
    // Emptied by hand, so the next comparison holds whether GetImages clears its list or appends
    // to it.
    images.clear();
    // With a real type the filter looks at the texture in the slot. The falloff texture is
    // SPECULAR, so its DIFFUSE map is left out and three images remain.
    oxMeshUtils::GetImages(geometry.get(), images, oxTexture::DIFFUSE);
    EXPECT_EQ(images, (std::vector<oxImage*>{diffuse->GetImage(), mix->getMap1()->GetImage(),
                                             mix->getMap2()->GetImage()}));

    oxPointer<oxNode> root = sqGroup("root");
    root->attachChild(geometry.get());
    std::vector<oxImage*> fromTree;
    oxMeshUtils::GetImages(root.get(), fromTree, false);
    EXPECT_EQ(fromTree.size(), 5u);

    bool transparent = false;
    bool opacityMap = false;
    oxMeshUtils::hasOpacity(geometry.get(), transparent, opacityMap);
    EXPECT_FALSE(transparent) << "no material";
    EXPECT_TRUE(opacityMap);
    // The falloff texture in slot 4 is the only SPECULAR one, so a compound texture counts by its
    // own type.
    EXPECT_TRUE(oxMeshUtils::hasTextureType(geometry.get(), oxTexture::SPECULAR));
    EXPECT_FALSE(oxMeshUtils::hasTextureType(geometry.get(), oxTexture::LIGHT));

    oxMaterialState* material = new oxMaterialState;
    material->setAlpha(0.005f);
    geometry->setMaterialState(material, false);
    // Both flags go back to false, because opacityMap is still true from the first call and would
    // hide whether the second call found a map.
    transparent = false;
    opacityMap = false;
    geometry->setTextureState(nullptr, false);
    oxMeshUtils::hasOpacity(geometry.get(), transparent, opacityMap);
    EXPECT_TRUE(transparent);
    EXPECT_FALSE(opacityMap);
}

TEST(MeshUtilsSceneQueries, AnimatedAncestorsByControllerOrName)
{
    SqScene scene;
    const std::vector<std::string> names{"group"};
    // Nothing has a controller yet, so group is found by its name alone, and the empty list on the
    // next line finds nothing.
    EXPECT_EQ(oxMeshUtils::getFirstAnimatedAncestor(scene.c, names), scene.group);
    EXPECT_EQ(oxMeshUtils::getFirstAnimatedAncestor(scene.c, {}), nullptr);
    EXPECT_FALSE(oxMeshUtils::hasGeometricAnimation(scene.b, names));

    oxPointer<oxKeyframeController> keyframes = new oxKeyframeController;
    // The name "ignored" is not in the list, so from here on only the controller can make this
    // node count as animated.
    scene.ignored->AttachController(keyframes.get());
    EXPECT_EQ(oxMeshUtils::getFirstAnimatedAncestor(scene.b, names), scene.ignored);
    oxPointer<oxSkinControllerBase> skin = new oxSkinControllerBase(0, 0, {}, {}, {});
    scene.c->AttachController(skin.get());
    // The group still matches by name, but the search starts at c, whose own controller is met
    // first.
    EXPECT_EQ(oxMeshUtils::getFirstAnimatedAncestor(scene.c, names), scene.c) << "the node itself first";
    EXPECT_TRUE(oxMeshUtils::hasGeometricAnimation(scene.c, {}));
}

TEST(MeshUtilsSceneQueries, MaterialEditsLightsAndCameras)
{
    SqScene scene;
    oxMaterialState* material = new oxMaterialState;
    scene.c->setMaterialState(material, false);
    // Cleaned after the material is attached, so the SF_MATERIAL bits checked below can only come
    // from selfIlluminate.
    scene.root->Clean_Flags();
    oxMeshUtils::selfIlluminate(scene.root.get());
    EXPECT_EQ(material->getEmissive(), Wm4::ColorRGB(1, 1, 1)) << "reached through the group";
    EXPECT_NE(scene.c->getDirtinessFlags() & SF_MATERIAL, 0u);
    EXPECT_NE(scene.root->getDirtinessFlags() & SF_MATERIAL, 0u) << "ancestors marked";
    EXPECT_EQ(scene.a->getMaterialState(), nullptr) << "no material is made";

    // One mesh without a material and one with: a must receive the default, c must keep the very
    // same object.
    std::vector<oxTriMesh*> meshes{scene.a, scene.c};
    oxMeshUtils::SetDefaultMaterialState(&meshes);
    ASSERT_NE(scene.a->getMaterialState(), nullptr);
    EXPECT_EQ(scene.a->getMaterialState()->getDiffuse(), Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(scene.c->getMaterialState(), material) << "an existing material stays";

    // The children of group become c, light, light, light, d. A loop that removes index 1 and then
    // moves on to index 2 would step over the second light, which has slid into index 1.
    for (int i = 0; i < 3; ++i)
        scene.group->attachChild(new oxLightNode(new oxLight(oxLight::LT_POINT)));
    scene.group->attachChild(sqGeometry("d"));
    scene.root->attachChild(new oxLightNode(new oxLight(oxLight::LT_SPOT)));
    oxMeshUtils::stripLights(scene.root.get());
    std::vector<oxSpatial*> left;
    oxMeshUtils::GetMeshes(left, scene.root.get(), true);
    EXPECT_EQ(sqNames(left), (std::vector<std::string>{"root", "a", "ignored", "b", "group", "c", "d"}))
        << "three consecutive lights all go";

    oxCamera source;
    source.SetLocation(Wm4::Vector3<float>(1, 2, 3));
    // A right-handed frame turned away from the coordinate axes' usual order: the third vector is
    // the cross product of the first two.
    source.SetAxes(Wm4::Vector3<float>(0, 0, 1), Wm4::Vector3<float>(0, 1, 0), Wm4::Vector3<float>(-1, 0, 0));
    // All six bounds differ, so a value copied into the wrong place shows up in the three that are
    // read back.
    source.SetFrustum(-2, 3, -4, 5, 0.5f, 60);
    source.setPerspective(false);
    oxCamera copy;
    oxMeshUtils::CopyCamera(&copy, &source);
    EXPECT_TRUE(copy.isCameraFrameStrictlyEqual(source));
    EXPECT_EQ(copy.GetRMin(), -2);
    EXPECT_EQ(copy.GetUMax(), 5);
    EXPECT_EQ(copy.GetDMax(), 60);
    EXPECT_TRUE(copy.isPerspective()) << "the projection kind is not copied";
    // There is nothing to compare here: a null target must simply be tolerated.
    oxMeshUtils::CopyCamera(nullptr, &source);
}

TEST(MeshUtilsSceneQueries, LevelOfDetailNavigationAndRemoval)
{
    oxPointer<oxNode> root = sqGroup("root");
    oxLODNode* lod = new oxLODNode;
    root->attachChild(lod);
    oxNode* levels[3];
    for (int i = 0; i < 3; ++i) {
        levels[i] = sqGroup("level");
        lod->attachLODChild(i, levels[i]);
    }
    oxNode* between = sqGroup("between");
    levels[2]->attachChild(between);
    oxGeometry* deep = sqGeometry("deep");
    between->attachChild(deep);
    // The climb goes from deep over between to levels[2], whose index in the level-of-detail node
    // is 2.
    EXPECT_EQ(oxMeshUtils::GetLODLevel(deep), 2) << "whatever groups lie between";
    EXPECT_EQ(oxMeshUtils::GetLODLevel(levels[1]), 1);
    // A node outside any level-of-detail node also gives 0, the same as the first level.
    // GetLODParent is what tells the two apart.
    EXPECT_EQ(oxMeshUtils::GetLODLevel(root.get()), 0);
    EXPECT_EQ(oxMeshUtils::GetLODParent(deep), lod);
    EXPECT_EQ(oxMeshUtils::GetLODParent(lod), nullptr) << "ancestors only";

    oxMeshUtils::removeChildFromLODNode(levels[2]);
    oxMeshUtils::removeChildFromLODNode(levels[1]);
    ASSERT_EQ(lod->getParent(), root.get()) << "one child left: the node stays";
    EXPECT_EQ(lod->getNbChildren(), 1);
    // Holds the node through the next call, which takes it out of the root, so that its parent can
    // still be read afterwards.
    oxPointer<oxLODNode> keep = lod;
    oxMeshUtils::removeChildFromLODNode(levels[0]);
    EXPECT_EQ(root->getNbChildren(), 0) << "the emptied level-of-detail node leaves the scene";
    EXPECT_EQ(keep->getParent(), nullptr);

    oxPointer<oxGeometry> orphan = sqGeometry("orphan");
    // A node without a parent has nothing to be removed from, and the call must just return.
    oxMeshUtils::removeChildFromLODNode(orphan.get());
}
