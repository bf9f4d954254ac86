/*
 * Exercises the map and list containers that an oxVariant can hold: key order, lookup, path
 * access, merging, flattening, removal by pattern, text output and comparison. Expected trees are
 * built with the small helpers in the unnamed namespace and compared by value, so a failure can
 * come from deep equality as well as from the operation under test. Tests share no state and can
 * run in any order. Inside one test the steps often build on what the previous lines left behind,
 * so moving a line can change later expectations.
 */
#include "system/oxVariant.h"
#include "system/tests/oxVariantTestPrint.h"
#include "system/oxRegExp.h"
#include "system/oxVariantUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ox::oxVariant;
using ox::oxVariantListImpl;
using ox::oxVariantMapImpl;

namespace {

// Entries are assigned through operator[], so their order in the braces does not matter, and a
// repeated key would keep its last value.
oxVariant mapOf(std::initializer_list<std::pair<const char*, oxVariant>> entries)
{
    // The type is set before the loop so that mapOf({}) is an empty MAP and not a null value; the
    // removal tests compare emptied maps with it.
    oxVariant value(oxVariant::MAP);
    for (const auto& [key, item] : entries)
        value.editMap()[key] = item;
    return value;
}

// Each call adds one list level, so nested calls give nested lists instead of one joined list.
oxVariant listOf(std::initializer_list<oxVariant> items)
{
    oxVariant value(oxVariant::LIST);
    for (const oxVariant& item : items)
        value.editList().push_back(item);
    return value;
}

// Builds a string list, which is a different type from a LIST holding STRING values. The
// multiInsert tests depend on that difference.
oxVariant strings(std::initializer_list<std::string> items)
{
    return oxVariant(std::vector<std::string>(items));
}

} // namespace

// As a signed char the byte c3 would be -61 and sort before 'a' (97); as an unsigned byte it is
// 195 and sorts last. A key that is a prefix of another comes first, so "a" precedes "ab".
TEST(VariantMap, KeysOrderByUnsignedBytesEmptyFirst)
{
    oxVariantMapImpl map;
    map["b"] = 1;
    map["\xc3\xa9"] = 2; // a UTF-8 lead byte sorts after ASCII
    map["a"] = 3;
    map[""] = 4;
    map["ab"] = 5;
    // The brackets keep the empty key visible, as "[]".
    std::string order;
    for (const auto& [key, value] : map)
        order += "[" + key + "]";
    EXPECT_EQ(order, "[][a][ab][b][\xc3\xa9]");
}

