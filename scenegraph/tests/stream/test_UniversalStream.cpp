/*
 * Runs a scene stream through a container that wraps it in a chain of coding layers, using
 * in-memory devices. The file starts with a clear header: four magic bytes, a 32-bit version, the
 * 64-bit size of the inner stream, one byte for the layer count and a 32-bit type per layer. The
 * coded inner stream follows. The fixture owns a reader and a writer for two layer types and
 * registers them with one stream that both saves and loads. The tests compare saved bytes, damage
 * them at known offsets, and balance delegations begun against those ended.
 */
#include "scenegraph/stream/oxUniversalStream.h"
#include "system/testsupport/oxTestDelegatingDevice.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/core/oxTSharedArray.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ox;
using ox::test::oxTestDelegatingDevice;
using ox::test::oxTestMemoryDevice;
using ox::test::oxTestNode;

namespace {

constexpr int kAddType = 0x7F10;
constexpr int kXorType = 0x7F11;

// A layer that codes every byte: adds a key, or XORs one. The two kinds do
// not commute, so a chain applied or undone in the wrong order shows.
class CodingDevice : public oxTestDelegatingDevice {
public:
    enum Kind { Add, Xor };
    // The layer type follows from the kind, so a reader and a writer of one kind share a type and
    // differ in their flags. The key is in no header: decoding works just when both were built
    // with the same one.
    CodingDevice(Kind kind, uint8_t key, int flags)
        : oxTestDelegatingDevice(flags, kind == Add ? kAddType : kXorType), mKind(kind), mKey(key)
    {}

    static uint8_t encode(Kind kind, uint8_t key, uint8_t byte) { return kind == Add ? uint8_t(byte + key) : byte ^ key; }
    static uint8_t decode(Kind kind, uint8_t key, uint8_t byte) { return kind == Add ? uint8_t(byte - key) : byte ^ key; }

    // Counts the attempt before deciding, so a refused call raises begins too. A refusal returns
    // before the base class sees the delegate, and no end is then expected for it.
    bool beginDelegation(oxIoDevice* delegate) override
    {
        ++begins;
        return !refuseBegin && oxTestDelegatingDevice::beginDelegation(delegate);
    }
    uint64_t writeBytes(const char* src, uint64_t count) override
    {
        std::vector<char> coded(src, src + count);
        for (char& c : coded)
            c = char(encode(mKind, mKey, uint8_t(c)));
        return oxTestDelegatingDevice::writeBytes(coded.data(), count);
    }
    uint64_t readBytes(char* dst, uint64_t count) override
    {
        // The delegate is read first, so layers further out have already been undone when this one
        // decodes. After a short read just the n bytes delivered are decoded.
        const uint64_t n = oxTestDelegatingDevice::readBytes(dst, count);
        for (uint64_t i = 0; i < n; ++i)
            dst[i] = char(decode(mKind, mKey, uint8_t(dst[i])));
        return n;
    }

    bool refuseBegin = false;
    int begins = 0;

private:
    Kind mKind;
    uint8_t mKey;
};

// Copies instead of casting a pointer because header fields can lie unaligned, such as the layer
// types at offsets 17 and 21. The range is not checked, so a caller must know that offset +
// sizeof(T) fits.
template <class T>
T readAt(const std::vector<char>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

class UniversalStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ox::test::ensureTestFactories(); }

    UniversalStreamTest()
    {
        stream.SetVersion(oxStreamVersion(6, 30));
        for (CodingDevice* device : {&addWriter, &addReader, &xorWriter, &xorReader})
            EXPECT_TRUE(stream.registerIoDeviceDelegable(device));
    }

    // A small graph: a root with two children, one of them shared twice.
    static oxPointer<oxTestNode> makeScene()
    {
        oxPointer<oxTestNode> root = new oxTestNode(7);
        oxTestNode* leaf = new oxTestNode(11);
        leaf->setWeight(2.5f);
        root->addChild(leaf);
        root->addChild(new oxTestNode(13));
        root->addChild(leaf);
        return root;
    }

