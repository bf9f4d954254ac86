#include "kernel/database/kydInstancesInformation.h"

#include "scenegraph/nodes/oxNode.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd {
namespace {

ox::oxGenericTransformation<float> moved(float x)
{
    ox::oxGenericTransformation<float> transformation;
    transformation.SetTranslate(Wm4::Vector3<float>(x, 0, 0));
    return transformation;
}

// "parent name>spatial name:placement name" per record.
std::vector<std::string> describe(const std::vector<DMInstanciation>& list)
{
    std::vector<std::string> out;
    for (const DMInstanciation& record : list)
        out.push_back(record.parent->GetName() + ">" + record.spatial->GetName() + ":" + record.name);
    return out;
}

struct Scene {
    ox::oxPointer<ox::oxNode> node(const std::string& name, ox::oxNode* parent = nullptr)
    {
        ox::oxPointer<ox::oxNode> node = new ox::oxNode;
        node->SetName(name);
        if (parent)
            parent->attachChild(node.get());
        nodes.push_back(node);
        return node;
    }
    std::vector<ox::oxPointer<ox::oxNode>> nodes;
};

TEST(InstancingList, ASubSceneUnderTwoParentsGivesBothPlacementsInTheOrderAdded)
{
    Scene scene;
    auto a = scene.node("A"), b = scene.node("B"), s = scene.node("S");
    ox::oxVariantMapImpl metadata;
    metadata["part"] = ox::oxVariant("P-1");
    kydInstancesInformation information;
    information.addInstance(a.get(), s.get(), moved(1), "first", metadata);
    information.addInstance(b.get(), s.get(), moved(2), "second", {});
    std::vector<DMInstanciation> list;
    information.buildInstanciationList(list);
    ASSERT_EQ(describe(list), (std::vector<std::string>{"A>S:first", "B>S:second"}));
    EXPECT_TRUE(list[0].transformation == moved(1));
    EXPECT_TRUE(list[1].transformation == moved(2));
    EXPECT_EQ(list[0].metadata["part"].toString(), "P-1");

    information.buildInstanciationList(list);
    EXPECT_TRUE(list.empty()) << "the first build consumed the placements";
}

TEST(InstancingList, PlacementsInsideASubSceneComeBeforeTheSubSceneItself)
{
    // Whatever order the pointers give the entries, T's placements into N
    // (inside S) must be listed before S is placed, so that a copy of S made
    // in list order is complete.
    for (bool tFirst : {false, true}) {
        Scene scene;
        auto a = scene.node("A"), s = scene.node("S");
        auto n = scene.node("N", scene.node("M", s.get()).get());
        auto t = scene.node("T");
        kydInstancesInformation information;
        if (tFirst)
            information.addInstance(n.get(), t.get(), moved(0), "t1", {});
        information.addInstance(a.get(), s.get(), moved(0), "s", {});
        information.addInstance(n.get(), t.get(), moved(0), tFirst ? "t2" : "t1", {});
        if (!tFirst)
            information.addInstance(n.get(), t.get(), moved(0), "t2", {});
        std::vector<DMInstanciation> list;
        information.buildInstanciationList(list);
        EXPECT_EQ(describe(list), (std::vector<std::string>{"N>T:t1", "N>T:t2", "A>S:s"})) << "T added first: " << tFirst;
    }
}

TEST(InstancingList, PlacementsThatWaitOnEachOtherInACycleAreDroppedAndTheListEnds)
{
    ox::test::oxTestLogCapture log;
    Scene scene;
    auto a = scene.node("A"), s = scene.node("S"), t = scene.node("T"), u = scene.node("U");
    auto n = scene.node("N", s.get()), m = scene.node("M", t.get());
    kydInstancesInformation information;
    // S is placed inside T and T inside S: neither is ever complete.
    information.addInstance(m.get(), s.get(), moved(0), "s", {});
    information.addInstance(n.get(), t.get(), moved(0), "t", {});
    information.addInstance(a.get(), u.get(), moved(0), "u", {});
    std::vector<DMInstanciation> list;
    information.buildInstanciationList(list);
    EXPECT_EQ(describe(list), (std::vector<std::string>{"A>U:u"}));
    EXPECT_EQ(log.count("cycle"), 1);
}

} // namespace
} // namespace kyd
