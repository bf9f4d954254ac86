/*
 * Compares small object graphs and checks both the answer and the list of differing pairs. Two
 * graphs built alike are equal, one renamed leaf yields one pair, and a differing object count
 * yields false with no pair. A comparer may be reused, so its results after a mismatch are held
 * against those of a new one.
 */
#include "scenegraph/core/oxComparer.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

using namespace ox;
using ox::test::oxTestNode;

namespace {

// root -> (a, b -> c); names tell the objects apart for Equals.
struct Graph {
    oxPointer<oxTestNode> root, a, b, c;
    // The leaf name is the one thing a test can vary, so two graphs differ in at most that object.
    explicit Graph(const std::string& leafName = "c")
        : root(new oxTestNode(0)), a(new oxTestNode(1)), b(new oxTestNode(2)), c(new oxTestNode(3))
    {
        root->SetName("root");
        a->SetName("a");
        b->SetName("b");
        c->SetName(leafName);
        root->addChild(a.get());
        root->addChild(b.get());
        b->addChild(c.get());
    }
};

} // namespace

TEST(Comparer, GraphEqualsItselfAndAnIdenticalCopy)
{
    Graph first, second;
    oxComparer comparer;
    std::vector<oxComparer::Difference> differences;
    EXPECT_TRUE(comparer.equals(first.root.get(), first.root.get(), differences));
    EXPECT_TRUE(comparer.equals(first.root.get(), second.root.get(), differences));
    EXPECT_TRUE(differences.empty());
}

TEST(Comparer, ReportsExactlyTheDifferingPair)
{
    Graph first, second("other");
    oxComparer comparer;
    // The list starts with a null pair to show that results are added behind existing entries,
    // hence index 1 below.
    std::vector<oxComparer::Difference> differences{{nullptr, nullptr}};
    EXPECT_FALSE(comparer.equals(first.root.get(), second.root.get(), differences));
    ASSERT_EQ(differences.size(), 2u); // appended to
    EXPECT_EQ(differences[1].first, first.c.get());
    EXPECT_EQ(differences[1].second, second.c.get());
}

TEST(Comparer, DifferentSizesAnswerFalseWithoutDetail)
{
    Graph first, second;
    // Five objects now stand against four.
    second.c->addChild(new oxTestNode(4));
    oxComparer comparer;
    std::vector<oxComparer::Difference> differences;
    EXPECT_FALSE(comparer.equals(first.root.get(), second.root.get(), differences));
    EXPECT_FALSE(comparer.equals(first.root.get(), nullptr, differences));
    EXPECT_TRUE(differences.empty());
}

TEST(Comparer, RepeatedCallsMatchAFreshComparer)
{
    Graph first, second("other"), third;
    oxComparer reused;
    std::vector<oxComparer::Difference> ignored;
    // This mismatch leaves the comparer used, so any state carried over would disturb the calls
    // below.
    reused.equals(first.root.get(), second.root.get(), ignored);

    std::vector<oxComparer::Difference> fromReused, fromFresh;
    oxComparer fresh;
    EXPECT_EQ(reused.equals(first.root.get(), third.root.get(), fromReused),
              fresh.equals(first.root.get(), third.root.get(), fromFresh));
    EXPECT_EQ(fromReused, fromFresh);
    // The list is still empty here because the previous comparison matched, so the single entry
    // comes from this call.
    EXPECT_EQ(reused.equals(second.root.get(), first.root.get(), fromReused),
              fresh.equals(second.root.get(), first.root.get(), fromFresh));
    EXPECT_EQ(fromReused.size(), 1u);
    EXPECT_EQ(fromReused, fromFresh);
    // The comparer holds no reference on what it compared.
    EXPECT_EQ(first.root->GetReferences(), 1);
}
