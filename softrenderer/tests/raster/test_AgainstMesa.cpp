// The rasteriser against Mesa's llvmpipe drawing the same triangles through
// OpenGL (EGL surfaceless): same ids and depth keys on every pixel whose
// sample lies clear of the triangles' edges.
#define GL_GLEXT_PROTOTYPES 1
#include "softrenderer/tests/raster/srRasterTestScene.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <string>

using namespace sr;
using namespace sr::test;

namespace {

// At 32-pixel tiles this frame takes 5 x 4 tiles, the last row only partly filled because 120 is
// no multiple of 32.
constexpr unsigned kGmWidth = 160, kGmHeight = 120;

// Holds an EGL context without a window or surface for the length of one test. A failed ASSERT in
// SetUp skips the test body but still runs TearDown, so both handles start at their EGL "none"
// values and are tested before release.
class GLMesa : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        // Mesa reads these variables when it picks and loads its driver, so they have to be set
        // before the display is initialised.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        ASSERT_NE(display, EGL_NO_DISPLAY);
        ASSERT_TRUE(eglInitialize(display, &major, &minor));
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // The context is made without a config, as no EGL surface will ever be matched to it;
        // drawing therefore needs a framebuffer object.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        ASSERT_NE(context, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        ASSERT_NE(renderer, nullptr);
        // The environment variables are a request, not a guarantee. Without this check another
        // driver, with its own rounding, could quietly become the yardstick.
        ASSERT_TRUE(std::string(renderer).starts_with("llvmpipe")) << renderer;
    }
    void TearDown() override
    {
        if (context != EGL_NO_CONTEXT) {
            // EGL defers the destruction of a context that is still current, so it is released
            // from the thread first.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
        RasterTest::TearDown();
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// One GL frame read back as two arrays of equal size, pixel (x, y) at y * width + x with row 0 at
// y = 0. Id 0 and key 0 mean that nothing was drawn there.
struct gmPlanes {
    std::vector<std::uint32_t> id;
    std::vector<float> key;
};

// The compile status is not queried here: a shader that failed to compile makes the program fail
// to link, which drawWithGL does test. The caller's context must be current.
GLuint gmCompile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Ids and depth keys (1/w, or 1/(z + 1) for a parallel camera) drawn by GL,
// each instance's triangles with its translation, depth-tested, no culling.
gmPlanes drawWithGL(const TestScene& scene, const ox::oxCamera& camera)
{
    GLuint frame, planes[2], depth;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(2, planes);
    glBindRenderbuffer(GL_RENDERBUFFER, planes[0]);
    // An integer format keeps the ids exact, and the float format below stores keys above 1
    // unclamped, as 1/w gives for w under 1.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_R32UI, kGmWidth, kGmHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, planes[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, planes[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_R32F, kGmWidth, kGmHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_RENDERBUFFER, planes[1]);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kGmWidth, kGmHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Fragment output 0 goes to the id plane and output 1 to the key plane. By default a
    // framebuffer object draws to attachment 0 alone, and the keys would be lost.
    const GLenum targets[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, targets);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    const GLuint program = glCreateProgram();
    // The position is a row vector multiplied from the left, the same convention as the camera's
    // matrix.
    glAttachShader(program, gmCompile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec3 position;
uniform vec3 offset;
uniform mat4 viewProjection;
void main() { gl_Position = vec4(position + offset, 1.0) * viewProjection; })"));
    // gl_FragCoord.w already holds 1/w. For a parallel camera gl_FragCoord.z is (z + 1) / 2 with
    // the default depth range, so doubling it gives z + 1: z = 0 arrives as 0.5 and yields key 1.
    glAttachShader(program, gmCompile(GL_FRAGMENT_SHADER, R"(#version 330 core
uniform uint objectId;
uniform bool perspective;
layout(location = 0) out uint id;
layout(location = 1) out float key;
void main()
{
    id = objectId;
    key = perspective ? gl_FragCoord.w : 1.0 / (2.0 * gl_FragCoord.z);
})"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    glUseProgram(program);
    // GL_TRUE makes GL read the sixteen floats row by row, so that the shader's matrix has the
    // same rows and columns as the camera's.
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE,
                       static_cast<const float*>(camera.getViewProjection()));
    glUniform1i(glGetUniformLocation(program, "perspective"), camera.isPerspective() ? 1 : 0);

    glViewport(0, 0, kGmWidth, kGmHeight);
    glEnable(GL_DEPTH_TEST);
    // With GL_LESS the first of two equal depths stays. Which surface wins a tie thus depends on
    // drawing order, one reason why near ties are left out of the comparison.
    glDepthFunc(GL_LESS);
    const GLuint zero[4] = {0, 0, 0, 0};
    const GLfloat none[4] = {0, 0, 0, 0};
    // Each attachment gets a clear of its own type, since glClear with a colour is undefined for
    // an integer buffer. Depth is cleared to GL's default of 1, the far end.
    glClearBufferuiv(GL_COLOR, 0, zero);
    glClearBufferfv(GL_COLOR, 1, none);
    glClear(GL_DEPTH_BUFFER_BIT);
    GLuint vao;
    glGenVertexArrays(1, &vao);
    // A core profile context refuses vertex attributes and draws while no vertex array object is
    // bound.
    glBindVertexArray(vao);
    std::vector<GLuint> buffers;
    for (const srSceneHierarchy::tInstanceData& instance : scene.hierarchy.getInstances()) {
        const TestMesh& mesh = *scene.meshes[instance.srcModel];
        GLuint vb[2];
        // Each instance uploads its own copy of the mesh, even when several share one. The names
        // are collected so that they can be deleted together after the read-back.
        glGenBuffers(2, vb);
        buffers.insert(buffers.end(), vb, vb + 2);
        glBindBuffer(GL_ARRAY_BUFFER, vb[0]);
        // The attribute below uses stride 0, which means tightly packed, so V3 has to be exactly
        // three floats.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions.size() * sizeof(V3)), mesh.positions.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vb[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangleIndices.size() * sizeof(int)),
                     mesh.triangleIndices.data(), GL_STATIC_DRAW);
        // Only the translation reaches the shader, so a scene with rotated or scaled instances
        // would come out differently here.
        const V3 t = instance.transformation->GetTranslate();
        glUniform3f(glGetUniformLocation(program, "offset"), t.X(), t.Y(), t.Z());
        glUniform1ui(glGetUniformLocation(program, "objectId"), instance.id);
        glDrawElements(GL_TRIANGLES, GLsizei(mesh.triangleIndices.size()), GL_UNSIGNED_INT, nullptr);
    }
    glFinish();
    gmPlanes result;
    result.id.resize(std::size_t(kGmWidth) * kGmHeight);
    result.key.resize(result.id.size());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Integer attachments have to be read with GL_RED_INTEGER; plain GL_RED is an error for them.
    // Texels of four bytes meet the default row alignment, so the rows arrive without padding.
    glReadPixels(0, 0, kGmWidth, kGmHeight, GL_RED_INTEGER, GL_UNSIGNED_INT, result.id.data());
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    glReadPixels(0, 0, kGmWidth, kGmHeight, GL_RED, GL_FLOAT, result.key.data());
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteRenderbuffers(2, planes);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &frame);
    // GL keeps an error until it is asked for, so this one query also catches a failure in any
    // call above.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    return result;
}