    // Saves the fixture's one scene: link ids are object addresses, so only
    // saves of the same objects compare byte for byte.
    std::vector<char> save(const oxUniversalStream::Chain& chain)
    {
        stream.setSaveDelegableChain(chain);
        stream.InsertTopLevel(scene.get());
        oxTestMemoryDevice target;
        EXPECT_TRUE(stream.Save(target, "ignored.vub", false));
        stream.RemoveAllToLevel();
        return target.bytes();
    }

    static void expectScene(oxBaseStream& loaded)
    {
        ASSERT_EQ(loaded.GetObjectCount(), 1);
        const auto* root = static_cast<const oxTestNode*>(loaded.GetObjectAt(0));
        ASSERT_TRUE(root->IsDerived(oxTestNode::TYPE));
        EXPECT_EQ(root->value(), 7);
        ASSERT_EQ(root->childCount(), 3);
        EXPECT_EQ(root->child(0), root->child(2));
        EXPECT_EQ(static_cast<const oxTestNode*>(root->child(0))->weight(), 2.5f);
        EXPECT_EQ(static_cast<const oxTestNode*>(root->child(1))->value(), 13);
    }

    // Members are destroyed in reverse order, so these devices, declared ahead of the stream that
    // was given their addresses, outlive it. A reader needs the key of its writer, or the inner
    // stream would decode to different bytes.
    CodingDevice addWriter{CodingDevice::Add, 0x35, oxIoDeviceDelegable::DelegableWrite};
    CodingDevice addReader{CodingDevice::Add, 0x35, oxIoDeviceDelegable::DelegableRead};
    CodingDevice xorWriter{CodingDevice::Xor, 0xA7, oxIoDeviceDelegable::DelegableWrite};
    CodingDevice xorReader{CodingDevice::Xor, 0xA7, oxIoDeviceDelegable::DelegableRead};
    oxUniversalStream stream;
    oxPointer<oxTestNode> scene = makeScene();
};

} // namespace

TEST_F(UniversalStreamTest, EmptyChainWritesTheClearHeaderThenThePlainStream)
{
    const std::vector<char> bytes = save({});
    // The fixed header takes 4 + 4 + 8 + 1 = 17 bytes. The version text adds 8 characters and a
    // terminating zero, so a file with objects in it exceeds 26.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(std::memcmp(bytes.data(), "VUB\0\x01\0\0\0", 8), 0);
    EXPECT_EQ(readAt<uint64_t>(bytes, 8), bytes.size() - 17);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(std::string(bytes.data() + 17), "VEB 6.30");

    oxTestMemoryDevice input(bytes);
    ASSERT_TRUE(stream.Load(input, "ignored.vub"));
    expectScene(stream);
    EXPECT_TRUE(stream.getFilenameLoading().empty());
}

TEST_F(UniversalStreamTest, ChainAppliesEntryZeroInnermostAndUndoesItInTheSameOrder)
{
    const std::vector<char> plain = save({});
    const std::vector<char> coded = save({kAddType, kXorType});

    ASSERT_EQ(coded.size(), plain.size() + 8);
    EXPECT_EQ(readAt<uint64_t>(coded, 8), plain.size() - 17);
    EXPECT_EQ(uint8_t(coded[16]), 2);
    EXPECT_EQ(readAt<int32_t>(coded, 17), kAddType);
    EXPECT_EQ(readAt<int32_t>(coded, 21), kXorType);
    // Two layer types lengthen the header by 8, hence i + 8. The first inner byte, 'V' (0x56),
    // becomes 0x8B after the addition and 0x2C after the XOR; with the layers swapped it would be
    // 0x26.
    for (size_t i = 17; i < plain.size(); ++i) {
        const uint8_t expected = uint8_t(uint8_t(plain[i] + 0x35) ^ 0xA7);
        ASSERT_EQ(uint8_t(coded[i + 8]), expected) << "inner byte " << i - 17;
    }
    EXPECT_EQ(addWriter.endCount(), 1);
    EXPECT_EQ(xorWriter.endCount(), 1);

    oxTestMemoryDevice input(coded);
    ASSERT_TRUE(stream.Load(input, ""));
    expectScene(stream);
    EXPECT_EQ(addReader.endCount(), 1);
    EXPECT_EQ(xorReader.endCount(), 1);
    EXPECT_EQ(addWriter.endCount(), 1) << "a writing device is never used to read";
}