TEST(VariantMap, BasicAccess)
{
    oxVariantMapImpl map;
    // getValue hands back the default without storing it, which the empty() check on the next line
    // confirms.
    EXPECT_EQ(map.getValue("missing", oxVariant(9)), oxVariant(9));
    EXPECT_TRUE(map.empty());
    // Merely naming a key with operator[] inserts it with a null value, so this is no way to test
    // for presence.
    map["missing"];
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map["missing"].isNull());

    // editValue stores its default only when the key is missing and returns the stored entry. The
    // first call stores 4; the second ignores 5, and the 6 is written through the returned
    // reference.
    EXPECT_EQ(map.editValue("e", oxVariant(4)), oxVariant(4));
    map.editValue("e", oxVariant(5)) = 6;
    EXPECT_EQ(map.getValue("e"), oxVariant(6));

    // insert does not overwrite: the iterator leads to the existing entry, which still holds 6.
    const auto [it, inserted] = map.insert({"e", oxVariant(7)});
    EXPECT_FALSE(inserted);
    EXPECT_EQ(it->second, oxVariant(6));
    EXPECT_TRUE(map.insert({"f", oxVariant(8)}).second);

    EXPECT_TRUE(map.contains("f"));
    EXPECT_TRUE(map.remove("f"));
    EXPECT_FALSE(map.remove("f"));
    // With "f" gone the map holds "e" and "missing", so the iterator returned by erase stands on
    // "missing".
    auto next = map.erase(map.find("e"));
    EXPECT_EQ(next->first, "missing");

    oxVariantMapImpl other;
    other["z"] = 1;
    map.swap(other);
    EXPECT_TRUE(map.contains("z"));
    EXPECT_TRUE(other.contains("missing"));

    // After the swap, map holds just "z". Moving must leave the source empty and not merely
    // unspecified.
    oxVariantMapImpl moved(std::move(map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(moved.size(), 1u);
    // Self-assignment must not clear the contents before copying them.
    moved = moved;
    EXPECT_EQ(moved.size(), 1u);
}

// Keys arriving in order take a shortcut at the end of the map; every other
// order, and a key equal to the last, must still land where a lookup finds it.
TEST(VariantMap, InsertInAnyOrderKeepsFirstValueAndKeyOrder)
{
    // In the flags, 1 means inserted and 0 means the key was already there. For a, b, b, c, c the
    // second b and the second c are refused, which gives 11010.
    const struct {
        const char* name;
        std::vector<std::string> keys;
        const char* order;
        const char* inserted; // one flag per key
    } cases[] = {
        {"ascending", {"", "a", "ab", "b", "\xc3\xa9"}, "[][a][ab][b][\xc3\xa9]", "11111"},
        {"descending", {"\xc3\xa9", "b", "ab", "a", ""}, "[][a][ab][b][\xc3\xa9]", "11111"},
        {"prefix after longer key", {"ab", "a", "abc"}, "[a][ab][abc]", "111"},
        {"last key repeated", {"a", "b", "b", "c", "c"}, "[a][b][c]", "11010"},
        {"first key repeated after larger ones", {"m", "z", "m", "a", "z"}, "[a][m][z]", "11010"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        oxVariantMapImpl map;
        std::string flags;
        // The position of each key doubles as its value, so the check after the loop can tell
        // which of several equal keys was kept.
        for (std::size_t i = 0; i < test.keys.size(); ++i) {
            // Moved and copied entries take the same paths.
            const oxVariantMapImpl::value_type entry{test.keys[i], oxVariant(int64_t(i))};
            const auto [at, inserted] = i % 2 ? map.insert(entry) : map.insert({test.keys[i], oxVariant(int64_t(i))});
            flags += inserted ? '1' : '0';
            // This has to be an ASSERT, because the next line dereferences the iterator.
            ASSERT_NE(at, map.end());
            EXPECT_EQ(at->first, test.keys[i]);
            EXPECT_EQ(at, map.find(test.keys[i]));
        }
        EXPECT_EQ(flags, test.inserted);
        // In the case m, z, m, a, z the entry for z must hold 1, its first position, and not 4.
        std::string order;
        for (const auto& [key, value] : map) {
            order += "[" + key + "]";
            // The first value given for a key stays.
            const auto first = std::find(test.keys.begin(), test.keys.end(), key) - test.keys.begin();
            EXPECT_EQ(value, oxVariant(int64_t(first))) << key;
        }
        EXPECT_EQ(order, test.order);
    }
}

TEST(VariantMap, FindPathTable)
{
    // Empty keys exist at the root and below "a", so an empty path segment can name a real entry.
    oxVariant root = mapOf({{"a", mapOf({{"b", oxVariant(1)}, {"", mapOf({{"b", oxVariant(2)}})}})},
                            {"", oxVariant("empty key")},
                            {"n", oxVariant(5)}});
    // The table below stores addresses of entries inside root, so root must stay unchanged until
    // the loop has finished.
    const oxVariantMapImpl& map = root.getMap();
    const oxVariantMapImpl& a = map.find("a")->second.getMap();
    // Expectations are addresses, so an equal value found elsewhere would fail. "a//b" splits into
    // "a", "" and "b" and ends at the 2, not the 1; "a/" ends with an empty segment and yields the
    // map stored under "".
    const struct {
        const char* path;
        char separator;
        const oxVariant* expected; // null: not found
    } cases[] = {
        {"a/b", '/', &a.find("b")->second},
        {"", '/', &map.find("")->second},
        {"a//b", '/', &a.find("")->second.getMap().find("b")->second},
        {"a/", '/', &a.find("")->second},
        {"n/x", '/', nullptr}, // a non-map level
        {"a/c", '/', nullptr},
        {"x", '/', nullptr},
        {"a.b", '.', &a.find("b")->second},
        {"a/b", '.', nullptr}, // "a/b" is one key here
        {nullptr, '/', nullptr},
    };
    for (const auto& c : cases) {
        const oxVariant* found = map.findPath(c.path, c.separator);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr) << (c.path ? c.path : "(null)");
        } else {
            EXPECT_EQ(found, c.expected) << c.path;
        }
    }
    // getValuePath returns the default both when a level is not a map, as with the 5 under "n",
    // and when the path is null.
    EXPECT_EQ(map.getValuePath("a/b"), oxVariant(1));
    EXPECT_EQ(map.getValuePath("n/x", oxVariant("dflt")), oxVariant("dflt"));
    EXPECT_EQ(map.getValuePath(nullptr, oxVariant(3)), oxVariant(3));

    // The mutable form points into the tree.
    oxVariant* editable = root.editMap().findPath("a/b");
    // Stops the test before the write below would go through a null pointer.
    ASSERT_NE(editable, nullptr);
    *editable = 10;
    EXPECT_EQ(root.getMap().getValuePath("a/b"), oxVariant(10));
}

