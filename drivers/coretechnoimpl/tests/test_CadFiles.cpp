/*
 * Loads CAD files through the driver and checks the scene they become: names, placements, units,
 * colours, triangles and the messages of a refused load. A few cases go beneath the driver, to the
 * adapter's interface or to the start and stop of the bridge. Colours are compared as sets of
 * display bytes, which makes the text of a file and the materials of a scene comparable. Cases
 * that depend on which libraries are mapped run in a child process and report the step that failed
 * through its exit code.
 */
#include "test_CadFileSupport.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxRegExp.h"
#include "system/testsupport/oxTestTempDir.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>

namespace ox::test {

// Appends to out without clearing it, so calls for several spatials can share one vector. A null
// spatial is passed over, which also covers empty child slots of a node.
void CollectGeometries(oxSpatial* spatial, std::vector<oxGeometry*>& out)
{
    if (!spatial)
        return;
    if (spatial->IsDerived(oxGeometry::TYPE))
        out.push_back(static_cast<oxGeometry*>(spatial));
    if (spatial->IsDerived(oxNode::TYPE)) {
        auto* node = static_cast<oxNode*>(spatial);
        for (int i = 0; i < node->getNbChildren(); ++i)
            CollectGeometries(node->getChild(i), out);
    }
}

// Three indices make one triangle, so 36 indices count as 12. A geometry without an index buffer
// adds nothing.
int CountTriangles(oxSpatial* spatial)
{
    std::vector<oxGeometry*> geometries;
    CollectGeometries(spatial, geometries);
    int triangles = 0;
    for (oxGeometry* geometry : geometries)
        triangles += geometry->getIndexBuffer() ? geometry->getIndexBuffer()->GetIndexQuantity() / 3 : 0;
    return triangles;
}

namespace {

using Bytes = std::array<int, 3>;

// The colours a file writes, as display bytes: each match of pattern gives
// three numbers from 0 to 1.
std::set<Bytes> writtenColours(const std::string& text, const std::string& pattern)
{
    // The search resumes behind the whole match in groups[0], and at least one character further
    // on, so a pattern that matches nothing but an empty string cannot hold the loop in place.
    std::set<Bytes> colours;
    oxRegExp expression(pattern, oxRegExp::CaseSensitive, oxRegExp::kMatchLimit, false);
    std::vector<std::string> groups;
    for (std::size_t at = expression.searchIn(text, 0, &groups); at != oxRegExp::kNotFound;
         at = expression.searchIn(text, at + std::max<std::size_t>(groups[0].size(), 1), &groups)) {
        Bytes bytes{};
        // Groups 1 to 3 are the numbers, so pattern needs three capturing groups in the order red,
        // green, blue. 0.5 becomes 127.5 and rounds to 128.
        for (int i = 0; i < 3; ++i)
            bytes[std::size_t(i)] = int(std::lround(std::stod(groups[std::size_t(i) + 1]) * 255.0));
        colours.insert(bytes);
    }
    return colours;
}

// Brings its own capturing group, so a pattern built from it must not add others before or between
// the three numbers. The loose set of characters also takes forms such as "1." and "5.E-02", which
// STEP files use.
const char* const kNumber = "([0-9.eE+-]+)";

std::set<Bytes> stepColours(const std::string& path)
{
    return writtenColours(oxTestTempDir::read(path),
                          std::string("COLOUR_RGB\\('[^']*',") + kNumber + "," + kNumber + "," + kNumber + "\\)");
}

// The diffuse colours that the geometries below a spatial are drawn with.
std::set<Bytes> drawnColours(const oxPointer<oxObject>& object)
{
    std::vector<oxGeometry*> geometries;
    CollectGeometries(static_cast<oxSpatial*>(object.get()), geometries);
    std::set<Bytes> colours;
    for (oxGeometry* geometry : geometries)
        if (const oxMaterialState* material = geometry->getMaterialState()) {
            const Wm4::ColorRGB& c = material->getDiffuse();
            colours.insert({int(std::lround(c[0] * 255.0f)), int(std::lround(c[1] * 255.0f)),
                            int(std::lround(c[2] * 255.0f))});
        }
    return colours;
}

// Gives 0 when the model carries no unit, which cannot be taken for the 0.001 that the tests
// expect.
double worldUnits(const oxPointer<oxObject>& object)
{
    auto* units = static_cast<oxWorldUnitsMetaData*>(
        static_cast<oxSpatial*>(object.get())->findMetadata(oxWorldUnitsMetaData::MetadataTypeId));
    return units ? units->getValue() : 0;
}

// The real files sit in the shared test folder beside the project root, which a
// clone elsewhere lacks: the cases that read them skip there, saying why. A run
// that must have them (CI) sets OX_SHARED_TESTFILES_REQUIRED, and there a
// missing file fails the case.
bool sharedFileMissing(const std::string& path)
{
    // Returns true for an absent file in both modes, and the caller then skips. When the variable
    // is set, the failure recorded first still makes GoogleTest report the case as failed. Only
    // its presence counts, not its value.
    if (std::filesystem::exists(path))
        return false;
    if (std::getenv("OX_SHARED_TESTFILES_REQUIRED"))
        ADD_FAILURE() << "no " << path << ", which OX_SHARED_TESTFILES_REQUIRED asks for";
    return true;
}

const char* const kSharedFolderMissing = " (a file of the shared test folder beside the project root)";

} // namespace

TEST_F(CadFileTest, StepAssemblyBuildsThePlateOnceAndPlacesItThrice)
{
    oxVariantMapImpl options;
    // The instance and semantic data checked below are asked for with this option.
    options[oxMeshManager::sOptionLoadMetadata] = oxVariant(true);
    ASSERT_TRUE(load(file("assembly.stp"), options)) << (messages.empty() ? printed : messages[0].text);
    ASSERT_EQ(objects.size(), 1u);
    auto* root = static_cast<oxNode*>(objects[0].get());
    EXPECT_EQ(root->GetName(), "Bracket");
    EXPECT_DOUBLE_EQ(worldUnits(objects[0]), 0.001);
    ASSERT_EQ(root->getNbChildren(), 3);
    // Three placements need two copies: the first plate is built, and the driver is asked to
    // repeat it for the other two.
    EXPECT_EQ(driver.instanciations, 2);
    const char* names[] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; ++i) {
        oxSpatial* placed = root->getChild(i);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetName(), names[i]);
        // Only the middle placement expects culling mode 1, so this state has to stay with its own
        // placement and not spread through the shared plate.
        EXPECT_EQ(placed->getCullingMode(), i == 1 ? 1 : 0) << names[i];
        EXPECT_NEAR(placed->getLocalTransform().GetTranslate()[0], 30.0f * float(i), 1e-4) << names[i];
        // Two kinds of metadata sit on the same spatial: the instance data names the placement,
        // such as "Left", and the semantic data names the part that is placed, the same for all
        // three.
        auto* instance = static_cast<oxInstanceMetaData*>(placed->findMetadata(oxInstanceMetaData::MetadataTypeId));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getMd().getValue("Name"), oxVariant(names[i]));
        auto* semantic = static_cast<oxSemanticMetaData*>(placed->findMetadata(oxSemanticMetaData::MetadataTypeId));
        ASSERT_NE(semantic, nullptr);
        EXPECT_EQ(semantic->get().getValue("Name"), oxVariant("HoledPlate"));
        EXPECT_EQ(semantic->get().getValue("OriginalFileName"), oxVariant("assembly.stp"));
    }
    std::vector<oxGeometry*> geometries;
    CollectGeometries(root->getChild(0), geometries);
    ASSERT_EQ(geometries.size(), 1u);
    const oxMaterialState* material = geometries[0]->getMaterialState();
    ASSERT_NE(material, nullptr);
    EXPECT_NEAR(material->getDiffuse()[0], 1.0f, 0.01f);
    EXPECT_NEAR(material->getDiffuse()[1], 0.0f, 0.01f);
    // A plain box needs 12 triangles, so a larger count shows that the hole was meshed too.
    EXPECT_GT(CountTriangles(root->getChild(0)), 12);
}

