/*
 * Exercises a single oxVariant: how constructors and assignments choose its type, who owns its
 * content after copies and moves, and how values compare. Ownership is observed from outside,
 * through container addresses and through a user data class that counts its copies and live
 * objects in static members. Those counters outlive a test, so a test that reads them must reset
 * the copy count and leave no object behind. Equality and order are checked with tables, where a
 * failure names the row index.
 */
#include "system/oxVariant.h"
#include "system/tests/oxVariantTestPrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

using ox::oxVariant;

namespace {

// Counts copies and live objects so ownership mistakes show up as wrong numbers.
struct CountingUserData : oxVariant::UserDataInterface {
    // Raised by createCopy alone. The copy constructor raises just sAlive, so a copy made through
    // createCopy shows in both counters.
    static inline int sCopies = 0;
    static inline int sAlive = 0;
    int mId;
    explicit CountingUserData(int id) : mId(id) { ++sAlive; }
    CountingUserData(const CountingUserData& other) : UserDataInterface(other), mId(other.mId) { ++sAlive; }
    ~CountingUserData() override { --sAlive; }
    UserDataInterface* createCopy() const override
    {
        ++sCopies;
        // The caller takes over the new object and has to delete it.
        return new CountingUserData(*this);
    }
    bool isEqualTo(const UserDataInterface* other) const override
    {
        // The cast gives null for a null pointer or another class, so both count as unequal.
        auto* typed = dynamic_cast<const CountingUserData*>(other);
        return typed && typed->mId == mId;
    }
};

} // namespace

// The element count selects the type: 2, 3 and 4 give vectors, 9 and 16 matrices. Counts without a
// matching type, such as 0, 1 or 5, leave the value null.
TEST(VariantValue, ArrayConstructorsPickTypeByCount)
{
    const double d[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        std::size_t count;
        oxVariant::Type type;
    } cases[] = {{0, oxVariant::UNKNOWN}, {1, oxVariant::UNKNOWN}, {2, oxVariant::VEC2D}, {3, oxVariant::VEC3D},
                 {4, oxVariant::VEC4D},   {5, oxVariant::UNKNOWN}, {9, oxVariant::MAT3D}, {16, oxVariant::MAT4D}};
    for (const auto& c : cases) {
        oxVariant v(d, c.count);
        EXPECT_EQ(v.getType(), c.type) << c.count;
        // The getter has to match the type, so one is picked per case; UNKNOWN has no array to
        // read.
        const double* values = c.type == oxVariant::VEC2D   ? v.getVec2d()
                               : c.type == oxVariant::VEC3D ? v.getVec3d()
                               : c.type == oxVariant::VEC4D ? v.getVec4d()
                               : c.type == oxVariant::MAT3D ? v.getMat3d()
                               : c.type == oxVariant::MAT4D ? v.getMat4d()
                                                            : nullptr;
        if (values) {
            // The last element shows that the whole array was copied: for 9 values, index 8 must
            // hold 9.
            EXPECT_EQ(values[c.count - 1], d[c.count - 1]);
        }
    }
    // Both numbers are exact in float and in double, so the widened values can be compared without
    // a tolerance.
    const float f[2] = {0.5f, 0.25f};
    oxVariant vf(f, 2);
    ASSERT_EQ(vf.getType(), oxVariant::VEC2D);
    EXPECT_EQ(vf.getVec2d()[0], 0.5);
    EXPECT_EQ(vf.getVec2d()[1], 0.25);
}

TEST(VariantValue, SetTypeGivesEmptyValues)
{
    oxVariant v("text");
    v.setType(oxVariant::UNKNOWN);
    EXPECT_TRUE(v.isNull());
    // Text is stored again so that the null seen afterwards is the effect of setType and not left
    // over from the step before.
    v = "again";
    v.setType(static_cast<oxVariant::Type>(8));
    EXPECT_TRUE(v.isNull());
    v.setType(static_cast<oxVariant::Type>(99));
    EXPECT_TRUE(v.isNull());

    EXPECT_EQ(oxVariant(oxVariant::STRING).getString(), "");
    EXPECT_EQ(oxVariant(oxVariant::INTEGER).toInteger(), 0);
    EXPECT_FALSE(oxVariant(oxVariant::BOOL).toBool());
    EXPECT_TRUE(oxVariant(oxVariant::MAP).getMap().empty());
    EXPECT_TRUE(oxVariant(oxVariant::LIST).getList().empty());
    EXPECT_TRUE(oxVariant(oxVariant::STRINGLIST).getStringList().empty());
    EXPECT_EQ(oxVariant(oxVariant::USERDATA).getUserData(), nullptr);
    // A new matrix is all zeros, not the identity.
    oxVariant mat(oxVariant::MAT4D);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mat.getMat4d()[i], 0.0);
    // Chained use as callers do.
    oxVariant chained;
    // setType returns the variant itself, so the entry ends up in chained and not in a temporary
    // copy.
    chained.setType(oxVariant::MAP).editMap()["k"] = 1;
    EXPECT_EQ(chained.getMap().size(), 1u);
}

