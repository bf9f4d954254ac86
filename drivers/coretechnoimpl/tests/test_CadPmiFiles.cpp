/*
 * Loads STEP files through the fixture and checks the scenes it leaves in objects. The first test
 * walks the scene for annotation metadata, compares the annotations' texts and the body they refer
 * to, then loads the same file without the option. The second flattens the upper node names to
 * indented text and counts triangles, saves that scene under two file names and holds each reload
 * against those first figures.
 */
#include "test_CadFileSupport.h"

#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "system/testsupport/oxTestTempDir.h"

#include <algorithm>

namespace ox::test {

namespace {

// Appends a spatial's own metadata before its children's, so found comes out depth first. The
// pointers own nothing: they are good only while the scene they came from is alive.
void pmiFilesCollect(const oxSpatial* spatial, std::vector<const oxAnnotationMetaData*>& found)
{
    if (!spatial)
        return;
    if (const auto* metadata =
            dynamic_cast<const oxAnnotationMetaData*>(spatial->findMetadata(oxAnnotationMetaData::MetadataTypeId)))
        found.push_back(metadata);
    if (spatial->IsDerived(oxNode::TYPE)) {
        const auto* node = static_cast<const oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            pmiFilesCollect(node->getChild(i), found);
    }
}

// Anything that is not a text annotation, null included, gives an empty string, which then shows
// up as a foreign entry in the compared texts.
std::string pmiFilesText(const oxAnnotationInterface* annotation)
{
    std::string out;
    if (const auto* text = dynamic_cast<const oxAnnotationText*>(annotation))
        text->toString(out);
    return out;
}

// Names of the assembly levels, depth first, one per line: each geometry
// comes back as a component of its own, one level deeper.
void pmiFilesNames(const oxSpatial* spatial, std::string& out, int depth = 0)
{
    // Only the root and its direct children are named: a root "top" with a child "lid" gives
    // "top", then "lid" indented by two spaces. The extra level that reloaded geometries gain is
    // cut off here.
    if (!spatial || depth > 1)
        return;
    out += std::string(std::size_t(depth) * 2, ' ') + spatial->GetName() + "\n";
    if (spatial->IsDerived(oxNode::TYPE)) {
        const auto* node = static_cast<const oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            pmiFilesNames(node->getChild(i), out, depth + 1);
    }
}

} // namespace

TEST_F(CadFileTest, SemanticPmiBecomesAnnotationsOnTheirPart)
{
    oxVariantMapImpl options;
    options[oxMeshManager::sOptionLoadAnnotations] = oxVariant(true);
    ASSERT_TRUE(load(file("pmi.stp"), options)) << call.why();
    std::vector<const oxAnnotationMetaData*> found;
    for (const auto& object : objects)
        pmiFilesCollect(static_cast<const oxSpatial*>(object.get()), found);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]->getViews().size(), 1u);
    const oxAnnotationView& view = *found[0]->getViews()[0];
    std::vector<std::string> texts;
    for (const auto& annotation : view.annotations)
        texts.push_back(pmiFilesText(annotation.get()));
    // Sorting frees the check from the order of annotations in the view. Strings compare by
    // unsigned bytes, so the ASCII texts come first and those starting with a UTF-8 symbol last.
    std::sort(texts.begin(), texts.end());
    // The lower bound comes back positive: OpenCASCADE writes its magnitude.
    const std::vector<std::string> expected = {
        "25.4\u00B10.1", "A", "B", "\u00D88.00+0.02+0.05", "\u2316 | 0.1 | A | B", "\u23E5 | 0.05"};
    EXPECT_EQ(texts, expected);

    // Every annotation refers to faces of the one body: one group, that body.
    int64_t body = -1;
    for (const auto& annotation : view.annotations) {
        const oxVariant& entities = annotation->getMetadata().getValue("ReferencedEntities");
        ASSERT_EQ(entities.getType(), oxVariant::LIST);
        ASSERT_EQ(entities.getList().size(), 1u) << pmiFilesText(annotation.get());
        if (body < 0)
            body = entities.getList()[0].toInteger();
        EXPECT_EQ(entities.getList()[0].toInteger(), body);
        EXPECT_EQ(annotation->getMetadata().getValue("AnnotationGroup").toInteger(), 1);
    }

    // Without the option the same file has no annotations.
    ASSERT_TRUE(load(file("pmi.stp")));
    found.clear();
    for (const auto& object : objects)
        pmiFilesCollect(static_cast<const oxSpatial*>(object.get()), found);
    EXPECT_TRUE(found.empty());
}

TEST_F(CadFileTest, SavedSceneReloadsWithItsStructureAndNames)
{
    ASSERT_TRUE(load(file("assembly.stp"))) << call.why();
    ASSERT_EQ(objects.size(), 1u);
    // Later loads put their own result in objects, so the first scene is held here and stays the
    // source of both saves.
    oxPointer<oxObject> original = objects[0];
    std::string names;
    pmiFilesNames(static_cast<oxSpatial*>(original.get()), names);
    const int triangles = CountTriangles(static_cast<oxSpatial*>(original.get()));
    ASSERT_GT(triangles, 0);

    oxTestTempDir folder("cadexport");
    for (const char* name : {"copy.ct", "copy.stp"}) {
        const std::string path = folder.file(name);
        ASSERT_TRUE(driver.saveMeshes({original}, path, nullptr, oxVariantMapImpl(), false)) << name;
        ASSERT_TRUE(load(path)) << name << ": " << call.why();
        ASSERT_EQ(objects.size(), 1u);
        std::string reloaded;
        pmiFilesNames(static_cast<oxSpatial*>(objects[0].get()), reloaded);
        EXPECT_EQ(reloaded, names) << name;
        // The .ct copy must keep the exact triangle count; the STEP copy may come back with more
        // triangles, but not with fewer.
        if (std::string(name) == "copy.ct")
            EXPECT_EQ(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), triangles);
        else
            EXPECT_GE(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), triangles);
    }
}

} // namespace ox::test