// A STEP colour is what a display shows: the file's numbers come through as
// they are, and a saved scene writes its own numbers back.
TEST_F(CadFileTest, StepColoursAreTheFilesOwnNumbersBothWays)
{
    const std::set<Bytes> body{{225, 181, 125}};
    // Checks the input file itself first, so that a mismatch further down points to the load or
    // the save.
    ASSERT_EQ(stepColours(file("coloured.stp")), body);
    ASSERT_TRUE(load(file("coloured.stp"))) << call.why();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(drawnColours(objects[0]), body);

    oxTestTempDir folder("cadcolour");
    const std::string copy = folder.file("copy.stp");
    // Here true means success, unlike the adapter's own saveFile.
    ASSERT_TRUE(driver.saveMeshes({objects[0]}, copy, nullptr, oxVariantMapImpl(), false));
    EXPECT_EQ(stepColours(copy), body);
    ASSERT_TRUE(load(copy)) << call.why();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(drawnColours(objects[0]), body);
}

// KiCad ships each part as STEP and as VRML with the same colours: both
// draw alike.
TEST_F(CadFileTest, KicadPartsDrawTheColoursOfTheirVrmlTwins)
{
    const std::string folder = std::string(OX_SHARED_TESTFILES_DIR) + "/step/";
    for (const char* name : {"R_Axial_DIN0204_L3.6mm_D1.6mm_P5.08mm_Horizontal", "SW_SPST_EVQPE1"}) {
        const std::string step = folder + name + ".step";
        if (sharedFileMissing(step))
            GTEST_SKIP() << "no " << step << kSharedFolderMissing;
        // The VRML twin is not loaded, only searched as text, so the expected colours do not
        // depend on any reader of this program.
        const std::set<Bytes> twin = writtenColours(oxTestTempDir::read(folder + name + ".wrl"),
                                                    std::string("diffuseColor\\s+") + kNumber + "\\s+" + kNumber +
                                                        "\\s+" + kNumber);
        ASSERT_FALSE(twin.empty()) << "case " << name;
        ASSERT_TRUE(load(step)) << "case " << name << ": " << call.why();
        ASSERT_EQ(objects.size(), 1u) << "case " << name;
        // Faces that the STEP file leaves without a colour take the default.
        std::set<Bytes> drawn = drawnColours(objects[0]);
        // The default colour is taken out of the drawn set but not out of the twin's. The test
        // therefore works only for parts whose own colours differ from the default.
        const Wm4::ColorRGB& fallback = driver.getDefaultMaterial()->getDiffuse();
        drawn.erase({int(std::lround(fallback[0] * 255.0f)), int(std::lround(fallback[1] * 255.0f)),
                     int(std::lround(fallback[2] * 255.0f))});
        EXPECT_EQ(drawn, twin) << "case " << name;
    }
}