TEST(VariantMap, EditValuePathCreatesAndReshapes)
{
    oxVariantMapImpl map;
    // The first call creates "x" as a map and stores 7 in it. The second finds "y" present, so its
    // 9 is ignored.
    EXPECT_EQ(map.editValuePath("x/y", oxVariant(7)), oxVariant(7));
    EXPECT_EQ(map.editValuePath("x/y", oxVariant(9)), oxVariant(7));
    EXPECT_EQ(map.getValuePath("x/y"), oxVariant(7));

    oxVariantMapImpl deep;
    // Levels that do not exist yet, here "a" and "a/b", are created as maps.
    deep.editValuePath("a/b/c", oxVariant("v"));
    EXPECT_EQ(deep.getValue("a").getType(), oxVariant::MAP);
    EXPECT_EQ(deep.getValuePath("a/b").getType(), oxVariant::MAP);
    EXPECT_EQ(deep.getValuePath("a/b/c"), oxVariant("v"));

    oxVariantMapImpl reshaped;
    // A value that stands where the path needs a map is replaced by one: the 5 is lost and "a"
    // becomes a map holding "b".
    reshaped["a"] = 5;
    reshaped.editValuePath("a/b", oxVariant(1));
    EXPECT_EQ(reshaped.getValue("a"), mapOf({{"b", oxVariant(1)}}));

    // An existing last entry is returned as it is, whatever its type.
    reshaped["s"] = "text";
    EXPECT_EQ(reshaped.editValuePath("s", oxVariant(1)), oxVariant("text"));

    // A null path still yields a usable reference. It is null and not the default 3, and the map
    // gains the key avoidcrashkey as a side effect.
    oxVariant& fallback = reshaped.editValuePath(nullptr, oxVariant(3));
    EXPECT_TRUE(fallback.isNull());
    EXPECT_TRUE(reshaped.contains("avoidcrashkey"));
}

// The result type depends on what is stored already. Text joined to text becomes a string list,
// and further texts are appended to it.
TEST(VariantMap, MultiInsertGathersValues)
{
    oxVariantMapImpl map;
    map["k"] = "t";
    map.multiInsert("k", oxVariant("u"));
    EXPECT_EQ(map["k"], strings({"t", "u"}));
    map.multiInsert("k", oxVariant("v"));
    EXPECT_EQ(map["k"], strings({"t", "u", "v"}));
    // A number does not fit into a string list, so the whole string list becomes the first element
    // of a new LIST and the 1 the second.
    map.multiInsert("k", oxVariant(1));
    EXPECT_EQ(map["k"], listOf({strings({"t", "u", "v"}), oxVariant(1)}));
    map.multiInsert("k", oxVariant(2), true); // an existing list just grows
    EXPECT_EQ(map["k"], listOf({strings({"t", "u", "v"}), oxVariant(1), oxVariant(2)}));

    oxVariantMapImpl forced;
    forced["k"] = "t";
    // With the flag set, two texts give a LIST of two STRING values instead of a string list.
    forced.multiInsert("k", oxVariant("u"), true);
    EXPECT_EQ(forced["k"], listOf({oxVariant("t"), oxVariant("u")}));
    forced["m"] = mapOf({{"x", oxVariant(1)}});
    // Likewise the two maps stay separate elements and are not merged into one.
    forced.multiInsert("m", mapOf({{"y", oxVariant(2)}}), true);
    EXPECT_EQ(forced["m"].getType(), oxVariant::LIST);
    EXPECT_EQ(forced["m"].getList().size(), 2u);
}