TEST_F(UniversalStreamTest, ConversionKeepsSharedInnerLayersAndAppliesOnlyTheNewOnes)
{
    const std::vector<char> withA = save({kAddType});
    const std::vector<char> withAB = save({kAddType, kXorType});
    const int addBefore = addWriter.begins + addReader.begins;

    oxTestMemoryDevice source(withA);
    oxTestMemoryDevice destination;
    // With both flags false the given entry is added outside the source's chain: {add} becomes
    // {add, xor}, and the result must equal a direct save with that chain.
    ASSERT_TRUE(stream.convertDelegableChain(source, destination, {kXorType}, false, false));
    EXPECT_EQ(destination.bytes(), withAB);
    EXPECT_EQ(addWriter.begins + addReader.begins, addBefore) << "the shared layer stays encoded as it is";

    // Back again by replacing the chain: only the outer layer is undone.
    oxTestMemoryDevice again(withAB);
    oxTestMemoryDevice back;
    // The first flag makes the given list the whole new chain. As {add} is the inner part of {add,
    // xor}, removing the XOR layer is enough.
    ASSERT_TRUE(stream.convertDelegableChain(again, back, {kAddType}, true, false));
    EXPECT_EQ(back.bytes(), withA);

    // Unique with the same chain leaves the file as it was.
    oxTestMemoryDevice same(withAB);
    oxTestMemoryDevice copy;
    // With the second flag the result is not {add, xor, add, xor}: entries the source already has
    // are not added again.
    ASSERT_TRUE(stream.convertDelegableChain(same, copy, {kAddType, kXorType}, false, true));
    EXPECT_EQ(copy.bytes(), withAB);
}

TEST_F(UniversalStreamTest, ConversionToTheSameChainNeedsNoDevice)
{
    const std::vector<char> withAB = save({kAddType, kXorType});
    // This stream has no device registered. The conversion can succeed just because the data is
    // already in the wanted form, so no layer has to be begun.
    oxUniversalStream bare;
    oxTestMemoryDevice source(withAB);
    oxTestMemoryDevice destination;
    ASSERT_TRUE(bare.convertDelegableChain(source, destination, {kAddType, kXorType}, true, false));
    EXPECT_EQ(destination.bytes(), withAB);
}

TEST_F(UniversalStreamTest, RegistrationAllowsOneReaderAndOneWriterPerType)
{
    // The differing keys play no part: a slot is told apart by type and direction. The read-write
    // device would need both XOR slots, which are taken.
    CodingDevice secondReader{CodingDevice::Add, 1, oxIoDeviceDelegable::DelegableRead};
    CodingDevice both{CodingDevice::Xor, 1, oxIoDeviceDelegable::DelegableReadWrite};
    EXPECT_FALSE(stream.registerIoDeviceDelegable(&secondReader));
    EXPECT_FALSE(stream.registerIoDeviceDelegable(&both));
    EXPECT_FALSE(stream.registerIoDeviceDelegable(&addReader)) << "already registered";
    EXPECT_TRUE(stream.unregisterIoDeviceDelegable(&addReader));
    EXPECT_FALSE(stream.unregisterIoDeviceDelegable(&addReader));
    EXPECT_TRUE(stream.registerIoDeviceDelegable(&secondReader));
}