// Some faces give OpenCASCADE's mesher no triangles: the transformer's pin
// tips, whose edges lie in two periods of their surface of revolution, are
// covered once their curves are brought into one; the toroid's four plane
// slivers stay uncovered, the rest of the model loads, and the user is told
// how many faces are missing.
// The area of the transformer's triangles strictly between z = -5 and
// -4.82 mm and within 0.4 mm of the axis of its pin at (x, y): that pin's
// rounded tip, 0.4988 mm2.
double TipArea(oxSpatial* model, float x, float y)
{
    std::vector<oxGeometry*> geometries;
    CollectGeometries(model, geometries);
    double area = 0.0;
    for (oxGeometry* geometry : geometries) {
        const oxVertexBuffer& vertices = *geometry->getVertexBuffer();
        const oxIndexBuffer& indices = *geometry->getIndexBuffer();
        const auto at = [&](int index) {
            // Vertices are interleaved, so the address is the stride times the index plus the
            // offset of the position within a vertex, all in bytes.
            const float* p = reinterpret_cast<const float*>(
                vertices.getDataByte() + std::size_t(vertices.GetVertexSizeByte()) * std::size_t(index) +
                std::size_t(vertices.GetAttributes().GetPositionOffsetByte()));
            return Wm4::Vector3<float>(p[0], p[1], p[2]);
        };
        // The buffer may hold 16 or 32 bit indices, and reading it with the wrong width would pick
        // unrelated vertices.
        const auto index = [&](int i) {
            return indices.GetIndexType() == oxIndexBuffer::IBT_32 ? indices[i] : int(indices.GetShortData()[i]);
        };
        for (int t = 0; t + 2 < indices.GetIndexQuantity(); t += 3) {
            const Wm4::Vector3<float> a = at(index(t));
            const Wm4::Vector3<float> b = at(index(t + 1));
            const Wm4::Vector3<float> c = at(index(t + 2));
            const Wm4::Vector3<float> centre = (a + b + c) / 3.0f;
            const float off = std::hypot(centre.X() - x, centre.Y() - y);
            // The centre of a triangle decides whether it belongs to the tip. The limits lie 0.001
            // inside the tip's own range, which leaves out flat faces exactly at z = -5 or -4.82.
            if (centre.Z() > -4.999f && centre.Z() < -4.821f && off < 0.4f)
                area += 0.5 * double((b - a).Cross(c - a).Length());
        }
    }
    return area;
}

