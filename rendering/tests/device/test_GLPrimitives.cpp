/*
 * Draws quads and unit shapes into a 16 x 16 target in a live GL context, then checks the covered
 * pixels and the number of buffer uploads. The drawing tests follow one path: reset the
 * fixed-function state, clear the target, set a colour, draw, read back. Quads are mostly compared
 * with a whole expected image, while cones, spheres, disks and cylinders are sampled at single
 * pixels. The first two tests run without the GL fixture and check only the texture records and a
 * table of format sizes.
 */
#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/device/oxGLPrimitives.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

// The image of a 16 x 16 frame buffer cleared to black with the pixel
// rectangle [x0, x1) x [y0, y1) in the colour.
std::vector<uint8_t> rectangleImage(int x0, int x1, int y0, int y1, uint8_t r, uint8_t g, uint8_t b)
{
    // Pixels outside the rectangle keep alpha 0 as well as black, which matches a target cleared
    // with (0, 0, 0, 0). Row 0 is the bottom row, the order in which GL reads pixels back.
    std::vector<uint8_t> image(16 * 16 * 4, 0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = &image[(std::size_t(y) * 16 + x) * 4];
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return image;
}

// Leaves GL_MODELVIEW as the current matrix mode, so a glScalef or glRotatef straight after it
// changes the modelview matrix. Program 0 has to be bound for glColor to decide the colour of the
// pixels.
void resetFixedFunction()
{
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

} // namespace

TEST(MemoryObserverRecords, DescriptionsAreReplacedAndRemoved)
{
    ox::oxGLMemoryObserver observer;
    observer.onTextureCreated(7, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 64, 32);
    // The same name again replaces the record: the count stays 1 and the float format is the one
    // reported.
    observer.onTextureCreated(7, GL_TEXTURE_2D, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 16);
    EXPECT_EQ(observer.getTextureQuantity(), 1u);
    uint32_t target = 0, internal = 0, format = 0, type = 0;
    observer.getTextureDescription(7, target, internal, format, type);
    EXPECT_EQ(internal, uint32_t(GL_RGBA32F));
    EXPECT_EQ(type, uint32_t(GL_FLOAT));

    uint32_t untouched = 99;
    // Name 8 was never created. The lookup must leave its outputs alone, so 99 survives, and the
    // deletion below must not disturb the record of name 7.
    observer.getTextureDescription(8, untouched, untouched, untouched, untouched);
    EXPECT_EQ(untouched, 99u);
    observer.onTextureDeleted(8);
    observer.onTextureDeleted(7);
    EXPECT_EQ(observer.getTextureQuantity(), 0u);
}

TEST(MemoryObserverRecords, BytesPerPixelOfTheRenderTargetFormats)
{
    // The last two rows fix the answer 0 for formats the lookup does not size. It goes by the
    // exact enum: GL_RGB gives 3 but GL_RGB8 gives 0, and GL_RGBA8 gives 4 but GL_RGBA gives 0.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {GL_RGB, 3},     {GL_DEPTH_COMPONENT24, 3}, {GL_RGBA8, 4},   {GL_RG16F, 4},  {GL_DEPTH24_STENCIL8, 4},
        {GL_RGB16F, 6},  {GL_RG32F, 8},             {GL_RGBA16F, 8}, {GL_RGB32F, 12}, {GL_RGBA32F, 16},
        {GL_RGB8, 0},    {GL_RGBA, 0},
    };
    for (const auto& [format, bytes] : rows)
        EXPECT_EQ(ox::oxGLMemoryObserver::getBytesPerPixel(format), bytes) << "format 0x" << std::hex << format;
}

using GLPrimitives = ox::test::oxTestGL;

