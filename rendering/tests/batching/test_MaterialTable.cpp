/*
 * Checks the path from element counts and material values to the bytes that an OpenGL texture
 * receives. The first tests run without OpenGL, on CPU-only buffers or on a table that has no
 * material manager, and read the memory directly. The fixture tests write records or indices, run
 * the update that uploads them and read the texture back with glGetTexImage. Writes raise a change
 * flag and the update lowers it, so the order is write, update, read back.
 */
#include "rendering/batching/oxGPUMaterialManager.h"
#include "rendering/batching/oxGPUTextureBuffer.h"
#include "rendering/batching/oxMaterialStateTable.h"
#include "rendering/testsupport/oxTestGLRenderer.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestEngine.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Buffer = ox::oxGPUTextureBuffer;

// Exact for the values the tests use (normal numbers with at most ten
// mantissa bits).
uint16_t toHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Zero has no implicit leading bit, so rebiasing its exponent would give a wrong nonzero
    // value; the shift keeps just the sign.
    if ((bits & 0x7FFFFFFFu) == 0)
        return uint16_t(bits >> 16);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    // Moves the exponent from the float bias 127 to the half bias 15. For 30.0f, which is 1.875 *
    // 2^4, this gives 19, and with mantissa bits 0x380 the result is 0x4F80. Results outside 1 to
    // 30 would not encode a normal half.
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    return uint16_t(sign | uint32_t(exponent) << 10 | ((bits >> 13) & 0x3FFu));
}

} // namespace

TEST(GPUTextureBuffer, SizingAndByteCounts)
{
    struct Row {
        const char* name;
        Buffer::ChannelCount channels;
        Buffer::GPUType type;
        uint32_t count;
        uint32_t width;
        uint32_t height;
        uint64_t bytes;
    };
    // Byte counts cover the whole width by height rectangle, not just the requested elements. 100
    // RGBA floats take 7 rows of 16, so 112 texels * 16 bytes = 1792; 17,000,000 / 4096 is about
    // 4150.4, hence 4151 rows.
    const Row rows[] = {
        {"65536 RG bytes", Buffer::CC_TWO, Buffer::GT_UNORM8, 65536, 256, 256, 256 * 256 * 2},
        {"1 element", Buffer::CC_TWO, Buffer::GT_UNORM8, 1, 16, 1, 32},
        {"17,000,000 elements", Buffer::CC_ONE, Buffer::GT_UNORM8, 17000000, 4096, 4151, 4096ull * 4151},
        {"100 RGBA floats", Buffer::CC_FOUR, Buffer::GT_FLOAT, 100, 16, 7, 1792},
        {"3 RGB bytes round up to 4", Buffer::CC_THREE, Buffer::GT_UNORM8, 3, 16, 1, 48},
    };
    for (const Row& row : rows) {
        Buffer buffer(row.channels, row.type, Buffer::BA_FOUR, Buffer::GB_CPU_ONLY);
        buffer.resizeBuffer(row.count);
        EXPECT_EQ(buffer.getGPUTexWidth(), row.width) << "case " << row.name;
        EXPECT_EQ(buffer.getGPUTexHeight(), row.height) << "case " << row.name;
        EXPECT_EQ(buffer.getRealCPUBufferSizeByte(), row.bytes) << "case " << row.name;
        // The count stays as requested and is not rounded up to the texture's capacity.
        EXPECT_EQ(buffer.getElementCount(), row.count) << "case " << row.name;
        EXPECT_EQ(buffer.getGPUTexId(), 0u) << "no texture for a CPU-only buffer";
    }
    Buffer empty(Buffer::CC_ONE, Buffer::GT_FLOAT, Buffer::BA_FOUR, Buffer::GB_CPU_ONLY);
    // Zero elements give width 0, not the 16 that a single element gets.
    empty.resizeBuffer(0);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.getGPUTexWidth(), 0u);
}