TEST(VariantValue, TypeTexts)
{
    EXPECT_STREQ(oxVariant().getTypeAsString(), "UNKNOWN");
    EXPECT_STREQ(oxVariant(oxVariant::MAT4D).getTypeAsString(), "MAT4D");
    EXPECT_STREQ(oxVariant(oxVariant::STRINGLIST).getTypeAsString(), "STRINGLIST");
    // DateTime, USERDATA and unknown ids share one text, so the text cannot be used to recover the
    // type.
    EXPECT_STREQ(oxVariant(oxVariant::DateTime(5)).getTypeAsString(), "NOT DEFINED");
    EXPECT_STREQ(oxVariant(oxVariant::USERDATA).getTypeAsString(), "NOT DEFINED");
    EXPECT_STREQ(oxVariant::TypeToString(static_cast<oxVariant::Type>(8)), "NOT DEFINED");
    EXPECT_TRUE(oxVariant(1).isNumeric());
    EXPECT_TRUE(oxVariant(1.0).isNumeric());
    EXPECT_FALSE(oxVariant(true).isNumeric());
    EXPECT_FALSE(oxVariant(oxVariant::DateTime(1)).isNumeric());
}

// Pointers other than texts must not turn into BOOL values.
static_assert(!std::is_constructible_v<oxVariant, const int*>);
static_assert(!std::is_constructible_v<oxVariant, const std::string*>);
// Writable text and a literal nullptr must keep compiling while the pointers above are rejected.
static_assert(std::is_constructible_v<oxVariant, char*>);
static_assert(std::is_constructible_v<oxVariant, std::nullptr_t>);

TEST(VariantValue, NullTextGivesEmptyString)
{
    char buffer[] = "buffer";
    EXPECT_EQ(oxVariant(buffer).getString(), "buffer");
    // A null text pointer gives an empty STRING and not a null value, so the type alone does not
    // tell that no text was given.
    const char* nothing = nullptr;
    oxVariant v(nothing);
    ASSERT_EQ(v.getType(), oxVariant::STRING);
    EXPECT_EQ(v.getString(), "");
    // A number is stored first so that the STRING type found below must come from the assignment.
    v = 5;
    v = nothing;
    EXPECT_EQ(v.getType(), oxVariant::STRING);
}

TEST(VariantValue, CopiesAreDeepAndMovesTransfer)
{
    oxVariant map(oxVariant::MAP);
    map.editMap()["a"] = "x";
    oxVariant copy(map);
    copy.editMap()["a"] = "changed";
    EXPECT_EQ(map.getMap().getValue("a").getString(), "x");

    // The address is remembered to prove that a move hands over the same container instead of
    // copying it.
    const ox::oxVariantMapImpl* storage = &map.getMap();
    oxVariant moved(std::move(map));
    EXPECT_TRUE(map.isNull());
    EXPECT_EQ(&moved.getMap(), storage);

    // The target already holds a double, so the move assignment also has to replace content of
    // another type.
    oxVariant target(1.5);
    target = std::move(moved);
    EXPECT_EQ(&target.getMap(), storage);
    EXPECT_TRUE(moved.isNull());

    oxVariant a(7), b("s");
    a.swap(b);
    EXPECT_EQ(a.getString(), "s");
    EXPECT_EQ(b.toInteger(), 7);
}

TEST(VariantValue, AssigningFromOwnChildIsSafe)
{
    // The source lives inside the value being overwritten.
    oxVariant list(oxVariant::LIST);
    list.editList().push_back(oxVariant("inner"));
    // Assignment must secure the child before it releases the list; otherwise it would read an
    // element that has just been destroyed.
    list = list.getList()[0];
    EXPECT_EQ(list.getString(), "inner");

    oxVariant list2(oxVariant::LIST);
    list2.editList().push_back(oxVariant("moved"));
    // The same holds for moving, where the source is destroyed together with the old list.
    list2 = std::move(list2.editList()[0]);
    EXPECT_EQ(list2.getString(), "moved");

    oxVariant self("me");
    self = self;
    EXPECT_EQ(self.getString(), "me");
}