// The rows hold one model that is covered completely and one that is not. Both must load with more
// than 1000 triangles, so faces without a mesh do not cost the user the rest of the model.
TEST_F(CadFileTest, FacesTheMesherCannotCoverAreToldOf)
{
    const struct {
        const char* name;
        std::size_t uncovered;
    } rows[] = {
        {"Transformer_Breve_TEZ-22x24.step", 0},
        {"L_CommonMode_Toroid_Vertical_L41.9mm_W20.3mm_Px15.24mm_Py22.86mm_Bourns_8100.step", 4},
    };
    for (const auto& row : rows) {
        const std::string step = std::string(OX_SHARED_TESTFILES_DIR) + "/step/" + row.name;
        if (sharedFileMissing(step))
            GTEST_SKIP() << "no " << step << kSharedFolderMissing;
        ASSERT_TRUE(load(step)) << row.name << ": " << call.why();
        ASSERT_EQ(objects.size(), 1u) << row.name;
        EXPECT_GT(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), 1000) << row.name;
        std::vector<std::string> told;
        for (const oxErrorMessage& message : messages)
            if (message.text.find("could not be triangulated") != std::string::npos)
                told.push_back(message.text);
        if (row.uncovered == 0) {
            // No message alone would not prove that the tips are there. Their area does, since a
            // tip without triangles would measure 0, far outside the tolerance of 0.05.
            EXPECT_EQ(told.size(), 0u) << row.name;
            // The six tips whose edges lie in two periods of their surface.
            for (const auto& [x, y] : {std::pair{0.0f, 15.0f}, {5.0f, 15.0f}, {10.0f, 15.0f}, {15.0f, 15.0f},
                                       {0.0f, 0.0f}, {5.0f, 0.0f}})
                EXPECT_NEAR(TipArea(static_cast<oxSpatial*>(objects[0].get()), x, y), 0.4988, 0.05)
                    << "the tip of the pin at " << x << ", " << y;
            continue;
        }
        // One message covers the whole file and carries the number of faces, so four bare faces do
        // not make four messages.
        ASSERT_EQ(told.size(), 1u) << row.name;
        EXPECT_EQ(told[0], std::to_string(row.uncovered) + " faces of " + row.name + " could not be triangulated");
    }
}

// Compares each triangle's winding with the normals stored at its corners. If the two disagreed, a
// face would be lit from one side and culled from the other.
TEST_F(CadFileTest, TrianglesFaceTheWayTheirNormalsPoint)
{
    ASSERT_TRUE(load(file("assembly.stp")));
    std::vector<oxGeometry*> geometries;
    CollectGeometries(static_cast<oxSpatial*>(objects[0].get()), geometries);
    ASSERT_FALSE(geometries.empty());
    const oxVertexBuffer& vertices = *geometries[0]->getVertexBuffer();
    const oxIndexBuffer& indices = *geometries[0]->getIndexBuffer();
    auto at = [&](int vertex, int offset) {
        const float* p = reinterpret_cast<const float*>(vertices.getDataByte() +
                                                        std::size_t(vertices.GetVertexSizeByte()) * vertex + offset);
        return Wm4::Vector3<float>(p[0], p[1], p[2]);
    };
    const int positions = vertices.GetAttributes().GetPositionOffsetByte();
    const int normals = vertices.GetAttributes().GetNormalOffsetByte();
    int against = 0;
    for (int t = 0; t < indices.GetIndexQuantity(); t += 3) {
        const Wm4::Vector3<float> a = at(indices[t], positions), b = at(indices[t + 1], positions),
                                  c = at(indices[t + 2], positions);
        const Wm4::Vector3<float> winding = (b - a).Cross(c - a);
        // Only the sign of the dot product matters, so the sum of the three normals needs no
        // division. A triangle without area gives 0 and does not count as facing the wrong way.
        const Wm4::Vector3<float> normal = at(indices[t], normals) + at(indices[t + 1], normals) +
                                           at(indices[t + 2], normals);
        against += winding.Dot(normal) < 0 ? 1 : 0;
    }
    EXPECT_EQ(against, 0);
}