TEST(GPUTextureBuffer, ResizingZeroFillsWhatTheLastUseLeft)
{
    Buffer buffer(Buffer::CC_FOUR, Buffer::GT_FLOAT, Buffer::BA_FOUR, Buffer::GB_CPU_ONLY);
    // From the second round on the size is unchanged and the memory is full of 0xFF, so a resize
    // that skipped clearing for an equal size would fail here.
    for (int round = 0; round < 3; ++round) {
        buffer.resizeBuffer(1000);
        // Comparing integer words checks the bits themselves; as floats, -0.0 would also equal
        // zero. The loop runs over the real byte size, so padding behind the 1000th element must
        // be zero too.
        const auto* words = reinterpret_cast<const uint32_t*>(buffer.getData());
        for (uint64_t i = 0; i < buffer.getRealCPUBufferSizeByte() / 4; ++i)
            ASSERT_EQ(words[i], 0u) << "round " << round << " word " << i;
        std::memset(buffer.editData(), 0xFF, std::size_t(buffer.getRealCPUBufferSizeByte()));
    }
}

TEST(GPUTextureBuffer, ShortByteCounts)
{
    // Units step by 1024 and a fraction shows one decimal: 1126 / 1024 is about 1.0996 and prints
    // as 1.1k, while 102400 is exactly 100k. 1023 stays below the first step and gets no suffix.
    const std::pair<uint64_t, const char*> rows[] = {
        {32, "32"},         {1024, "1k"},          {1536, "1.5k"},          {131072, "128k"},
        {1023, "1023"},     {1126, "1.1k"},        {102400, "100k"},        {1048576, "1M"},
        {1u << 30, "1G"},   {(1ull << 40) * 3, "3T"}, {1ull << 50, "1P"},  {0, "0"},
    };
    for (const auto& [bytes, text] : rows)
        EXPECT_EQ(Buffer::ShortByteCount(bytes), text) << bytes;
}

TEST(MaterialStateTable, IndicesWithoutOpenGL)
{
    ox::test::oxTestEngine engine;
    ox::test::oxTestLogCapture log;
    ox::oxMaterialStateTable table(&engine, "table", nullptr);
    EXPECT_EQ(table.getPriority(), 2147483647);
    EXPECT_EQ(table.getMaterialManager(), nullptr);
    uint16_t index = 7;
    // A write before initialize is dropped and does not raise the change flag.
    table.setMaterialIndex(0, 3);
    EXPECT_FALSE(table.getMaterialIndex(0, index)) << "no table before initialize";
    EXPECT_FALSE(table.hasChanged());

    // The argument is the largest id, not a count: 0 still needs one entry, which takes the
    // smallest texture, 16 * 1 texels of 2 bytes.
    table.initialize(0);
    EXPECT_EQ(table.getWidth(), 16u);
    EXPECT_EQ(table.getHeight(), 1u);
    EXPECT_EQ(table.getGPUBuffer().getRealCPUBufferSizeByte(), 32u);
    EXPECT_EQ(log.count("oxMaterialStateTable use 32B of memory"), 1);
    ASSERT_FALSE(log.records().empty());
    EXPECT_EQ(log.records().back().category, "memory");

    table.initialize(299);
    table.setMaterialIndex(7, 0x1234);
    // Ids 0 to 299 exist now, so 300 is the first one outside; it must not stop the valid ids in
    // the same list from being set.
    table.setMaterialIndex({1, 2, 300}, 9);
    ASSERT_TRUE(table.getMaterialIndex(7, index));
    EXPECT_EQ(index, 0x1234);
    const auto* bytes = reinterpret_cast<const unsigned char*>(table.getGPUBuffer().getData());
    // Entry 7 starts at byte 7 * 2 = 14.
    EXPECT_EQ(bytes[14], 0x34) << "low byte in R";
    EXPECT_EQ(bytes[15], 0x12) << "high byte in G";
    ASSERT_TRUE(table.getMaterialIndex(2, index));
    EXPECT_EQ(index, 9);
    EXPECT_FALSE(table.getMaterialIndex(300, index));

    // Lowers the flag even with no texture to upload to, which gives the next check a known start.
    table.updateController(nullptr);
    EXPECT_FALSE(table.hasChanged());
    table.setMaterialIndex(1000, 5);
    EXPECT_TRUE(table.hasChanged()) << "an id above the largest changes nothing but still counts";
    table.setMaterialIndexForAll(4);
    ASSERT_TRUE(table.getMaterialIndex(299, index));
    EXPECT_EQ(index, 4);
    // Clearing zeroes the entries but keeps the size, so id 299 can still be read.
    table.clearMaterialStateTable();
    ASSERT_TRUE(table.getMaterialIndex(299, index));
    EXPECT_EQ(index, 0);
}