TEST_F(UniversalStreamTest, SavesThatCannotBeReadBackAreRefusedBeforeTheFirstByte)
{
    ox::test::oxTestLogCapture log;
    oxPointer<oxTestNode> root = makeScene();
    stream.InsertTopLevel(root.get());

    // The header holds the layer count in one byte, so 255 is the longest chain it can state; 256
    // would come out as 0.
    stream.setSaveDelegableChain(oxUniversalStream::Chain(256, kAddType));
    oxTestMemoryDevice longChain;
    EXPECT_FALSE(stream.Save(longChain, "", false));
    EXPECT_TRUE(longChain.bytes().empty());

    // The scene is inserted again before each attempt because a failed save leaves the stream's
    // object list empty.
    stream.InsertTopLevel(root.get());
    stream.setSaveDelegableChain({});
    oxTestMemoryDevice headerless;
    EXPECT_FALSE(stream.Save(headerless, "", true));
    EXPECT_TRUE(headerless.bytes().empty());

    stream.InsertTopLevel(root.get());
    stream.setSaveDelegableChain({0x7F99});
    oxTestMemoryDevice missing;
    EXPECT_FALSE(stream.Save(missing, "", false));
    EXPECT_EQ(log.count("Missing oxIoDeviceDelegable of type 32665 with flags 2"), 1);

    stream.InsertTopLevel(root.get());
    // One writer serves a type, and it cannot be its own delegate. The expected count of 1 covers
    // the whole test, so the chain of 256 equal entries above must have been refused for its
    // length, before its devices were looked at.
    stream.setSaveDelegableChain({kAddType, kAddType});
    oxTestMemoryDevice twice;
    EXPECT_FALSE(stream.Save(twice, "", false));
    EXPECT_EQ(log.count("could not be used twice"), 1);
}

TEST_F(UniversalStreamTest, RefusedDelegationHandsBackTheLayersAlreadyBegun)
{
    ox::test::oxTestLogCapture log;
    xorWriter.refuseBegin = false;
    addWriter.refuseBegin = true;
    oxPointer<oxTestNode> root = makeScene();
    stream.InsertTopLevel(root.get());
    // Layers are begun from the target inwards: XOR, the outer entry, begins first, then the
    // addition refuses. XOR has to be ended again, while the refusing device must not be.
    stream.setSaveDelegableChain({kAddType, kXorType});
    oxTestMemoryDevice target;
    EXPECT_FALSE(stream.Save(target, "", false));
    EXPECT_EQ(log.count("fail to beginDelegation of " + std::to_string(kAddType)), 1);
    EXPECT_EQ(xorWriter.begins, 1);
    EXPECT_EQ(xorWriter.endCount(), 1);
    EXPECT_EQ(addWriter.endCount(), 0);
    EXPECT_EQ(stream.GetObjectCount(), 0);
}

TEST_F(UniversalStreamTest, MissingReaderIsLoggedAndTheLoadFails)
{
    ox::test::oxTestLogCapture log;
    const std::vector<char> coded = save({kAddType});
    // The save comes first and uses the writer, which stays registered. A writer is no substitute
    // for the reader of the same type, shown as flag 1 in the message.
    ASSERT_TRUE(stream.unregisterIoDeviceDelegable(&addReader));
    oxTestMemoryDevice input(coded);
    EXPECT_FALSE(stream.Load(input, ""));
    EXPECT_EQ(log.count("Missing oxIoDeviceDelegable of type " + std::to_string(kAddType) + " with flags 1"), 1);
    EXPECT_EQ(stream.GetObjectCount(), 0);
}