TEST_F(CadFileTest, LargerSagGivesFewerTriangles)
{
    // The sag is how far the triangles may stray from the curved surface. It is a setting of the
    // driver that the next load uses, so both values can be tried on one driver, and the last
    // check shows that a load leaves it unchanged.
    driver.setMaxFaceSag(0.01);
    ASSERT_TRUE(load(file("assembly.stp")));
    const int fine = CountTriangles(static_cast<oxSpatial*>(objects[0].get()));
    driver.setMaxFaceSag(1.0);
    ASSERT_TRUE(load(file("assembly.stp")));
    const int coarse = CountTriangles(static_cast<oxSpatial*>(objects[0].get()));
    EXPECT_LT(coarse, fine);
    EXPECT_DOUBLE_EQ(driver.getMaxFaceSag(), 1.0);
}

// Both names the format goes by pick this driver and read the same model.
TEST_F(CadFileTest, IgesLoadsUnderEitherOfItsExtensions)
{
    // The same bytes are written under both names, so a difference between the two cases can come
    // only from the extension.
    oxTestTempDir folder("cadiges");
    const std::string original = oxTestTempDir::read(file("assembly.igs"));
    ASSERT_FALSE(original.empty());
    for (const char* extension : {"igs", "iges"}) {
        EXPECT_EQ(driver.canLoad({nullptr, extension}, oxVariantMapImpl()), oxCaoMeshDriver::PREFERRED)
            << "case " << extension;
        const std::string path = folder.write(std::string("assembly.") + extension, original);
        ASSERT_TRUE(load(path)) << "case " << extension << ": " << call.why();
        ASSERT_EQ(objects.size(), 1u) << "case " << extension;
        EXPECT_GT(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), 12) << "case " << extension;
    }
}

// In a process of its own: a library once mapped stays. The IGES reader and
// what it needs are mapped at the first IGES file, never for a STEP one.
TEST_F(CadFileTest, OnlyAnIgesFileMapsTheIgesReader)
{
    // This style starts the test program anew for the child instead of going on in a fork, which
    // would inherit each library that earlier tests have mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Linux lists the files mapped into the process here. Either name is enough: the adapter's own
    // IGES library or OpenCASCADE's.
    const auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        return text.find("liboxCadKernelIges.so") != std::string::npos || text.find("libTKIGES") != std::string::npos;
    };
    // Exit code 2 means that the STEP load failed, 3 that the reader was mapped too early, and 4
    // that the IGES load failed or did not map it. _Exit ends the child without running
    // destructors or exit handlers.
    EXPECT_EXIT(
        {
            if (!load(file("assembly.stp")))
                std::_Exit(2);
            if (mapped())
                std::_Exit(3);
            if (!load(file("assembly.igs")) || !mapped())
                std::_Exit(4);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// OpenCASCADE's code, resident and unused between two reads, is given back
// once a file is read and meshed; the next read faults in what it runs.
TEST_F(CadFileTest, TheReadersCodeIsGivenBackAfterEachLoad)
{
    // Resident and mapped kilobytes of the libraries' code.
    const auto readerCode = [] {
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        bool reader = false;
        std::pair<long, long> kilobytes{0, 0};
        while (std::getline(smaps, line)) {
            // A mapping's line starts with its address range; its fields' lines with a name.
            if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                line.find('-') < line.find(' ')) {
                // Field names such as AnonHugePages begin with a hex digit too, but they have no
                // dash before the first space and so do not get here.
                std::istringstream fields(line);
                std::string range, permissions;
                fields >> range >> permissions;
                // Counts only executable mappings of OpenCASCADE's libraries. The flag holds for
                // the field lines that follow, until the next mapping starts.
                reader = permissions == "r-xp" && line.find("/libTK") != std::string::npos;
            } else if (reader && line.rfind("Rss:", 0) == 0) {
                kilobytes.first += std::stol(line.substr(4));
            } else if (reader && line.rfind("Size:", 0) == 0) {
                kilobytes.second += std::stol(line.substr(5));
            }
        }
        return kilobytes;
    };
    // The STEP file comes twice, so the last load has to run code that was given back before.
    for (const char* name : {"assembly.stp", "assembly.igs", "assembly.stp"}) {
        ASSERT_TRUE(load(file(name))) << name << ": " << (messages.empty() ? printed : messages[0].text);
        const auto [resident, mapped] = readerCode();
        // Guards the next check, which would mean little if no library were found. With 40000 kB
        // mapped, fewer than 2000 may still be resident.
        ASSERT_GT(mapped, 10000) << "no OpenCASCADE library is mapped";
        EXPECT_LT(resident, mapped / 20) << name;
    }
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_GT(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), 12);
}

