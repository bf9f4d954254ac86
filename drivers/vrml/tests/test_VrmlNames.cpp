/*
 * Checks how the VRML driver turns object names into legal and unique DEF names. A first pass,
 * GetUniqueName, registers names and says which are settled; a second pass, GetUniqueNameSet,
 * gives the rest a suffix of the form _|n. Both work on the same table of used names, so the first
 * pass has to see the whole list before the second starts. The last test runs the renaming on a
 * real scene tree.
 */
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"

#include <gtest/gtest.h>

#include <set>

using namespace ox;

namespace {

using Driver = oxVrmlMeshDriver;

// Both passes of the writer over names given in order.
std::vector<std::string> uniqueNames(const std::vector<std::string>& names)
{
    // The table and the scratch buffer are passed through both loops; a fresh table for the second
    // would forget which suffixes are taken.
    Driver::tUsedNames used;
    std::vector<char> scratch;
    std::vector<std::string> out(names.size());
    std::vector<bool> final(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        final[i] = Driver::GetUniqueName(names[i], used, scratch, out[i]);
    // Suffixes are given only once the whole list is known. In Part, Part, Part_|0, Part the
    // second Part can't take 0, because the third name already holds it, so it becomes Part_|1.
    // The argument is out[i], as the first pass left it, not the original name.
    for (size_t i = 0; i < names.size(); ++i)
        if (!final[i])
            out[i] = Driver::GetUniqueNameSet(out[i], used, scratch);
    return out;
}

} // namespace

TEST(VrmlNames, TheFirstHolderKeepsItsName)
{
    struct Row {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // Suffixes are compared as numbers: 0x10 equals 16, so a_|16 counts as a repeat and falls to
    // the first free number, 0. A tail such as 12b is no number, so the whole name becomes the
    // base and gains a suffix of its own. With 1 and 3 taken, three repeats of Bolt get 0, 2 and
    // 4.
    const Row rows[] = {
        {"repeated with a suffixed one", {"Part", "Part", "Part_|0", "Part"}, {"Part", "Part_|1", "Part_|0", "Part_|2"}},
        {"twice", {"Bolt", "Bolt"}, {"Bolt", "Bolt_|0"}},
        {"suffix first", {"Bolt_|5", "Bolt", "Bolt"}, {"Bolt_|5", "Bolt", "Bolt_|0"}},
        {"same suffix twice", {"Bolt_|0", "Bolt_|0"}, {"Bolt_|0", "Bolt_|1"}},
        {"hexadecimal suffix", {"a_|0x10", "a_|16"}, {"a_|0x10", "a_|0"}},
        {"not a number", {"a_|12b", "a_|12b"}, {"a_|12b", "a_|12b_|0"}},
        {"empty suffix is 0", {"a_|", "a_|0"}, {"a_|", "a_|1"}},
        {"no bar", {"x_y", "x_y"}, {"x_y", "x_y_|0"}},
        {"taken suffixes skipped", {"Bolt_|1", "Bolt_|3", "Bolt", "Bolt", "Bolt", "Bolt"},
         {"Bolt_|1", "Bolt_|3", "Bolt", "Bolt_|0", "Bolt_|2", "Bolt_|4"}},
        {"a run's suffix again", {"Bolt_|0", "Bolt_|1", "Bolt_|0"}, {"Bolt_|0", "Bolt_|1", "Bolt_|2"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(uniqueNames(row.names), row.expected) << "case " << row.name;

    Driver::tUsedNames used;
    std::vector<char> scratch;
    // A base that the first pass never registered gives an empty string, not a new name.
    EXPECT_EQ(Driver::GetUniqueNameSet("never", used, scratch), "");
    std::string out;
    (void)Driver::GetUniqueName("Bolt_|5", used, scratch, out);
    (void)Driver::GetUniqueName("Bolt", used, scratch, out);
    EXPECT_EQ(Driver::GetUniqueNameSet("Bolt", used, scratch), "Bolt_|0");
    // The held suffix 5 doesn't push the counter past itself: 0 was free and given out, so the
    // search goes on from 1.
    EXPECT_EQ(used["Bolt"].nextFreeSuffix, 1);
}

TEST(VrmlNames, IdentifiersAreMadeLegal)
{
    struct Row {
        const char* in;
        const char* out;
    };
    // Illegal characters become one underscore each, and a name with an illegal start gets one
    // more in front. The dot of .hidden is both, hence two underscores, while a leading minus and
    // an empty name stay as they are.
    const Row rows[] = {
        {"3D part.v2 [copy]", "_3D_part_v2__copy_"}, {"Ecrou M8", "Ecrou_M8"}, {".hidden", "__hidden"},
        {"-left", "-left"}, {"", ""}, {"a\"b\\c#d'e,f{g}", "a_b_c_d_e_f_g_"}, {"2 parts", "_2_parts"},
    };
    for (const Row& row : rows) {
        std::string id = row.in;
        Driver::BuildCorrectId(id);
        EXPECT_EQ(id, row.out) << "case " << row.in;
    }
}

TEST(VrmlNames, LoadedObjectsAreRenamedOnce)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    oxPointer<oxNode> root = new oxNode;
    oxPointer<oxMaterialState> steel = new oxMaterialState;
    steel->SetName("Steel");
    std::vector<oxPointer<oxGeometry>> parts;
    for (const char* name : {"Body", "Body_|0", "Body", ""}) {
        oxPointer<oxGeometry> part = oxStandardMesh(layout, false, nullptr).Box(1, 1, 1);
        part->SetName(name);
        part->setMaterialState(steel.get(), false);
        (void)root->attachChild(part.get());
        parts.push_back(part);
    }
    // The root takes the bare name, so even the first part counts as a repeat. Body_|0 is held by
    // the second part, which leaves 1 and 2 for the others.
    root->SetName("Body");
    oxVrmlMeshDriver driver;
    driver.renameSpatialsAndMaterials(root.get());
    EXPECT_EQ(root->GetName(), "Body");
    EXPECT_EQ(parts[1]->GetName(), "Body_|0");
    // The later holders of the bare name get the free suffixes, in object order.
    EXPECT_EQ(std::set<std::string>({parts[0]->GetName(), parts[2]->GetName()}),
              std::set<std::string>({"Body_|1", "Body_|2"}));
    EXPECT_EQ(parts[3]->GetName(), "");
    // The four parts share this one material. It must be counted as one object, or its later uses
    // would look like repeats and gain a suffix.
    EXPECT_EQ(steel->GetName(), "Steel");
}
