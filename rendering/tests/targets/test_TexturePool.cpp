/*
 * Exercises the texture pool on a live GL context: textures are requested by description,
 * released, named, pinned as static and dropped, and each step is checked by comparing GL ids. An
 * id seen again means a texture was reused, a new id means the pool had to create one, and
 * glIsTexture tells a deleted texture from one that is merely free. Where a memory observer is
 * passed in, its count must follow the pool's own. Steps within a test build on each other, since
 * a request marks a texture as in use and so changes what the next request can get.
 */
#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/targets/TextureManager.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

// Size, contextSized and mode are the only things that vary here, so two descriptions from this
// helper match exactly when those arguments do.
ox::TextureDescriptor colourTarget(int32_t width, int32_t height, bool contextSized = false,
                                   ox::TextureMode mode = ox::TM_DYNAMIC)
{
    return ox::TextureDescriptor(mode, width, height, contextSized, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                 GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
}

} // namespace

TEST(TextureDescriptorOrder, AllFieldsCompareInOrder)
{
    const ox::TextureDescriptor base = colourTarget(8, 8);
    ox::TextureDescriptor wider = base;
    wider.width = 9;
    ox::TextureDescriptor sized = base;
    sized.contextSized = true;
    ox::TextureDescriptor staticOne = base;
    staticOne.mode = ox::TM_STATIC;
    EXPECT_TRUE(base < wider);
    // Only the flag differs. If the order ignored it, neither descriptor would be less than the
    // other and they would count as the same key.
    EXPECT_TRUE(base < sized);
    // The width alone would put 9 after 8, but TM_DYNAMIC sorts before TM_STATIC and the mode
    // decides first.
    EXPECT_TRUE(wider < staticOne) << "the mode comes first";
    // An ordering used for sorted containers must be irreflexive.
    EXPECT_FALSE(base < base);
    EXPECT_EQ(base, colourTarget(8, 8));
    EXPECT_NE(base, sized);
    EXPECT_FALSE(ox::TextureReference().isValid());
}

using GLTexturePool = ox::test::oxTestGL;