TEST_F(GLPrimitives, QuadsCoverTheirPixelRectangles)
{
    ox::test::oxTestFramebuffer target(16, 16);
    ASSERT_TRUE(target.isComplete());
    resetFixedFunction();
    ox::oxGLPrimitives primitives;

    target.clear(0, 0, 0, 0);
    glColor4ub(255, 0, 0, 255);
    // With identity matrices a coordinate c lands on pixel (c + 1) * 8, so -0.5 becomes 4 and 0.5
    // becomes 12. The tolerance of 0 in the comparison allows no stray edge pixel.
    primitives.drawQuad(-1, -0.5f, 0.5f, -0.5f, 0.5f, 0.0f);
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), rectangleImage(4, 12, 4, 12, 255, 0, 0), 16, 16, 0), "");

    // Generic attribute 0 is the vertex position of a compatibility context.
    target.clear(0, 0, 0, 0);
    glColor4ub(0, 255, 0, 255);
    primitives.drawQuad(0, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), rectangleImage(0, 8, 8, 16, 0, 255, 0), 16, 16, 0), "");

    target.clear(0, 0, 0, 0);
    glColor4ub(0, 0, 255, 255);
    glMatrixMode(GL_PROJECTION);
    // glOrtho multiplies the current matrix, so it relies on the identity loaded by the reset. A
    // unit square then takes 1/4 of the width and 1/2 of the height: 4 by 8 pixels from the bottom
    // left corner.
    glOrtho(0, 4, 0, 2, -1, 1);
    primitives.drawUnitQuad(-1);
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), rectangleImage(0, 4, 0, 8, 0, 0, 255), 16, 16, 0), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLPrimitives, EqualCornersUploadOnceAndKeepTheFirstDepth)
{
    ox::test::oxTestFramebuffer target(16, 16);
    resetFixedFunction();
    ox::oxGLPrimitives primitives;
    target.clear(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor4ub(255, 0, 0, 255);
    primitives.drawQuad(-1, -1.0f, 1.0f, -1.0f, 1.0f, 0.5f);
    const uint32_t uploads = primitives.getUploadCount();
    EXPECT_EQ(uploads, 2u) << "vertices and indices";
    // At its own depth the second quad would pass the depth test.
    glColor4ub(0, 255, 0, 255);
    // Depth z = -0.9 maps to 0.05 in the window and z = 0.5 to 0.75, so with GL_LESS the green
    // quad would win if its own depth were used. Red pixels show that the vertices of the first
    // call were drawn again.
    primitives.drawQuad(-1, -1.0f, 1.0f, -1.0f, 1.0f, -0.9f);
    EXPECT_EQ(primitives.getUploadCount(), uploads);
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), rectangleImage(0, 16, 0, 16, 255, 0, 0), 16, 16, 0), "");

    // Only the right edge and the depth differ from before. One more upload, not two, means the
    // indices are kept while the vertices are replaced.
    primitives.drawQuad(-1, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f);
    EXPECT_EQ(primitives.getUploadCount(), uploads + 1) << "new corners are uploaded";
    glDisable(GL_DEPTH_TEST);
}

TEST_F(GLPrimitives, TexturedQuadCarriesItsCoordinatesAndSkipsMissingLocations)
{
    ox::test::oxTestFramebuffer target(16, 16);
    resetFixedFunction();
    ox::oxGLPrimitives primitives;

    // Positions only: the texture-coordinate location -1 is skipped.
    target.clear(0, 0, 0, 0);
    glColor4ub(255, 255, 0, 255);
    primitives.drawTexturedQuad(0, -1, -1.0f, 0.0f, -1.0f, 0.0f, 0, 1, 0, 1);
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), rectangleImage(0, 8, 0, 8, 255, 255, 0), 16, 16, 0),
              "");

    // The coordinates reach the fragment stage: red follows s, green follows t.
    const char* vertexText = "#version 130\nin vec3 p; in vec2 st; out vec2 v;\n"
                             "void main() { v = st; gl_Position = vec4(p, 1.0); }\n";
    const char* fragmentText = "#version 130\nin vec2 v; void main() { gl_FragColor = vec4(v, 0.0, 1.0); }\n";
    GLuint program = glCreateProgram();
    // The first element fixes the pair type, which lets the second be a bare braced list.
    for (auto [type, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertexText}, {GL_FRAGMENT_SHADER, fragmentText}}) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // A shader marked for deletion lives on while it is attached, so deleting it here leaves
        // its release to glDeleteProgram.
        glDeleteShader(shader);
    }
    // Attribute locations take effect at link time, so they must be bound before glLinkProgram.
    // Using 3 and 5 shows that the quad feeds the locations it is given rather than fixed ones.
    glBindAttribLocation(program, 3, "p");
    glBindAttribLocation(program, 5, "st");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    glUseProgram(program);
    target.clear(0, 0, 0, 0);
    // Corners and coordinates are left to the defaults, which the samples below expect to be the
    // whole target with s and t running from 0 to 1.
    primitives.drawTexturedQuad(3, 5);
    glUseProgram(0);
    glDeleteProgram(program);
    const std::vector<uint8_t> pixels = target.readPixels();
    // Pixel centres sample s = (x + 0.5) / 16.
    for (int x : {0, 7, 15}) {
        // Row 3 has t = 3.5 / 16, so green is about 56 across the row, while red at x = 7 is about
        // 120. The tolerance of 2 absorbs rounding to 8 bits.
        const uint8_t* p = &pixels[(std::size_t(3) * 16 + x) * 4];
        EXPECT_NEAR(p[0], (x + 0.5) / 16 * 255, 2) << "x " << x;
        EXPECT_NEAR(p[1], 3.5 / 16 * 255, 2) << "x " << x;
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLPrimitives, UnitConeSeenFromItsApexFillsTheUnitDisk)
{
    ox::test::oxTestFramebuffer target(16, 16);
    resetFixedFunction();
    // z = 1 would lie on the far plane: look at the cone half as deep.
    glMatrixMode(GL_MODELVIEW);
    glScalef(1.0f, 1.0f, 0.5f);
    ox::oxGLPrimitives primitives;
    target.clear(0, 0, 0, 0);
    glColor4ub(255, 255, 255, 255);
    primitives.drawUnitCone();
    const std::vector<uint8_t> pixels = target.readPixels();
    // Returns only the red channel, which is enough to tell white from the black background.
    auto at = [&](int x, int y) { return pixels[(std::size_t(y) * 16 + x) * 4]; };
    EXPECT_EQ(at(8, 8), 255);
    // Pixel (1, 8) has its centre at (-0.8125, 0.0625), just inside the unit circle; pixel (0, 0)
    // lies at (-0.9375, -0.9375), about 1.33 from the centre.
    EXPECT_EQ(at(1, 8), 255);
    EXPECT_EQ(at(0, 0), 0) << "outside the circle";
    EXPECT_EQ(at(15, 15), 0) << "outside the circle";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// One shape with sample pixels that its outline must cover or miss. The draw method is held as a
// member pointer so that a single loop can run the whole table.
struct UnitShapeRow {
    const char* name;
    void (ox::oxGLPrimitives::*draw)();
    bool sideView; // seen along x instead of along z
    std::vector<std::pair<int, int>> inside;
    std::vector<std::pair<int, int>> outside;
};

} // namespace