TEST_F(UniversalStreamTest, DamagedFilesFailCleanly)
{
    const std::vector<char> good = save({kAddType});
    ASSERT_GT(good.size(), 40u);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<char> bytes;
    };
    // Each row overwrites bytes of an intact file. With one layer the coded stream starts at 17 +
    // 4 = 21, and the digit 6 of "VEB 6.30" lies at 25; its replacement has to be coded too, as
    // '7' + 0x35. The top size byte 0x80 states 2^63 bytes, and 200 layer types would need 800
    // bytes. In braces, {2} is one byte of value 2, not two bytes.
    const std::vector<Case> cases = {
        {"magic", 0, {'V', 'U', 'C'}},
        {"header version", 4, {2}},
        {"inner size larger", 8, {char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0, 0, 0, 0}},
        {"inner size huge", 8, {0, 0, 0, 0, 0, 0, 0, char(0x80)}},
        {"inner size zero", 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"inner size cuts the header text", 8, {5, 0, 0, 0, 0, 0, 0, 0}},
        {"chain longer than the file", 16, {char(200)}},
        {"inner version", 17 + 4 + 4, {char('7' + 0x35)}},
    };
    for (const Case& row : cases) {
        std::vector<char> bytes = good;
        std::copy(row.bytes.begin(), row.bytes.end(), bytes.begin() + std::ptrdiff_t(row.offset));
        oxTestMemoryDevice input(bytes);
        EXPECT_FALSE(stream.Load(input, "")) << "case " << row.name;
        EXPECT_TRUE(stream.hasStreamError()) << "case " << row.name;
        EXPECT_EQ(stream.GetObjectCount(), 0) << "case " << row.name;
    }
    const int ends = addReader.endCount();
    int begun = 0;
    // Loads each proper prefix, the empty file included. A cut within the first 21 bytes can end
    // before the layer begins, so begins are summed instead of assuming one per length.
    for (size_t length = 0; length < good.size(); ++length) {
        const int before = addReader.begins;
        oxTestMemoryDevice input(good.data(), length);
        EXPECT_FALSE(stream.Load(input, "")) << "cut at " << length;
        begun += addReader.begins - before;
    }
    EXPECT_EQ(addReader.endCount() - ends, begun) << "every delegation begun is ended";
}

TEST_F(UniversalStreamTest, EmptyChainHeaderSizeMustMatchTheData)
{
    std::vector<char> bytes = save({});
    // The size in the header stays as saved, so 'x' lies one byte past the inner stream. Loading
    // must stop at the stated size, not at the end of the data.
    bytes.push_back('x');
    oxTestMemoryDevice trailing(bytes);
    ASSERT_TRUE(stream.Load(trailing, "")) << "bytes behind the inner stream are not read";
    expectScene(stream);
}

TEST_F(UniversalStreamTest, FlippedBytesNeverLeaveADelegationOpen)
{
    const std::vector<char> good = save({kAddType, kXorType});
    ASSERT_GT(good.size(), 40u);
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::vector<char> bytes = good;
        // One to three flips per round. The low three bits of seed pick the bit and the higher
        // ones the byte; two flips may hit the same bit and cancel.
        for (int flips = 0; flips < 1 + round % 3; ++flips) {
            seed = seed * 1664525u + 1013904223u;
            bytes[(seed >> 8) % bytes.size()] ^= char(1u << (seed % 8));
        }
        const int begunBefore = addReader.begins + xorReader.begins;
        const int endedBefore = addReader.endCount() + xorReader.endCount();
        oxTestMemoryDevice input(bytes);
        // Either outcome is accepted, because a flip may land in plain data such as a node's
        // weight. A failed load must leave no objects, and begins and ends must match in both
        // cases.
        if (!stream.Load(input, "")) {
            EXPECT_EQ(stream.GetObjectCount(), 0) << "round " << round;
        }
        EXPECT_EQ(addReader.begins + xorReader.begins - begunBefore,
                  addReader.endCount() + xorReader.endCount() - endedBefore)
            << "round " << round;
        stream.RemoveAllToLevel();
    }
}