TEST_F(CadFileTest, IgesAndStlLoadAsGeometry)
{
    ASSERT_TRUE(load(file("assembly.igs"))) << (messages.empty() ? printed : messages[0].text);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_GT(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), 12);
    EXPECT_DOUBLE_EQ(worldUnits(objects[0]), 0.001);

    ASSERT_TRUE(load(file("plate.stl"))) << (messages.empty() ? printed : messages[0].text);
    ASSERT_EQ(objects.size(), 1u);
    std::vector<oxGeometry*> geometries;
    CollectGeometries(static_cast<oxSpatial*>(objects[0].get()), geometries);
    ASSERT_EQ(geometries.size(), 1u);
    EXPECT_GT(geometries[0]->getIndexBuffer()->GetIndexQuantity(), 36);
}

// A binary STL of the given triangles: 80 header bytes, the count, then per
// triangle a normal, three corners and two attribute bytes.
std::string binaryStl(const std::vector<std::array<float, 9>>& triangles, const std::string& header,
                      uint32_t count)
{
    // The header is cut or padded to exactly 80 bytes. The count is a parameter of its own and not
    // taken from triangles, so a test can write one that does not fit the records.
    std::string bytes = header.substr(0, 80);
    bytes.resize(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& corners : triangles) {
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), sizeof(normal));
        bytes.append(reinterpret_cast<const char*>(corners.data()), sizeof(float) * corners.size());
        bytes.append(2, '\0');
    }
    return bytes;
}

// What OpenCASCADE's reader would take for triangles is read only when the
// bytes are an STL: the size a binary file's count gives, or text that starts
// with "solid"; and only points the viewer can frame.
TEST_F(CadFileTest, StlIsReadOnlyFromTheBytesOfAnStl)
{
    oxTestTempDir folder("cadstl");
    const std::vector<std::array<float, 9>> two{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};
    // Puts one value into the second triangle, as the y of its second corner, and leaves the rest
    // sound, so only that number can be the reason for a refusal.
    const auto with = [&](float value) {
        auto triangles = two;
        triangles[1][4] = value;
        return triangles;
    };
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 generator(11);
    std::string noise(5000, '\0');
    for (char& byte : noise)
        byte = char(generator() & 0xFF);
    const std::string ascii = "solid plate\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
                              "   vertex 0 1 0\n  endloop\n endfacet\nendsolid plate\n";
    struct Row {
        const char* name;
        std::string bytes;
        int triangles; // 0: refused
    };
    // A record takes 50 bytes, so two make a file of 84 + 100 = 184. A count of 3 asks for 234 and
    // runs past the end, while a count of 1 asks for 134 and leaves a whole record over. Three
    // spare bytes are accepted as padding.
    const std::vector<Row> rows{
        {"binary whose header starts with solid", binaryStl(two, "solid exported", 2), 2},
        {"binary with padding after the records", binaryStl(two, "", 2) + std::string(3, '\0'), 2},
        {"ascii", ascii, 1},
        {"random bytes", noise, 0},
        {"binary whose count runs past the end", binaryStl(two, "", 3), 0},
        {"binary with records but a count of 0", binaryStl(two, "", 0), 0},
        {"binary with a record more than its count", binaryStl(two, "", 1), 0},
        {"ascii without a facet", "solid empty\nendsolid empty\n", 0},
        {"binary with a corner not a number", binaryStl(with(std::nanf("")), "", 2), 0},
        {"binary with an infinite corner", binaryStl(with(std::numeric_limits<float>::infinity()), "", 2), 0},
        {"binary with a corner out of any model's range", binaryStl(with(1e30f), "", 2), 0},
    };
    for (const Row& row : rows) {
        const std::string path = folder.write("part.stl", row.bytes);
        const bool loaded = load(path);
        EXPECT_EQ(loaded, row.triangles > 0) << "case " << row.name << ": " << call.why();
        // The mismatch is already reported, and the checks below would only follow from it.
        if (loaded != (row.triangles > 0))
            continue;
        if (!loaded) {
            ASSERT_EQ(messages.size(), 1u) << "case " << row.name;
            // Code 4 is the answer for content that a reader refuses, as opposed to code 3 for a
            // format without a reader.
            EXPECT_EQ(messages[0].text, "Fail to load file (CT error code 4)") << "case " << row.name;
            continue;
        }
        ASSERT_EQ(objects.size(), 1u) << "case " << row.name;
        EXPECT_EQ(CountTriangles(static_cast<oxSpatial*>(objects[0].get())), row.triangles) << "case " << row.name;
    }
}