TEST_F(GLPrimitives, UnitShapesCoverTheirOutlines)
{
    // Pixel centres of the 16 x 16 target: x = (i + 0.5) / 8 - 1.
    const UnitShapeRow rows[] = {
        {"sphere", &ox::oxGLPrimitives::drawUnitSphere, false, {{8, 8}, {1, 8}, {8, 14}}, {{0, 0}, {15, 15}, {1, 1}}},
        {"half sphere",
         &ox::oxGLPrimitives::drawUnitHalfSphere,
         false,
         {{8, 8}, {1, 9}, {8, 14}},
         {{8, 3}, {1, 6}, {0, 15}}},
        {"disk", &ox::oxGLPrimitives::drawUnitDisk, false, {{8, 8}, {1, 8}, {8, 1}}, {{0, 0}, {15, 15}}},
        {"cylinder along its axis", &ox::oxGLPrimitives::drawUnitCylinder, false, {{8, 8}, {1, 8}}, {{0, 0}, {15, 15}}},
        // Rotated so that the axis is vertical: |x| <= 1, |y| <= 0.5.
        {"cylinder from the side",
         &ox::oxGLPrimitives::drawUnitCylinder,
         true,
         {{1, 8}, {14, 4}, {8, 11}},
         {{8, 13}, {8, 2}}},
    };
    ox::test::oxTestFramebuffer target(16, 16);
    ox::oxGLPrimitives primitives;
    for (const UnitShapeRow& row : rows) {
        // Needed for every row, because the scale and rotation below multiply the current matrix:
        // without it the second shape would be squeezed to a quarter of its depth.
        resetFixedFunction();
        // Depths of -1 and 1 would lie on the clipping planes: look half as deep.
        glScalef(1.0f, 1.0f, 0.5f);
        // Issued after the scale, so it acts on the vertices first: the shape is turned about x
        // until its z axis is vertical, and only then flattened in depth. Row 11 is then at y =
        // 0.4375, inside the half height of 0.5, and row 13 at 0.6875, outside it.
        if (row.sideView)
            glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        target.clear(0, 0, 0, 0);
        glColor4ub(255, 255, 255, 255);
        (primitives.*row.draw)();
        const std::vector<uint8_t> pixels = target.readPixels();
        auto at = [&](std::pair<int, int> p) { return pixels[(std::size_t(p.second) * 16 + p.first) * 4]; };
        for (const auto& p : row.inside)
            EXPECT_EQ(at(p), 255) << "case " << row.name << ": " << p.first << "," << p.second << " inside";
        for (const auto& p : row.outside)
            EXPECT_EQ(at(p), 0) << "case " << row.name << ": " << p.first << "," << p.second << " outside";
    }
    // The sphere was already drawn in the first row, so drawing it again must leave the count as
    // it is.
    const uint32_t uploads = primitives.getUploadCount();
    primitives.drawUnitSphere();
    EXPECT_EQ(primitives.getUploadCount(), uploads) << "a shape is uploaded once";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