using GLMaterialTable = ox::test::oxTestGLRendererFixture;

TEST_F(GLMaterialTable, RecordsReadBackAsTheHalfFloatsWritten)
{
    ox::oxGPUMaterialManager manager;
    const ox::oxGPUTextureBuffer& buffer = manager.getGPUTextureBuffer();
    ASSERT_EQ(buffer.getGPUTexWidth(), 256u);
    ASSERT_EQ(buffer.getGPUTexHeight(), 256u);
    // A record takes two RGBA texels: 256 * 256 / 2 = 32768 records, 128 in a row.
    EXPECT_EQ(manager.getMaxMaterialCount(), 32768u);
    EXPECT_EQ(manager.getMaterialPerRow(), 128u);

    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
    material->setDiffuse(Wm4::ColorRGB(0.5f, 0.25f, 1.0f));
    material->setEmissive(Wm4::ColorRGB(0.0f, 0.0f, 0.0f));
    material->setSpecular(Wm4::ColorRGB(0.5f, 1.0f, 0.25f));
    material->setSpecularLevel(0.5f);
    material->setShininess(30.0f);
    manager.addMaterial(material.get(), 5);
    // The last valid index; its eight values end exactly at the end of the texture.
    manager.addMaterial(material.get(), 32767);
    EXPECT_TRUE(manager.hasChanged());
    manager.update(nullptr);
    EXPECT_FALSE(manager.hasChanged());

    std::vector<uint16_t> texels(std::size_t(256 * 256 * 4));
    glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_HALF_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Diffuse colour, self-illumination, specular colour times specular level, then shininess. The
    // level 0.5 turns the specular (0.5, 1.0, 0.25) into (0.25, 0.5, 0.125).
    const float expected[8] = {0.5f, 0.25f, 1.0f, 0.0f, 0.25f, 0.5f, 0.125f, 30.0f};
    for (const uint32_t index : {5u, 32767u})
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(texels[std::size_t(index) * 8 + std::size_t(i)], toHalf(expected[i]))
                << "material " << index << " value " << i;
    EXPECT_EQ(texels[4 * 8], 0u) << "unset materials read zero";

    // Out of range: ignored, nothing to upload.
    manager.addMaterial(material.get(), 32768);
    // Unlike the index table, the manager does not raise its flag for an index out of range.
    EXPECT_FALSE(manager.hasChanged());
    // Self-illumination is a third of the emissive sum, at most 0.99.
    material->setEmissive(Wm4::ColorRGB(1.0f, 1.0f, 1.0f));
    manager.addMaterial(material.get(), 6);
    // The CPU copy holds full floats and is current without an update. Value 3 of record 6 is at 6
    // * 8 + 3 = 51; the sum 3 / 3 = 1.0 is cut to 0.99.
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(buffer.getData())[6 * 8 + 3], 0.99f);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLMaterialTable, IndexTableUploadsThroughThePixelBuffer)
{
    ox::oxMaterialStateTable table(nullptr, "fill", nullptr);
    // With a current context the table has a manager even though the engine is null.
    ASSERT_NE(table.getMaterialManager(), nullptr);
    table.initialize(299);
    table.setMaterialIndex(257, 0x0102);
    table.updateController(nullptr);
    const ox::oxGPUTextureBuffer& buffer = table.getGPUBuffer();
    std::vector<uint8_t> texels(std::size_t(buffer.getGPUTexWidth() * buffer.getGPUTexHeight() * 2));
    glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
    // Two-byte texels are read as tightly packed rows, so texel n starts at byte 2 * n; the
    // default alignment of 4 is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texels[257 * 2], 2);
    EXPECT_EQ(texels[257 * 2 + 1], 1);
    // The entry before the written one must stay zero, which would show an upload shifted by one
    // texel.
    EXPECT_EQ(texels[256 * 2], 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