// Tallies over the compared pixels. covered counts those where our id is not 0, ids those whose
// ids differ, and keys those whose ids agree on a surface but whose keys are too far apart.
struct gmCounts {
    unsigned compared = 0, covered = 0, ids = 0, keys = 0;
    double worstKey = 0.0;
};

// Our pixel x against GL's pixel x + dx, y + dy; pixels whose sample lies
// within 1/128 pixel of an edge, or where two surfaces nearly tie, are skipped.
gmCounts compareWithGL(const srDrawBuffer& buffer, const gmPlanes& gl, const ReferenceImage& reference, int dx, int dy)
{
    gmCounts counts;
    for (int y = 0; y < int(kGmHeight); ++y)
        for (int x = 0; x < int(kGmWidth); ++x) {
            const int gx = x + dx, gy = y + dy;
            // A shifted grid loses its border: at offset (-1, -1) our column 0 and row 0 have no
            // partner, which leaves at most 159 x 119 pixels.
            if (gx < 0 || gy < 0 || gx >= int(kGmWidth) || gy >= int(kGmHeight))
                continue;
            // The flags belong to our pixel grid, so they are looked up with x and y and not with
            // the shifted gx and gy.
            if (reference.ambiguous[std::size_t(y) * kGmWidth + std::size_t(x)])
                continue;
            const std::size_t g = std::size_t(gy) * kGmWidth + std::size_t(gx);
            ++counts.compared;
            const std::uint32_t ours = idAt(buffer, unsigned(x), unsigned(y));
            counts.covered += ours != 0;
            if (ours != gl.id[g]) {
                ++counts.ids;
                continue;
            }
            // Both sides are empty here, and GL's key is the cleared 0 that the relative
            // difference below would divide by.
            if (ours == 0)
                continue;
            const double relative = std::fabs(double(keyAt(buffer, unsigned(x), unsigned(y))) - gl.key[g]) / gl.key[g];
            counts.worstKey = std::max(counts.worstKey, relative);
            // The limit is relative: for a GL key of 0.1, a difference above 0.00001 counts as a
            // mismatch.
            counts.keys += relative > 1e-4;
        }
    return counts;
}