TEST_F(UniversalStreamTest, DataEndingBeforeItsStatedSizeFailsTheRecordReads)
{
    // Behind layers the stated inner size cannot be checked against the file:
    // the reads themselves must report that the data ended, or a loader that
    // tests HasReadFailed keeps going on a count that damage made huge.
    const std::vector<char> good = save({kAddType, kXorType});
    struct Case {
        const char* name;
        size_t cut;
        uint64_t statedSize;
    };
    const Case cases[] = {
        {"the last bytes missing", 6, readAt<uint64_t>(good, 8)},
        {"a stated size of a terabyte", 6, uint64_t(1) << 40},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes(good.begin(), good.end() - std::ptrdiff_t(c.cut));
        std::memcpy(bytes.data() + 8, &c.statedSize, sizeof(c.statedSize));
        oxTestMemoryDevice input(bytes);
        EXPECT_FALSE(stream.Load(input, "")) << "case " << c.name;
        EXPECT_TRUE(stream.HasReadFailed()) << "case " << c.name;
        EXPECT_EQ(stream.GetObjectCount(), 0) << "case " << c.name;
    }
}

TEST_F(UniversalStreamTest, CountsBehindLayersAreConfirmedByTheDataBeforeAllocation)
{
    // Behind layers a count is held against the stated inner size, which
    // damage reaches too: 2^31 matrices of 72 bytes pass against a terabyte,
    // and their array must not be allocated before its bytes are there.
    struct Case {
        const char* name;
        int32_t count;
        int32_t stored;
        bool statedTruly;
        bool loads;
    };
    // In the second row 0x7fffffff matrices of 72 bytes make about 1.5 x 10^11 bytes, less than
    // 2^40 (about 1.1 x 10^12), so the stated size does not rule them out. In the third, three
    // matrices need 216 bytes and 144 are stored.
    const Case cases[] = {
        {"count the data holds", 2, 2, true, true},
        {"count only a terabyte's stated size allows", 0x7fffffff, 2, false, false},
        {"count past the data of a true size", 3, 2, true, false},
    };
    for (const Case& c : cases) {
        test::oxTestRecordWriter inner(test::kV630);
        inner.header("VEB 6.30");
        inner.topLevel();
        inner.record("oxCore.oxMatrix3dArray", 0x10, [&](test::oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(c.count);
            // Nine doubles per matrix: the first holds 0 to 8 and the second 9 to 17, so the last
            // element of the second, [2][2], is 17.
            for (int i = 0; i < 9 * c.stored; ++i)
                r.f64(double(i));
        });
        std::vector<char> bytes{'V', 'U', 'B', '\0'};
        const auto append = [&](const void* data, size_t size) {
            bytes.insert(bytes.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
        };
        const uint32_t version = oxUniversalStream::kHeaderVersion;
        const uint64_t stated = c.statedTruly ? inner.bytes().size() : uint64_t(1) << 40;
        const uint8_t layers = 1;
        const int32_t type = kAddType;
        append(&version, 4);
        append(&stated, 8);
        append(&layers, 1);
        append(&type, 4);
        // The header above stays clear and just the inner stream is coded, with the key that
        // addReader was built with.
        for (char b : inner.bytes())
            bytes.push_back(char(CodingDevice::encode(CodingDevice::Add, 0x35, uint8_t(b))));
        oxTestMemoryDevice input(bytes);
        ASSERT_EQ(stream.Load(input, ""), c.loads) << "case " << c.name;
        if (!c.loads) {
            EXPECT_TRUE(stream.HasReadFailed()) << "case " << c.name;
            continue;
        }
        ASSERT_EQ(stream.GetObjectCount(), 1) << "case " << c.name;
        const auto* array = dynamic_cast<const oxMatrix3dArray*>(stream.GetObjectAt(0));
        ASSERT_NE(array, nullptr) << "case " << c.name;
        ASSERT_EQ(array->GetQuantity(), 2) << "case " << c.name;
        EXPECT_EQ(array->GetData()[1][2][2], 17.0) << "case " << c.name;
    }
}