// What is left in the argument depends on the path taken: null, an empty text or the untouched
// value. It therefore gets a new value before each call, and callers should not rely on its
// content afterwards.
TEST(VariantMap, MultiInsertAndDestroyLeavesTheSourceAsDocumented)
{
    oxVariantMapImpl map;
    oxVariant value("first");
    map.multiInsertAndDestroy("k", value);
    EXPECT_TRUE(value.isNull()); // moved in

    value = "second";
    map.multiInsertAndDestroy("k", value);
    EXPECT_EQ(value, oxVariant("")); // its text went into the string list

    value = "third";
    map.multiInsertAndDestroy("k", value);
    EXPECT_EQ(value, oxVariant("third")); // copied onto the string list

    value = 4;
    map.multiInsertAndDestroy("k", value);
    EXPECT_TRUE(value.isNull()); // moved into the new two-element list

    value = 5;
    map.multiInsertAndDestroy("k", value);
    EXPECT_EQ(value, oxVariant(5)); // copied onto the list
    // The three texts share one string list, which became the first element when 4 arrived; 5 was
    // then appended beside it.
    EXPECT_EQ(map["k"], listOf({strings({"first", "second", "third"}), oxVariant(4), oxVariant(5)}));
}

TEST(VariantMap, MergeWith)
{
    oxVariantMapImpl merged = mapOf({{"a", mapOf({{"y", oxVariant(2)}})}}).getMap();
    const oxVariantMapImpl other = mapOf({{"a", mapOf({{"x", oxVariant(1)}})}, {"b", oxVariant(3)}}).getMap();
    // This snapshot shows that merging copies from its source and moves nothing out of it.
    const oxVariantMapImpl otherBefore = other;
    // Without the flag, maps under the same key are merged entry by entry, so "a" ends up with
    // both x and y. The missing key "b" is simply added.
    merged.mergeWith(other, false);
    EXPECT_EQ(merged, mapOf({{"a", mapOf({{"x", oxVariant(1)}, {"y", oxVariant(2)}})}, {"b", oxVariant(3)}}).getMap());
    EXPECT_EQ(other, otherBefore);

    oxVariantMapImpl forced = mapOf({{"a", mapOf({{"y", oxVariant(2)}})}}).getMap();
    // With the flag, both maps under "a" are kept whole in a LIST, the one already present first.
    forced.mergeWith(other, true);
    EXPECT_EQ(forced.getValue("a"), listOf({mapOf({{"y", oxVariant(2)}}), mapOf({{"x", oxVariant(1)}})}));

    oxVariantMapImpl self = mapOf({{"s", oxVariant("v")}}).getMap();
    // The source is also the target here, so the merge must cope with the map changing while it is
    // read. Each value is added exactly once: "v" becomes two texts, not more.
    self.mergeWith(self);
    EXPECT_EQ(self.getValue("s"), strings({"v", "v"}));
}

TEST(VariantMap, ToFlattenMap)
{
    const oxVariant tree = mapOf(
        {{"a", mapOf({{"b", oxVariant(1)}, {"c", listOf({oxVariant(2), oxVariant(3)})}})}, {"d", oxVariant("x")}});
    oxVariantMapImpl flat;
    // Map keys are joined by the separator. List items have no name, so they are gathered under
    // the list's path with a trailing separator: 2 and 3 both land in "a/c/".
    tree.getMap().toFlattenMap(flat, '/');
    EXPECT_EQ(
        flat,
        mapOf({{"a/b", oxVariant(1)}, {"a/c/", listOf({oxVariant(2), oxVariant(3)})}, {"d", oxVariant("x")}}).getMap());

    oxVariantMapImpl existing;
    existing["d"] = "w";
    // The target is not cleared first; a key that exists already gathers both values, the older
    // one first.
    tree.getMap().toFlattenMap(existing, '/');
    EXPECT_EQ(existing.getValue("d"), strings({"w", "x"}));

    // Maps inside lists add their keys to the list prefix; positions never appear.
    const oxVariant withMaps =
        mapOf({{"l", listOf({mapOf({{"k", oxVariant(1)}}), listOf({oxVariant(2)}), oxVariant(3)})}});
    oxVariantMapImpl flat2;
    // The inner list adds no second separator, so its 2 and the plain 3 share the key "l.", while
    // the map entry becomes "l.k".
    withMaps.getMap().toFlattenMap(flat2, '.');
    EXPECT_EQ(flat2, mapOf({{"l.k", oxVariant(1)}, {"l.", listOf({oxVariant(2), oxVariant(3)})}}).getMap());
}