// Places one box mesh 24 times with ids 1 to 24, leaving 0 for the background. Box centres lie at
// z -11 to -4 and reach 0.7 further, so with the camera at z = 2 the nearest face is still at
// least 5.3 in front of it.
void gmBoxesScene(TestScene& scene)
{
    const V3 h(0.8f, 0.6f, 0.7f);
    std::vector<V3> p;
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5 is (+x, -y,
    // +z).
    for (int i = 0; i < 8; ++i)
        p.emplace_back((i & 1) ? h.X() : -h.X(), (i & 2) ? h.Y() : -h.Y(), (i & 4) ? h.Z() : -h.Z());
    const std::vector<int> faces{0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    const unsigned mesh = scene.addMesh(p, faces);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-3.5f, 3.5f), depth(-11.0f, -4.0f);
    for (unsigned i = 0; i < 24; ++i)
        scene.addInstance(mesh, i + 1, V3(where(random), where(random), depth(random)));
    scene.finish();
}

} // namespace

// Draws each case with our rasteriser and with GL, and uses a reference image only to leave out
// pixels where either answer would be acceptable. On the remaining pixels the ids must agree
// exactly.
TEST_F(GLMesa, SameCoverageAndDepthAwayFromEdges)
{
    struct Case {
        const char* name;
        bool boxes, perspective;
        unsigned seed;
    };
    const Case cases[] = {
        {"random soup, perspective", false, true, 11},
        {"random soup, parallel", false, false, 12},
        {"instanced boxes, perspective", true, true, 0},
        {"instanced boxes, parallel", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        if (c.boxes)
            gmBoxesScene(scene);
        else
            randomSoupScene(scene, c.seed, 6, 40);
        ox::oxCamera camera;
        lookAt(camera, V3(0, 0, 2), V3(0, 0, -8), c.perspective, float(kGmWidth) / float(kGmHeight));
        srRasterizer rasterizer;
        rasterizer.setNoThreads(2);
        // GL draws both sides of each triangle, so ours must do the same.
        rasterizer.setBackFaceCullingState(false);
        rasterizer.setCamera(&camera);
        rasterizer.setSceneHierarchy(&scene.hierarchy);
        srDrawBuffer buffer;
        buffer.setTilePixelSize(32);
        drawFrame(rasterizer, buffer, kGmWidth, kGmHeight);
        const ReferenceImage reference =
            referenceRaster(scene, rasterizer.editWorkers(), kGmWidth, kGmHeight, 1.0 / 128.0, c.perspective);
        const gmPlanes gl = drawWithGL(scene, camera);
        // Our sample of pixel (x, y) is GL's of pixel (x - 1, y - 1).
        const gmCounts aligned = compareWithGL(buffer, gl, reference, -1, -1);
        // The other alignments, to tell a shifted sample grid from a fault.
        std::string others;
        // Counts the id mismatches at nine offsets for the failure message alone. A count near
        // zero at another offset points to a moved sample grid, high counts everywhere to wrong
        // coverage.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                others += " (" + std::to_string(dx) + "," + std::to_string(dy) +
                          "): " + std::to_string(compareWithGL(buffer, gl, reference, dx, dy).ids);
        // Guards against an empty picture that would agree trivially. The strict comparison also
        // fails when no pixel was compared at all.
        EXPECT_GT(aligned.covered, aligned.compared / 8);
        EXPECT_EQ(aligned.ids, 0u) << "id mismatches by GL offset" << others;
        EXPECT_EQ(aligned.keys, 0u) << "worst relative key difference " << aligned.worstKey;
    }
}