TEST(VariantValue, UserDataIsCopiedAndOwned)
{
    // The count is static and may hold copies from earlier use.
    CountingUserData::sCopies = 0;
    {
        CountingUserData original(3);
        oxVariant a;
        a.setUserData(original);
        EXPECT_EQ(CountingUserData::sCopies, 1);
        oxVariant b(a);
        EXPECT_EQ(CountingUserData::sCopies, 2);
        EXPECT_NE(a.getUserData(), b.getUserData());
        EXPECT_EQ(a, b);
        // Three are alive: original, the copy owned by a and the copy owned by b.
        EXPECT_EQ(CountingUserData::sAlive, 3);
        // Replaces the copy in b with one whose id is 4, so a, still with id 3, no longer equals
        // it.
        b.setUserData(CountingUserData(4));
        EXPECT_NE(a, b);
        EXPECT_EQ(a.toString(), "");
    }
    // Checked after the block has ended, when both variants must have deleted their copies.
    EXPECT_EQ(CountingUserData::sAlive, 0);

    // Null objects: equal to each other, and copy as null.
    oxVariant n1(oxVariant::USERDATA), n2(n1);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(n2.getUserData(), nullptr);
}

TEST(VariantValue, EqualityRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double zeroOne[2] = {0.0, 1.0};
    const double minusZeroOne[2] = {-0.0, 1.0};
    const double nanPair[2] = {nan, 1.0};
    // Values of different types are unequal even when the numbers agree, as with 1.0 and 1. Single
    // doubles follow the usual rules, so 0.0 equals -0.0 and NaN differs from itself. Vectors
    // compare their bytes, which reverses both results. Texts compare at full length, so three
    // characters with a zero byte inside differ from "a".
    const struct {
        oxVariant a, b;
        bool equal;
    } cases[] = {
        {oxVariant(), oxVariant(), true},
        {oxVariant(1.0), oxVariant(1), false},
        {oxVariant(0.0), oxVariant(-0.0), true},
        {oxVariant(nan), oxVariant(nan), false},
        {oxVariant(zeroOne, 2), oxVariant(minusZeroOne, 2), false},
        {oxVariant(nanPair, 2), oxVariant(nanPair, 2), true},
        {oxVariant("ab"), oxVariant("ab"), true},
        {oxVariant(std::string("a\0b", 3)), oxVariant("a"), false},
        {oxVariant(std::vector<std::string>{"a", "b"}), oxVariant(std::vector<std::string>{"a", "b"}), true},
        {oxVariant(std::vector<std::string>{"a"}), oxVariant(std::vector<std::string>{"a", "b"}), false},
        {oxVariant(oxVariant::DateTime(5)), oxVariant(5), false},
        {oxVariant(oxVariant::DateTime(5)), oxVariant(oxVariant::DateTime(5)), true},
        {oxVariant(true), oxVariant(1), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
        // Inequality must be the exact opposite of equality in every row, the NaN rows included.
        EXPECT_EQ(cases[i].a != cases[i].b, !cases[i].equal) << "case " << i;
    }
}

TEST(VariantValue, OrderRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double one[2] = {1.0, 0.0};
    const double two[2] = {2.0, 0.0};
    const double minusOne[2] = {-1.0, 0.0};
    // NaN is neither less nor greater than 1.0, so both directions are false. For texts and string
    // lists a prefix comes first, even when the extra item is empty. In the row with -1.0 the
    // first differing bytes are 00 for 2.0 and f0 for -1.0, so 2.0 sorts first although it is the
    // larger number.
    const struct {
        oxVariant a, b;
        bool less;
    } cases[] = {
        {oxVariant(5), oxVariant(1.0), true}, // type id decides first
        {oxVariant(1.0), oxVariant(5), false},
        {oxVariant("z"), oxVariant(false), true},
        {oxVariant(-3), oxVariant(2), true},
        {oxVariant(nan), oxVariant(1.0), false},
        {oxVariant(1.0), oxVariant(nan), false},
        {oxVariant(false), oxVariant(true), true},
        {oxVariant(true), oxVariant(true), false},
        {oxVariant("ab"), oxVariant("abc"), true},
        {oxVariant("\x7f"), oxVariant("\x80"), true}, // bytes compare unsigned
        {oxVariant(std::vector<std::string>{"a"}), oxVariant(std::vector<std::string>{"a", ""}), true},
        {oxVariant(std::vector<std::string>{"b"}), oxVariant(std::vector<std::string>{"a", "z"}), false},
        // Vectors order by their little-endian bytes, not their numbers: the low
        // bytes of 2.0 (..00 40) come before those of 1.0 (..f0 3f).
        {oxVariant(two, 2), oxVariant(one, 2), true},
        {oxVariant(one, 2), oxVariant(two, 2), false},
        {oxVariant(two, 2), oxVariant(minusOne, 2), true},
        {oxVariant(), oxVariant(), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a < cases[i].b, cases[i].less) << "case " << i;
}
