/*
 * Tests materials from the library entries up to a collected scene: recolouring, thumbnails,
 * names, types and the visitor that normalises specular values. Several tests walk a table of rows
 * and put the row's name into the failure message, so a new case is usually just a new row. For
 * the scene tests, shading makes a state, instanceNode hangs a box with that state under a node,
 * collectMaterials merges equal states, and geometryOf reads back what the box now holds.
 * Registered type names belong to the manager class rather than to one manager, so they outlive a
 * manager until ClearMaterialTypeNames is called. In type results, -1 means a material without a
 * type and -2 an id the manager does not know.
 */
#include "../application/kydTestApplication.h"

#include "kernel/materials/KydCheckMaterialVisitor.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/ThumbnailManager.h"

#include <QtCore/QTemporaryDir>
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyd {
namespace {

using test::TestApplication;

// The position in this list is the type number the tests expect, Allu 0 to Verni 3, and the
// spelling is what gets appended to stored names. Reordering or respelling an entry changes the
// expected numbers and names further down.
const std::vector<QString> kLibraryTypes = {"Allu", "BlackPlastic", "rubber", "Verni"};

void expectColour(const Wm4::ColorRGB& actual, const Wm4::ColorRGB& expected, const std::string& what)
{
    // EXPECT_NEAR fails when either side is NaN, so a NaN channel cannot pass here unnoticed.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << ", channel " << i;
}

class Materials : public test::KernelLibraryTest {};

TEST_F(Materials, LibraryRecolouringFollowsTheHueAtTheEntrysBrightness)
{
    // The library is first checked by itself, since the row indices below rely on this order of
    // entries.
    MaterialLibrary library;
    ASSERT_TRUE(library.initializeMaterialLibrary());
    ASSERT_EQ(library.getLibraryCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(library.getMaterialId(i), kLibraryTypes[size_t(i)]);

    TestApplication application;
    // The manager is given the application's address, so the application is declared first and
    // destroyed last.
    kydMaterialManager manager(&application, true);
    ASSERT_TRUE(manager.initializeMaterialManager());
    struct Row {
        const char* name;
        int index;
        Wm4::ColorRGB colour;
        Wm4::ColorRGB specular;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For aluminium the expected specular is the new colour times 2.5, cut off at 1: 0.2 gives
    // 0.5, 0.4 gives 1.0, and 0.6 would give 1.5 but stays at 1.0. Black has no hue to follow, so
    // the entry's own specular is expected, and a NaN colour gets the same treatment. Index 4 is
    // one past the last entry.
    const Row rows[] = {
        {"plastic to grey", 1, {0.5f, 0.5f, 0.5f}, {0.101f, 0.101f, 0.101f}},
        {"aluminium to blue, clamped", 0, {0.2f, 0.4f, 0.6f}, {0.5f, 1.0f, 1.0f}},
        {"black keeps the reference specular", 1, {0, 0, 0}, {0.101f, 0.101f, 0.101f}},
        {"NaN keeps the reference specular", 2, {nan, 0, 0}, {0.05f, 0.05f, 0.05f}},
        {"outside the library leaves the specular", 4, {0.3f, 0.3f, 0.3f}, {0.7f, 0.7f, 0.7f}},
    };
    for (const Row& row : rows) {
        ox::oxPointer<ox::oxMaterialState> state = new ox::oxMaterialState;
        // The starting 0.7 differs from the expected specular of the first four rows, so a call
        // that wrote nothing would fail them. In the last row it has to survive.
        state->setSpecular(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
        manager.changeColor(state.get(), row.index, row.colour);
        expectColour(state->getSpecular(), row.specular, std::string("case ") + row.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(std::isnan(state->getSpecular()[i])) << "case " << row.name;
        // A NaN diffuse can't be compared, so that row skips the check. The row outside the
        // library still runs it: its specular stays, but its diffuse must take the new colour.
        if (!std::isnan(row.colour[0]))
            expectColour(state->getDiffuse(), row.colour, std::string("case ") + row.name + ", diffuse");
    }

    // The address is a marker that is compared and never dereferenced. It shows that a refused
    // index, just below 0 or just above 3, leaves the caller's pointer alone, which a null start
    // value could not tell apart from a reset to null.
    ox::oxMaterialState* material = reinterpret_cast<ox::oxMaterialState*>(0x10);
    ox::oxTextureState* texture = nullptr;
    EXPECT_FALSE(library._getShadingState(-1, material, texture));
    EXPECT_FALSE(library._getShadingState(4, material, texture));
    EXPECT_EQ(material, reinterpret_cast<ox::oxMaterialState*>(0x10)) << "outputs untouched";
}

TEST_F(Materials, LibraryThumbnailsKeepTheirIdAndTheLatestPriority)
{
    MaterialLibrary library;
    ASSERT_TRUE(library.initializeMaterialLibrary());
    QTemporaryDir folder;
    // The manager works in the temporary folder, so the folder is declared before it and is
    // removed after it is gone.
    ThumbnailManager thumbnails(nullptr, folder.path());
    // Sums the three queues, so a request that was copied to another queue instead of moved would
    // raise the total.
    const auto pending = [&thumbnails] {
        return thumbnails.getRequests(ThumbnailManager::Priority0).size() +
               thumbnails.getRequests(ThumbnailManager::Priority1).size() +
               thumbnails.getRequests(ThumbnailManager::Priority2).size();
    };
    library.updateThumbnail(&thumbnails, 1, 64, 64, ThumbnailManager::Priority1);
    const unsigned int id = library.getThumbnail(1);
    EXPECT_NE(id, 0u);
    library.updateThumbnail(&thumbnails, 2, 64, 64, ThumbnailManager::Priority1);
    // This is the second request for entry 1, with a new size and a new priority. Entry 2 still
    // waits in its own queue, so two requests remain: entry 1 at 256 under Priority0 and entry 2
    // at 64 under Priority1.
    library.updateThumbnail(&thumbnails, 1, 256, 256, ThumbnailManager::Priority0);
    EXPECT_EQ(library.getThumbnail(1), id) << "the picture is replaced under the same id";
    EXPECT_EQ(pending(), 2u) << "one pending request per id";
    ASSERT_EQ(thumbnails.getRequests(ThumbnailManager::Priority0).size(), 1u);
    const ThumbnailManager::ThumbnailRequest& next = thumbnails.getRequests(ThumbnailManager::Priority0).front();
    EXPECT_EQ(next.id, id) << "moved to the more urgent queue";
    EXPECT_EQ(next.width, 256);
    EXPECT_EQ(next.node, static_cast<ox::oxSpatial*>(library.getThumbnailSpatial()));

    // The capture starts after the valid calls, and index 4 is one past the last entry. The
    // refusal has to log once and queue nothing, so the total stays at 2.
    ox::test::oxTestLogCapture log;
    library.updateThumbnail(&thumbnails, 4, 64, 64, ThumbnailManager::Priority1);
    EXPECT_EQ(log.count("MaterialLibrary::updateThumbnail invalid parameters"), 1);
    EXPECT_EQ(pending(), 2u);
}

TEST_F(Materials, IdsNamesAndTypeNames)
{
    TestApplication application;
    kydMaterialManager manager(&application, true);
    // Before anything is collected the highest id is already 1, so the first id handed out is 2.
    EXPECT_EQ(manager.getMaxMaterialId(), MaterialId(1));
    EXPECT_EQ(manager._getNextMaterialId(), MaterialId(2));
    EXPECT_EQ(manager.getViewMaterialType(MaterialId(40)), -2);
    // RenameMaterials below is called without a manager object, yet it finds the names registered
    // here.
    manager.setMaterialTypes(kLibraryTypes);

    struct TypeRow {
        const char* name;
        bool known;
        int offset;
    };
    // Labels in other spellings or another language lead to the same offset, as with "Plastique
    // noir" and "Black Plastic", both 1. The suffix for materials without a type counts as a known
    // name with offset -1, whereas "Oak" is not known at all.
    const TypeRow types[] = {
        {"Plastique noir", true, 1}, {"Black Plastic", true, 1}, {"Vernis", true, 3},
        {"3DTrelkUnknown", true, -1}, {"rubber", true, 2},       {"Oak", false, 0},
    };
    for (const TypeRow& row : types) {
        int offset = 0;
        EXPECT_EQ(manager.getMaterialOffsetFromType(row.name, offset), row.known) << "case " << row.name;
        // For an unknown name just the return value is checked, so callers should not read the
        // offset after a false result.
        if (row.known) {
            EXPECT_EQ(offset, row.offset) << "case " << row.name;
        }
    }

    struct RenameRow {
        const char* name;
        int type;
        const char* material;
        bool logged;
    };
    // Type -1 is the regular way to say "no type" and logs nothing. Numbers that match no
    // registered name, such as 7 or -5, get the same suffix but leave a log record.
    const RenameRow renames[] = {
        {"no type", -1, "Steel-3DTrelkUnknown", false},
        {"library type", 1, "Steel-BlackPlastic", false},
        {"type past the registered names", 7, "Steel-3DTrelkUnknown", true},
        {"negative type", -5, "Steel-3DTrelkUnknown", true},
    };
    for (const RenameRow& row : renames) {
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        ox::oxPointer<ox::oxTextureState> texture = new ox::oxTextureState;
        // A new capture for each row keeps the record of one row from counting in the next.
        ox::test::oxTestLogCapture log;
        kydMaterialManager::RenameMaterials("Steel", row.type, material.get(), texture.get());
        EXPECT_EQ(material->GetName(), row.material) << "case " << row.name;
        EXPECT_EQ(texture->GetName(), std::string(row.material) + "_T") << "case " << row.name;
        EXPECT_EQ(!log.records().empty(), row.logged) << "case " << row.name;
    }

    struct NameRow {
        const char* name;
        std::vector<QString> existing;
        QString wanted;
        QString result;
    };
    // A free name comes back as it is, even when it ends in a number. A taken name without a
    // number gets the first free one: with "material" and "material01" in use, the result is
    // "material02". A taken name that already ends in a number gives an empty string in the row
    // below, so callers have to expect an empty result.
    const NameRow names[] = {
        {"the next free number", {"material", "material01"}, "material", "material02"},
        {"an empty name is the default", {"material", "material01"}, "", "material02"},
        {"a free name stays", {"material", "material01"}, "brass", "brass"},
        {"order does not matter", {"material01", "material"}, "material", "material02"},
        {"no number left", {"material01", "material02"}, "material01", ""},
        {"an unused number stays", {"material", "material03"}, "material02", "material02"},
        {"against nothing", {}, "Steel", "Steel"},
    };
    for (const NameRow& row : names) {
        std::map<MaterialId, QString> existing;
        // Ids are given in the listed order, so the row with "material01" first really puts it at
        // the lower id.
        uint32_t id = 2;
        for (const QString& name : row.existing)
            existing.emplace(MaterialId(id++), name);
        EXPECT_EQ(kydMaterialManager::UniqueName(row.wanted, existing, MaterialId::null), row.result)
            << "case " << row.name;
    }
    // The third argument names the material being renamed, whose own entry must not count as a
    // clash. With MaterialId::null, as in the table, "material01" would count as taken.
    const std::map<MaterialId, QString> own{{MaterialId(2), "material"}, {MaterialId(3), "material01"}};
    EXPECT_EQ(kydMaterialManager::UniqueName("material01", own, MaterialId(3)), QStringLiteral("material01"))
        << "a material keeps its own name";
}

// A geometry carrying a material, bound to an instance through its parent.
ox::oxNode* instanceNode(uint32_t instance, ox::oxMaterialState* material)
{
    auto* node = new ox::oxNode;
    // Instance 0 stands for a node without metadata, which leaves its geometry with no instance to
    // look up.
    if (instance != 0) {
        auto* metadata = new RendererMetaData;
        metadata->setInstanceId(oxDMInstanceId(instance));
        node->setMetadata(metadata);
    }
    // The smart pointer keeps the box alive until the node has taken it as a child. The node
    // itself is returned as a plain pointer, so the caller has to attach it to a parent at once.
    ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
    geometry->setMaterialState(material, false);
    node->attachChild(geometry.get());
    return node;
}

ox::oxMaterialState* shading(float red, const char* name = "")
{
    // Green and blue are fixed, so two states with the same red and the same name are equal in
    // content while being separate objects.
    auto* state = new ox::oxMaterialState;
    state->setDiffuse(Wm4::ColorRGB(red, 0.5f, 0.5f));
    state->SetName(name);
    return state;
}

ox::oxGeometry* geometryOf(ox::oxNode* root, int child)
{
    // The casts rely on the shape instanceNode builds, where the box is the node's first child.
    // The pointer is borrowed and lasts as long as the scene holds the geometry.
    return ox::oxStaticCast<ox::oxGeometry>(ox::oxStaticCast<ox::oxNode>(root->getChild(child))->getChild(0));
}

TEST_F(Materials, CollectionGivesEachShadingOneMaterial)
{
    TestApplication application;
    kydMaterialManager manager(&application, true);
    manager.setMaterialTypes(kLibraryTypes);
    ASSERT_TRUE(manager.initializeMaterialManager());
    // Zeroing the counter first means the 5 read at the end must have been written by
    // collectMaterials and not by the initialisation.
    application.editActivityReport().setCount("authoring/material/count", 0, true);

    ox::oxPointer<ox::oxNode> root = new ox::oxNode;
    root->attachChild(instanceNode(1, shading(0.25f)));
    root->attachChild(instanceNode(2, shading(0.25f)));         // the same shading, loaded apart
    // -0.0f == 0.0f is true in C++, so a plain float comparison would merge this state with the
    // next one. The test expects two materials.
    root->attachChild(instanceNode(3, shading(-0.0f)));
    root->attachChild(instanceNode(4, shading(0.0f)));          // differs from -0.0 by its sign bit
    root->attachChild(instanceNode(0, shading(0.75f, "Wood-BlackPlastic"))); // no render state
    ASSERT_TRUE(manager.collectMaterials(nullptr, root.get()));

    // Merging shows in the scene as well as in the ids: both boxes must now point to one state
    // object, so a later change to it reaches both instances.
    EXPECT_EQ(geometryOf(root.get(), 0)->getMaterialState(), geometryOf(root.get(), 1)->getMaterialState());
    const MaterialId first = manager.getViewMaterialIdFromInstance(oxDMInstanceId(1));
    EXPECT_EQ(first, manager.getViewMaterialIdFromInstance(oxDMInstanceId(2)));
    EXPECT_NE(manager.getViewMaterialIdFromInstance(oxDMInstanceId(3)),
              manager.getViewMaterialIdFromInstance(oxDMInstanceId(4)));
    EXPECT_EQ(manager.getViewDMInstancesFromMaterial(first), test::instanceIds({1, 2}));

    std::vector<MaterialId> ids;
    manager.getViewMaterialIds(ids);
    // Five nodes carry four distinct shadings, with red 0.25 twice, -0.0, 0.0 and 0.75, and the
    // default material comes on top. The unnamed ones are numbered in the order they were met in
    // the scene.
    ASSERT_EQ(ids.size(), 5u) << "the default material and four shadings";
    EXPECT_EQ(ids.front(), MaterialId::defaultMaterial);
    EXPECT_EQ(manager.getViewMaterialName(MaterialId::defaultMaterial), QStringLiteral("Default material"));
    EXPECT_EQ(manager.getViewMaterialName(ids[1]), QStringLiteral("material"));
    EXPECT_EQ(manager.getViewMaterialName(ids[2]), QStringLiteral("material01"));
    EXPECT_EQ(manager.getViewMaterialName(ids[3]), QStringLiteral("material02"));
    EXPECT_EQ(manager.getViewMaterialName(ids[4]), QStringLiteral("Wood"));
    EXPECT_EQ(manager.getViewMaterialType(ids[4]), 1);
    // The view shows "Wood" with the type split off, while the state keeps the full name, because
    // the state's name is what gets stored.
    EXPECT_EQ(geometryOf(root.get(), 4)->getMaterialState()->GetName(), "Wood-BlackPlastic");
    EXPECT_EQ(geometryOf(root.get(), 0)->getMaterialState()->getMaterialId(), ids[1].id);
    EXPECT_EQ(application.editActivityReport().getMap(true).editValuePath("authoring/material/count").toInteger(),
              5)
        << "the view materials, not the library's four";
}

// A stored name is the material's name with its type appended; a session
// that has not shown the library panel yet reads it back all the same, and
// writes it again unchanged, however often.
TEST_F(Materials, AStoredNameReadsBackToItselfInASessionWithoutTheLibraryPanel)
{
    struct Row {
        const char* name;
        const char* stored;
        const char* shown;
        int type;
    };
    // Only the part after the last dash is the type, which is why "blue-anodised-Allu" keeps its
    // first dash. "Oak-Rubber" has a capital the registered name lacks and must still read as type
    // 2.
    const Row rows[] = {
        {"no type", "orange_paint-3DTrelkUnknown", "orange_paint", -1},
        {"a library type", "blue-anodised-Allu", "blue-anodised", 0},
        {"a dash of the user's own", "Steel-rubber-3DTrelkUnknown", "Steel-rubber", -1},
        {"an older version's type", "Oak-Rubber", "Oak", 2},
    };
    for (const Row& row : rows) {
        std::string stored = row.stored;
        for (int session = 1; session <= 3; ++session) {
            // Names registered by an earlier test or session would otherwise still be there and
            // hide a failure to read the type without them.
            kydMaterialManager::ClearMaterialTypeNames();
            TestApplication application;
            kydMaterialManager manager(&application, true);
            ASSERT_TRUE(manager.initializeMaterialManager());
            ox::oxPointer<ox::oxNode> root = new ox::oxNode;
            root->attachChild(instanceNode(1, shading(0.25f, stored.c_str())));
            ASSERT_TRUE(manager.collectMaterials(nullptr, root.get()));
            const MaterialId id = manager.getViewMaterialIdFromInstance(oxDMInstanceId(1));
            EXPECT_EQ(manager.getViewMaterialName(id).toStdString(), row.shown)
                << "case " << row.name << ", session " << session;
            EXPECT_EQ(manager.getViewMaterialType(id), row.type) << "case " << row.name << ", session " << session;
            // What the next save writes.
            const std::string written = geometryOf(root.get(), 0)->getMaterialState()->GetName();
            // The first session may write an older spelling in today's form, so it is not
            // compared. From the second on, the name must equal what the session before wrote.
            if (session > 1)
                EXPECT_EQ(written, stored) << "case " << row.name << ", session " << session;
            stored = written;
        }
    }
    // Leaves no type names behind for tests that run later in the same process.
    kydMaterialManager::ClearMaterialTypeNames();
}

TEST_F(Materials, TheCheckVisitorRemovesTransparencyAndNormalisesTheSpecular)
{
    ox::oxMaterialState reference;
    reference.setSpecular(Wm4::ColorRGB(0.3f, 0.3f, 0.3f));
    reference.setSpecularLevel(0.04f);
    reference.setShininess(60.0f);
    struct Row {
        const char* name;
        float alpha;
        float level;
        float shininess;
        float expectedLevel;
        float expectedShininess;
        Wm4::ColorRGB expectedSpecular;
        bool transparencyRemoved;
    };
    // A specular level or a shininess of zero or below switches the highlight off: level,
    // shininess and specular colour all become 0. When both are above zero, the reference values
    // replace the material's own, so level 1.0 and shininess 10 become 0.04 and 60.
    const Row rows[] = {
        {"half transparent", 0.5f, 1.0f, 10.0f, 0.04f, 60.0f, {0.3f, 0.3f, 0.3f}, true},
        {"no specular level", 1.0f, 0.0f, 10.0f, 0.0f, 0.0f, {0, 0, 0}, false},
        {"no shininess", 1.0f, 2.0f, -1.0f, 0.0f, 0.0f, {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        // Each row needs its own visitor, as the one for the half transparent row ends with its
        // removal flag set.
        KydCheckMaterialVisitor visitor(reference);
        ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
        material->setAlpha(row.alpha);
        material->setSpecularLevel(row.level);
        material->setShininess(row.shininess);
        material->setSpecular(Wm4::ColorRGB(0.9f, 0.9f, 0.9f));
        geometry->setMaterialState(material.get(), false);
        visitor.onObject(geometry.get());
        EXPECT_EQ(material->getAlpha(), 1.0f) << "case " << row.name;
        EXPECT_EQ(visitor.hasRemovedTransparency(), row.transparencyRemoved) << "case " << row.name;
        EXPECT_EQ(material->getSpecularLevel(), row.expectedLevel) << "case " << row.name;
        EXPECT_EQ(material->getShininess(), row.expectedShininess) << "case " << row.name;
        expectColour(material->getSpecular(), row.expectedSpecular, std::string("case ") + row.name);
    }

    // These boxes are given no material, so the visitor has to supply one. Both must receive the
    // same object, and it must not be the caller's reference itself, or editing a box's material
    // would change the reference.
    KydCheckMaterialVisitor visitor(reference);
    ox::oxPointer<ox::oxGeometry> first = ox::test::makeBoxGeometry({1, 1, 1});
    ox::oxPointer<ox::oxGeometry> second = ox::test::makeBoxGeometry({1, 1, 1});
    visitor.onObject(first.get());
    visitor.onObject(second.get());
    ASSERT_NE(first->getMaterialState(), nullptr);
    EXPECT_EQ(first->getMaterialState(), second->getMaterialState()) << "one shared clone";
    EXPECT_NE(first->getMaterialState(), &reference);
}

} // namespace
} // namespace kyd