TEST(VariantMap, ErasePathRegEx)
{
    const oxVariant tree =
        mapOf({{"a", mapOf({{"b", oxVariant(1)}, {"c", mapOf({{"d", oxVariant(2)}})}})}, {"ab", oxVariant(3)}});
    // removed counts the matching entries, not everything that disappears with them. "a/.*"
    // matches a/b and a/c, so the count is 2; a/c/d goes along with a/c uncounted, and "a" stays
    // as an empty map.
    const struct {
        const char* pattern;
        bool ignoreCase;
        std::size_t removed;
        oxVariant remaining;
    } cases[] = {
        {"a/.*", false, 2, mapOf({{"a", mapOf({})}, {"ab", oxVariant(3)}})},
        {"A/B", true, 1, mapOf({{"a", mapOf({{"c", mapOf({{"d", oxVariant(2)}})}})}, {"ab", oxVariant(3)}})},
        {"A/B", false, 0, tree},
        {"a/c/d", false, 1, mapOf({{"a", mapOf({{"b", oxVariant(1)}, {"c", mapOf({})}})}, {"ab", oxVariant(3)}})},
        {"a", false, 1, mapOf({{"ab", oxVariant(3)}})}, // whole-path match only
        {".*", false, 2, mapOf({})},                    // removed entries are not walked further
    };
    for (const auto& c : cases) {
        // Each case works on its own copy because the call changes the map.
        oxVariantMapImpl map = tree.getMap();
        EXPECT_EQ(map.erasePathRegEx(c.pattern, c.ignoreCase), c.removed) << c.pattern;
        EXPECT_EQ(map, c.remaining.getMap()) << c.pattern << ": " << map.toString();
    }
}

TEST(VariantMap, ErasePathRegExOnHostileKeysEndsWithoutCrashing)
{
    // Keys come from metadata, INI and JSON files; the matcher must not spend
    // a stack frame per character.
    std::string ab;
    // Gives 20000 characters, so the group in "(a|b)*" has to repeat 20000 times.
    for (int i = 0; i < 10000; ++i)
        ab += "ab";
    const struct {
        std::string key;
        const char* pattern;
    } cases[] = {
        {std::string(30000, 'a'), "a.*"},
        {ab, "(a|b)*"},
    };
    for (const auto& c : cases) {
        oxVariantMapImpl map;
        map[c.key] = oxVariant(1);
        // Neither pattern can match "keep", so a count of 1 means that exactly the long key was
        // removed.
        map["keep"] = oxVariant(2);
        EXPECT_EQ(map.erasePathRegEx(c.pattern), 1u) << c.pattern;
        EXPECT_EQ(map.size(), 1u) << c.pattern;
    }
}

TEST(VariantMap, ErasePathRegExThroughLists)
{
    // List positions do not appear in paths; list elements themselves are never removed.
    oxVariantMapImpl map = mapOf({{"l", listOf({mapOf({{"x", oxVariant(1)}, {"y", oxVariant(2)}}), oxVariant("x"),
                                                listOf({mapOf({{"x", oxVariant(3)}})})})}})
                               .getMap();
    // Both x entries have the path l/x, although one lies a list deeper, so 2 are removed. The
    // text "x" stays because it is a value and not a key.
    EXPECT_EQ(map.erasePathRegEx("l/x"), 2u);
    EXPECT_EQ(map,
              mapOf({{"l", listOf({mapOf({{"y", oxVariant(2)}}), oxVariant("x"), listOf({mapOf({})})})}}).getMap());

    oxVariantListImpl list = listOf({oxVariant("keep"), mapOf({{"k", oxVariant(1)}})}).getList();
    ox::oxRegExp anything(".*");
    // Calls the recursive step directly on a list, with "p/" as the path so far. The pattern
    // matches every path, yet just the map entry p/k is removed; both list elements stay, the map
    // now empty.
    EXPECT_EQ(ox::oxVariantUtils::ErasePathRegExImplRecurse(list, anything, "p/"), 1u);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], oxVariant("keep"));
}

TEST(VariantMap, InvalidPatternRemovesNothing)
{
    oxVariantMapImpl map = mapOf({{"a", oxVariant(1)}}).getMap();
    // The groups are never closed, so the pattern cannot be compiled. The call reports 0 and
    // leaves the map as it was.
    EXPECT_EQ(map.erasePathRegEx("a(("), 0u);
    EXPECT_EQ(map.size(), 1u);
}

TEST(VariantMap, TextForms)
{
    // Each entry is written in its own parentheses as key=value, so an empty key leaves nothing
    // before the equals sign.
    EXPECT_EQ(mapOf({{"", oxVariant(1)}}).getMap().toString(), "(=1)");
    EXPECT_EQ(mapOf({{"a", oxVariant(1)}, {"b", oxVariant("x")}}).getMap().toString(), "(a=1),(b=x)");
    EXPECT_EQ(oxVariantMapImpl().toString(), "");
    // A nested map brings its own parentheses, which is why they double at the end.
    EXPECT_EQ(mapOf({{"m", mapOf({{"i", oxVariant(2)}})}}).getMap().toString(), "(m=(i=2))");
    EXPECT_EQ(listOf({oxVariant(1), oxVariant("x")}).getList().toString(", "), "1, x");
    EXPECT_EQ(oxVariantListImpl().toString(", "), "");
}

