/*
 * Scenes are saved as sections of a larger device and loaded back, to show that a stream keeps to
 * the bytes given to it. The tests place several sections behind one another in one buffer, then
 * load with the exact size, with 0 for all the rest, or with a budget that is too small. After a
 * load they look at the objects and also at where the device stands, since the next section is
 * read from there.
 */
#include "kernel/document/oxQStream.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <string>

namespace kyd {
namespace {

class QStreamSections : public test::KernelLibraryTest {
protected:
    // A named group with count named children, saved as one section.
    static qint64 saveScene(QBuffer& buffer, const std::string& name, int count)
    {
        ox::oxPointer<ox::oxNode> root(new ox::oxNode);
        root->SetName(name);
        for (int i = 0; i < count; ++i) {
            auto* child = new ox::oxNode;
            child->SetName(name + std::to_string(i));
            root->attachChild(child);
        }
        oxQStream stream;
        stream.SetVersion(ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest));
        stream.InsertTopLevel(root.get());
        // The buffer may already hold other data, so the section's size is the distance the
        // position moved and not the position itself.
        const qint64 start = buffer.pos();
        EXPECT_TRUE(stream.Save(buffer));
        return buffer.pos() - start;
    }

    // Joins name and child count into one string, such as "first/3", so that one comparison checks
    // both. Any other number of objects gives a text like "<2 objects>", which shows in the
    // failure message what was loaded instead.
    static std::string loadedName(const oxQStream& stream)
    {
        if (stream.GetObjectCount() != 1)
            return "<" + std::to_string(stream.GetObjectCount()) + " objects>";
        auto* node = ox::oxStaticCast<ox::oxNode>(stream.GetObjectAt(0));
        return node ? node->GetName() + "/" + std::to_string(node->getNbChildren()) : "<not a node>";
    }
};

TEST_F(QStreamSections, SectionAtAnOffsetLoadsBackWithItsSize)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The filler moves the section away from byte 0, where offsets counted from the device's start
    // and from the section's start would be the same.
    buffer.write(QByteArray(100, 'x'));
    const qint64 size = saveScene(buffer, "first", 3);
    const qint64 secondAt = buffer.pos();
    const qint64 secondSize = saveScene(buffer, "second", 1);

    oxQStream stream;
    buffer.seek(100);
    ASSERT_TRUE(stream.Load(buffer, size, nullptr));
    EXPECT_EQ(loadedName(stream), "first/3");
    // The stream counts from the start of its section: it reports size, while the device stands at
    // 100 + size.
    EXPECT_EQ(stream.getCurrentStreamOffset(), uint64_t(size));
    EXPECT_FALSE(stream.hasRemainingData());
    EXPECT_EQ(buffer.pos(), secondAt);

    // Size 0: everything the device has left.
    ASSERT_TRUE(stream.Load(buffer, 0, nullptr));
    EXPECT_EQ(loadedName(stream), "second/1");
    EXPECT_EQ(stream.getStreamSize(), uint64_t(secondSize));
}

TEST_F(QStreamSections, ReadsNeverPassTheSectionBudget)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    const qint64 size = saveScene(buffer, "first", 3);
    saveScene(buffer, "second", 1);

    // A budget that ends inside the first section's records: the load must
    // stop there and not read the second section as the rest of the first.
    for (qint64 budget : {size - 1, size / 2, qint64(12)}) {
        oxQStream stream;
        buffer.seek(0);
        EXPECT_FALSE(stream.Load(buffer, budget, nullptr)) << "budget " << budget;
        // The section starts at byte 0 here, so the device position can be compared with the
        // budget directly.
        EXPECT_LE(buffer.pos(), budget) << "budget " << budget;
        EXPECT_LE(stream.getCurrentStreamOffset(), uint64_t(budget)) << "budget " << budget;
    }
}

// The stream reads and writes through a block of 1 MiB; a section of several
// blocks puts values across each boundary, names of odd lengths at every byte.
TEST_F(QStreamSections, SectionsOfSeveralBlocksLoadBackWholeAndWithinTheirBudget)
{
    constexpr int kChildren = 30000;
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    root->SetName("root");
    for (int i = 0; i < kChildren; ++i) {
        auto* child = new ox::oxNode;
        // The tail grows from 0 to 36 letters and starts over, so name lengths keep changing:
        // child 5 has 6 + 1 + 5 = 12 characters. This moves the values to ever different places
        // relative to the block boundaries.
        child->SetName("child-" + std::to_string(i) + std::string(size_t(i % 37), 'x'));
        root->attachChild(child);
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    oxQStream writer;
    writer.SetVersion(ox::oxStreamVersion::fromPacked(ox::oxStreamVersionNewest));
    writer.InsertTopLevel(root.get());
    ASSERT_TRUE(writer.Save(buffer));
    const qint64 size = buffer.pos();
    // Makes sure that the data really crosses the boundaries at 1 and 2 MiB; with fewer or shorter
    // names the test would pass without testing them.
    ASSERT_GT(size, qint64(2) << 20);
    // A valid section right behind gives a load that reads too far something to find.
    saveScene(buffer, "next", 1);

    oxQStream stream;
    buffer.seek(0);
    ASSERT_TRUE(stream.Load(buffer, size, nullptr));
    auto* node = stream.GetObjectCount() == 1 ? ox::oxStaticCast<ox::oxNode>(stream.GetObjectAt(0)) : nullptr;
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getNbChildren(), kChildren);
    for (int i = 0; i < kChildren; ++i)
        ASSERT_EQ(node->getChild(i)->GetName(), "child-" + std::to_string(i) + std::string(size_t(i % 37), 'x'))
            << "child " << i;
    // Although reading goes by blocks, the device must end exactly behind the section, where
    // "next" begins.
    EXPECT_EQ(buffer.pos(), size);

    // The middle budget, 1048579 bytes, ends three bytes into the second block; the others end one
    // byte short and halfway.
    for (qint64 budget : {size - 1, (qint64(1) << 20) + 3, size / 2}) {
        oxQStream cut;
        buffer.seek(0);
        EXPECT_FALSE(cut.Load(buffer, budget, nullptr)) << "budget " << budget;
        EXPECT_LE(buffer.pos(), budget) << "budget " << budget;
    }
}

TEST_F(QStreamSections, HeadersOfOtherLengthsFail)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        bool loads;
    };
    // The given lengths include the literal's closing zero: "VEB 6.30" has 8 characters and counts
    // as 9 bytes. The row without a length leaves that zero out and must fail for it.
    const Row rows[] = {
        {"short form", QByteArray("VEB 6.30", 9), true},
        {"long form", QByteArray("VEB 5.50                   ", 28), true},
        {"eight bytes", QByteArray("VEB 6.3", 8), false},
        {"ten bytes", QByteArray("VEB 6.300", 10), false},
        {"twenty-seven bytes", QByteArray("VEB 5.50                  ", 27), false},
        {"no terminator", QByteArray("VEB 6.30"), false},
        {"nothing", QByteArray(), false},
    };
    for (const Row& row : rows) {
        QBuffer buffer;
        buffer.setData(row.bytes);
        buffer.open(QIODevice::ReadOnly);
        oxQStream stream;
        EXPECT_EQ(stream.Load(buffer, 0, nullptr), row.loads) << "case " << row.name;
        // The two headers that load have nothing behind them, so no case yields an object; the
        // result of Load alone tells them apart.
        EXPECT_EQ(stream.GetObjectCount(), 0) << "case " << row.name;
    }
}

} // namespace
} // namespace kyd