// The message has a code of its own, 2, while the kernel's number 3 appears only in the text.
TEST_F(CadFileTest, FormatsWithoutReaderFailWithTheKernelError)
{
    EXPECT_FALSE(load(file("assembly.catpart")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, 2);
    EXPECT_EQ(messages[0].text, "Fail to load file (CT error code 3)");
}

// The open dialog offers what the driver declares: a declared kind the
// adapter has no reader for could only ever fail with the kernel's number.
// Text and random bytes alike are no model of any kind: every reader refuses
// them with a result, never with garbage or an exception that ends the program.
TEST_F(CadFileTest, EveryExtensionTheDriverDeclaresReachesOneOfTheAdaptersReaders)
{
    oxTestTempDir folder;
    std::mt19937 generator(5);
    std::string noise(5000, '\0');
    for (char& byte : noise)
        byte = char(generator() & 0xFF);
    // The list is taken from the driver itself, so an extension added there is tested without a
    // change here.
    for (const std::string& extension : driver.getLoadExtensions()) {
        for (const std::string& bytes : {std::string("not a model\n"), noise}) {
            const std::string path = folder.path() + "/junk." + extension;
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // in the file before the load opens it.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            EXPECT_FALSE(load(path)) << "extension " << extension << ", " << bytes.size() << " bytes";
            ASSERT_EQ(messages.size(), 1u) << "extension " << extension;
            EXPECT_NE(messages[0].text, "Fail to load file (CT error code 3)") << "extension " << extension;
        }
    }
}

// Uses the interface without the driver, so the handles counted here are only those that the test
// opens itself.
TEST_F(CadFileTest, ListHandlesStartAgainAtOneAfterUnload)
{
    oxCoreTechnoInterface* ct = getCoreTechnoInterface();
    ASSERT_NE(ct, nullptr);
    for (int round = 0; round < 2; ++round) {
        oxCoreTechnoInterface::Id main = 0;
        std::string message;
        ASSERT_EQ(ct->loadFile(file("assembly.stp").c_str(), main, ct->getDefaultLoadFlags(), message), 0) << message;
        const uint32_t first = ct->getComponentChildren(main);
        const uint32_t second = ct->getComponentChildren(main);
        EXPECT_EQ(first, 1u);
        EXPECT_EQ(second, 2u);
        // A released number is given out again, so the next list gets 1 while 2 is still open. A
        // caller must not use a handle after releasing it.
        ct->releaseList(first);
        EXPECT_EQ(ct->getComponentChildren(main), 1u);
        int counted = 0;
        while (ct->nextListItem(second) != 0)
            ++counted;
        EXPECT_EQ(counted, 3);
        // Reading on past the end keeps giving 0, and handle 0 is accepted by both calls, so
        // callers need no check of their own.
        EXPECT_EQ(ct->nextListItem(second), 0u);
        EXPECT_EQ(ct->nextListItem(0), 0u);
        ct->releaseList(0);
        unsigned faces = 0, components = 0, instances = 0;
        ASSERT_TRUE(ct->getObjectCounts(faces, components, instances));
        // The two components are the assembly and its plate, and the three instances are the
        // placements of the plate.
        EXPECT_EQ(components, 2u);
        EXPECT_EQ(instances, 3u);
        EXPECT_GT(faces, 6u);
        // Lists 1 and 2 are still open here. The second round expects 1 again, so unloading has to
        // drop them and restart the numbering.
        ct->unloadModel();
    }
}

TEST(CadBridgeStartUp, AdapterBesideTheBridgeStartsOnceAndReloadsOnlyByAbsolutePath)
{
    initializeOxSceneGraph();
    EXPECT_TRUE(initializeCoreTechno(false));
    oxCoreTechnoInterface* first = getCoreTechnoInterface();
    ASSERT_NE(first, nullptr);
    // Starts are counted: the second adds a user and not another adapter. The first stop therefore
    // leaves the same interface in place, and the second one takes it away.
    EXPECT_TRUE(initializeCoreTechno(false));
    terminateCoreTechno();
    EXPECT_EQ(getCoreTechnoInterface(), first);
    terminateCoreTechno();
    EXPECT_EQ(getCoreTechnoInterface(), nullptr);

    const std::string path = getDefaultCoreTechnoImplementationPath();
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // With the library in the working directory both relative names would find it, so the refusals
    // below are due to the form of the path and not to an absent file. The directory stays changed
    // for the rest of the process.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_FALSE(reloadCoreTechnoInterface("liboxCoreTechnoImplementation.so"));
    EXPECT_FALSE(reloadCoreTechnoInterface("./liboxCoreTechnoImplementation.so"));
    EXPECT_EQ(getCoreTechnoInterface(), nullptr);
    EXPECT_TRUE(reloadCoreTechnoInterface(path));
    // With an interface already loaded this call succeeds even for a relative name, the form that
    // reload refused above.
    EXPECT_TRUE(loadCoreTechnoInterface("relative-is-fine-once-loaded.so"));
    unloadCoreTechnoInterface();
}

// Checked in a process of its own: the adapter, once mapped, stays for the
// life of the process.
TEST(CadBridgeStartUp, DeferredStartMapsTheKernelAtTheFirstUseOnly)
{
    // The child starts the program anew, so an adapter mapped by an earlier test is not carried
    // over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that failed: 2 the deferred start, 3 an adapter mapped too
    // early, 4 the first use, 5 a second use that gave another interface, 6 an interface left
    // after the stop. The probe uses RTLD_NOLOAD, which finds a library only if it is mapped
    // already and so does not cause what it tests for.
    EXPECT_EXIT(
        {
            initializeOxSceneGraph();
            const std::string path = getDefaultCoreTechnoImplementationPath();
            const auto mapped = [&path] { return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; };
            if (!initializeCoreTechno(false, CoreTechnoStart::OnFirstUse))
                std::_Exit(2);
            if (mapped())
                std::_Exit(3);
            oxCoreTechnoInterface* first = getCoreTechnoInterface();
            if (!first || !mapped())
                std::_Exit(4);
            if (getCoreTechnoInterface() != first)
                std::_Exit(5);
            terminateCoreTechno();
            std::_Exit(getCoreTechnoInterface() == nullptr ? 0 : 6);
        },
        testing::ExitedWithCode(0), "");
}

// A stop before the first use leaves nothing to start later.
TEST(CadBridgeStartUp, StopBeforeTheFirstUseStartsNothing)
{
    initializeOxSceneGraph();
    EXPECT_TRUE(initializeCoreTechno(false, CoreTechnoStart::OnFirstUse));
    // The stop has to cancel the pending start as well. Otherwise the call below would count as
    // the first use and bring the adapter up after the end.
    terminateCoreTechno();
    EXPECT_EQ(getCoreTechnoInterface(), nullptr);
}

} // namespace ox::test