// Releasing makes a texture available again without deleting it, and only a request with an equal
// description may pick it up.
TEST_F(GLTexturePool, FreeTexturesOfTheDescriptionAreReused)
{
    ox::TextureManager pool;
    ox::TextureReference first = pool.requestTexture(colourTarget(8, 8));
    ox::TextureReference second = pool.requestTexture(colourTarget(8, 8));
    ASSERT_TRUE(first.isValid());
    // Both are in use at once, so equal descriptions must not lead to a shared texture.
    EXPECT_NE(first.getTextureId(), second.getTextureId());
    EXPECT_TRUE(glIsTexture(first.getTextureId()));
    pool.releaseTexture(first);
    ox::TextureReference third = pool.requestTexture(colourTarget(8, 8));
    EXPECT_EQ(third.getTextureId(), first.getTextureId());
    // Three requests, two textures: the third request was served by the released one.
    EXPECT_EQ(pool.getTextureQuantity(), 2u);
    EXPECT_NE(pool.requestTexture(colourTarget(4, 8)).getTextureId(), first.getTextureId());

    // A hint is taken back while it fits and is free (or static).
    pool.releaseTexture(second);
    EXPECT_EQ(pool.requestTextureHint(second, colourTarget(8, 8)).getTextureId(), second.getTextureId());
    // The line above took the texture back into use, so the same hint now fails and another
    // texture is handed out. Swapping the two checks would break both.
    EXPECT_NE(pool.requestTextureHint(second, colourTarget(8, 8)).getTextureId(), second.getTextureId())
        << "a dynamic hint in use is not shared";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A name belongs to one texture at a time, and the lookups under it succeed only while the
// description matches too.
TEST_F(GLTexturePool, NamesMoveBetweenTexturesAndReleasesLogWhatTheyRefuse)
{
    ox::test::oxTestLogCapture log;
    ox::TextureManager pool;
    ox::TextureReference a = pool.requestTexture(colourTarget(8, 8));
    ox::TextureReference b = pool.requestTexture(colourTarget(8, 8));
    pool.lockTextureWithName(a, "depth");
    // Locking the second texture takes the name from the first, which loses both its name and its
    // in-use mark.
    pool.lockTextureWithName(b, "depth");
    EXPECT_FALSE(a->inUse) << "the former holder goes back to the pool";
    EXPECT_EQ(a->name, "");
    EXPECT_EQ(pool.requestNamedTexture("depth", colourTarget(8, 8)).getTextureId(), b.getTextureId());
    EXPECT_EQ(pool.tryRequestNamedTexture("depth", colourTarget(8, 8)).getTextureId(), b.getTextureId());
    EXPECT_TRUE(log.records().empty());

    // The name is held by an 8 by 8 texture, so asking for 16 by 16 logs the mismatch and still
    // returns a usable texture of the requested size.
    ox::TextureReference fresh = pool.requestNamedTexture("depth", colourTarget(16, 16));
    EXPECT_EQ(fresh->descriptor.width, 16);
    EXPECT_EQ(log.count("Texture named \"depth\" was not matching the expected description"), 1);
    // The replacement above did not take over the name; otherwise this lookup would find it. The
    // try variant reports the mismatch by an invalid reference.
    EXPECT_FALSE(pool.tryRequestNamedTexture("depth", colourTarget(16, 16)).isValid());
    pool.requestNamedTexture("nothing", colourTarget(8, 8));
    EXPECT_EQ(log.count("No registered texture named nothing"), 1);

    // Static textures refuse an explicit release and stay in use until they are made dynamic
    // again.
    pool.makeStatic(b);
    pool.releaseTexture(b);
    EXPECT_EQ(log.count("Attempt to release static texture"), 1);
    EXPECT_TRUE(b->inUse);
    pool.makeDynamic(b);
    pool.releaseAllDynamicTextures();
    EXPECT_FALSE(b->inUse);
    EXPECT_FALSE(pool.tryRequestNamedTexture("depth", colourTarget(8, 8)).isValid()) << "released names are gone";
    for (const auto& record : log.records())
        EXPECT_EQ(record.type, ox::oxLogType::CRITICAL) << record.text;
}

// Dropping deletes the GL texture and invalidates its references, unlike releasing, which keeps it
// for reuse.
TEST_F(GLTexturePool, DroppedTexturesAreInvalidEverywhereAndDeleted)
{
    ox::oxGLMemoryObserver observer;
    ox::TextureManager pool(&observer);
    ox::TextureReference level0 = pool.requestTexture(colourTarget(8, 8, true));
    ox::TextureReference fixed = pool.requestTexture(colourTarget(8, 8, false));
    pool.pushContext();
    // Described exactly like level0; only the context level at the time of the request differs,
    // and that decides which one the resize drops.
    ox::TextureReference level1 = pool.requestTexture(colourTarget(8, 8, true));
    const ox::TextureReference copy = level1;
    // Ids are saved before the drop, because afterwards the reference no longer leads to the
    // texture.
    const uint32_t level1Id = level1.getTextureId();
    pool.clearTexturesOnContextResize();
    EXPECT_TRUE(level0.isValid());
    EXPECT_TRUE(fixed.isValid());
    EXPECT_FALSE(level1.isValid());
    // The copy was made before the drop, so validity has to be shared between copies rather than
    // stored in each.
    EXPECT_FALSE(copy.isValid());
    EXPECT_FALSE(glIsTexture(level1Id));
    EXPECT_EQ(observer.getTextureQuantity(), 2u);
    pool.popContext();
    pool.popContext(); // stays at 0

    const uint32_t level0Id = level0.getTextureId();
    const uint32_t fixedId = fixed.getTextureId();
    // A configuration change spares neither the context-sized nor the fixed-size texture.
    pool.clearTexturesOnConfChange();
    EXPECT_FALSE(level0.isValid());
    EXPECT_FALSE(fixed.isValid());
    EXPECT_FALSE(glIsTexture(level0Id));
    EXPECT_FALSE(glIsTexture(fixedId));
    EXPECT_EQ(pool.getTextureQuantity(), 0u);
    EXPECT_EQ(observer.getTextureQuantity(), 0u);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Dropping by name deletes even a static texture in use, and leaves the textures under other names
// alone.
TEST_F(GLTexturePool, ANamedTextureDroppedByItsNameGoesWithTheName)
{
    ox::oxGLMemoryObserver observer;
    ox::TextureManager pool(&observer);
    ox::TextureReference named = pool.requestTexture(colourTarget(8, 8, true, ox::TM_STATIC));
    pool.lockTextureWithName(named, "GBUFFER_NORMAL");
    ox::TextureReference other = pool.requestTexture(colourTarget(8, 8, true, ox::TM_STATIC));
    pool.lockTextureWithName(other, "COLOR_RGB");
    const uint32_t namedId = named.getTextureId();

    EXPECT_FALSE(pool.dropNamedTexture("SPECULAR_RGB")) << "no texture has that name";
    EXPECT_TRUE(pool.dropNamedTexture("GBUFFER_NORMAL")) << "in use, as every named texture is";
    EXPECT_FALSE(named.isValid());
    EXPECT_FALSE(glIsTexture(namedId));
    EXPECT_EQ(observer.getTextureQuantity(), 1u);
    EXPECT_FALSE(pool.tryRequestNamedTexture("GBUFFER_NORMAL", colourTarget(8, 8, true, ox::TM_STATIC)).isValid())
        << "the name went with it";
    // The first drop removed the name as well, so a repeated drop finds nothing and returns false.
    EXPECT_FALSE(pool.dropNamedTexture("GBUFFER_NORMAL"));
    EXPECT_EQ(pool.tryRequestNamedTexture("COLOR_RGB", colourTarget(8, 8, true, ox::TM_STATIC)).getTextureId(),
              other.getTextureId());

    // The name is free for the next frame's texture.
    ox::TextureReference again = pool.requestTexture(colourTarget(8, 8, true, ox::TM_STATIC));
    pool.lockTextureWithName(again, "GBUFFER_NORMAL");
    EXPECT_EQ(pool.tryRequestNamedTexture("GBUFFER_NORMAL", colourTarget(8, 8, true, ox::TM_STATIC)).getTextureId(),
              again.getTextureId());
    EXPECT_EQ(pool.getTextureQuantity(), 2u);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A maximum level of 2 means three images, levels 0 to 2, each half the size of the one before.
TEST_F(GLTexturePool, MipLevelsHalveDownToTheMaximumLevel)
{
    ox::oxGLMemoryObserver observer;
    ox::TextureManager pool(&observer);
    ox::TextureDescriptor mipmapped(ox::TM_DYNAMIC, 256, 64, false, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                    GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, 2);
    ox::TextureReference texture = pool.requestTexture(mipmapped);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    const int expected[3][2] = {{256, 64}, {128, 32}, {64, 16}};
    for (int level = 0; level < 3; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, expected[level][0]) << "level " << level;
        EXPECT_EQ(height, expected[level][1]) << "level " << level;
    }
    GLint maxLevel = 0, wrap = 0;
    // GL's own defaults are 1000 for the maximum level and GL_REPEAT for wrapping, so both values
    // show that the pool set them. With the default maximum, a chain ending at 64 by 16 would be
    // incomplete under a mipmap filter.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(maxLevel, 2);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    uint32_t target = 0, internal = 0, format = 0, type = 0;
    observer.getTextureDescription(texture.getTextureId(), target, internal, format, type);
    EXPECT_EQ(internal, uint32_t(GL_RGBA8));

    ox::TextureDescriptor noImage = mipmapped;
    // With kNoImage the pool creates the texture but allocates no storage, so level 0 reports a
    // width of 0.
    noImage.maxLevel = ox::TextureDescriptor::kNoImage;
    ox::TextureReference bare = pool.requestTexture(noImage);
    glBindTexture(GL_TEXTURE_2D, bare.getTextureId());
    // Starts at -1 so that a query which writes nothing cannot pass for a width of 0.
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