TEST(VariantMap, ContainerOrder)
{
    // Maps compare entry by entry, the key before the value: {a:1} is less than {b:0} because "a"
    // decides first. When all shared entries are equal, the shorter container is less. In the last
    // row the integer type sorts before the double type.
    const struct {
        oxVariant a, b;
        bool less;
    } cases[] = {
        {mapOf({{"a", oxVariant(1)}}), mapOf({{"b", oxVariant(0)}}), true},
        {mapOf({{"a", oxVariant(1)}}), mapOf({{"a", oxVariant(2)}}), true},
        {mapOf({{"a", oxVariant(2)}}), mapOf({{"a", oxVariant(1)}}), false},
        {mapOf({{"a", oxVariant(1)}}), mapOf({{"a", oxVariant(1)}, {"b", oxVariant(0)}}), true},
        {mapOf({}), mapOf({}), false},
        {listOf({oxVariant(1)}), listOf({oxVariant(1), oxVariant(0)}), true},
        {listOf({oxVariant(2)}), listOf({oxVariant(1), oxVariant(0)}), false},
        {listOf({oxVariant(1)}), listOf({oxVariant(1.0)}), true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].a < cases[i].b, cases[i].less) << "case " << i;
    EXPECT_NE(mapOf({{"a", oxVariant(1)}}), mapOf({{"b", oxVariant(1)}}));
    EXPECT_NE(listOf({oxVariant(1)}), listOf({oxVariant(1), oxVariant(1)}));
}

TEST(VariantList, Operations)
{
    oxVariantListImpl list;
    // push_back returns the stored element itself and not a copy, so it can be edited in place.
    oxVariant& stored = list.push_back(oxVariant(1));
    EXPECT_EQ(&stored, &list[0]);
    list << oxVariant(2) << oxVariant(3);
    EXPECT_EQ(list.back(), oxVariant(3));

    // Removing index 1 drops the 2; the returned iterator stands on the 3 that followed it.
    auto it = list.erase(list.begin() + 1);
    EXPECT_EQ(*it, oxVariant(3));
    EXPECT_EQ(list.size(), 2u);

    // Growing from 2 to 4 fills the new places with copies of the given value; shrinking
    // afterwards drops elements from the end.
    list.resize(4, oxVariant("fill"));
    EXPECT_EQ(list[3], oxVariant("fill"));
    list.resize(1);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], oxVariant(1));

    list.reserve(50);
    // Compared with at least 50, since a larger capacity is acceptable too.
    EXPECT_GE(list.capacity(), 50u);

    oxVariantListImpl copy(list);
    copy[0] = 9;
    EXPECT_EQ(list[0], oxVariant(1));
    oxVariantListImpl moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    // The copy was changed to 9 and moved on, so after the swap list holds the 9 and moved holds
    // the 1.
    moved.swap(list);
    EXPECT_EQ(list[0], oxVariant(9));
    list = list;
    EXPECT_EQ(list.size(), 1u);
    list.clear();
    EXPECT_TRUE(list.empty());
}

TEST(VariantList, ResizeDestroysSurplusUserData)
{
    struct Tracked : oxVariant::UserDataInterface {
        int* alive;
        explicit Tracked(int* a) : alive(a) { ++*alive; }
        // Copies have to be counted here as well, or the destructors would take the counter below
        // zero.
        Tracked(const Tracked& o) : UserDataInterface(o), alive(o.alive) { ++*alive; }
        ~Tracked() override { --*alive; }
        UserDataInterface* createCopy() const override { return new Tracked(*this); }
        bool isEqualTo(const UserDataInterface*) const override { return false; }
    };
    // Declared outside the block because the destructors that run at its end still write through
    // the pointer.
    int alive = 0;
    {
        oxVariant fill;
        // The variant keeps its own copy and the temporary dies with this statement, leaving one
        // object alive.
        fill.setUserData(Tracked(&alive));
        oxVariantListImpl list;
        list.resize(3, fill);
        // One object in fill plus three list elements. After shrinking to one element, 1 + 1 = 2
        // remain.
        EXPECT_EQ(alive, 4);
        list.resize(1);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}
