// The tiled rasteriser against Mesa llvmpipe drawing the same triangles
// (OpenGL 3.3 core over EGL surfaceless, depth test, a flat id shader,
// glFinish), at 1920 x 1080, T = 128, with LP_NUM_THREADS equal to our
// thread count, on 1, 2 and all threads:
//   (a) a 1M-triangle mesh in full view,
//   (b) that mesh instanced 100 times behind an occluding wall,
//   (c) 2M sub-pixel triangles.
// Each frame of ours clears the depth and id planes and the tile pyramids,
// as the engine does, then draws; llvmpipe clears and draws. llvmpipe runs in
// a child process per thread count, since it reads LP_NUM_THREADS once.
// Counters: median ms per frame ("ours_ms_<n>", "llvmpipe_ms_<n>") and our
// time over llvmpipe's ("ratio_<n>"). Goals: (a) and (c) within 2x of
// llvmpipe, (b) at least 5x faster.
#define GL_GLEXT_PROTOTYPES 1
#include "softrenderer/effects/oxSoftwareRendererPassAccumulateFrames.h"
#include "softrenderer/effects/oxSoftwareRendererPassComputeLighting.h"
#include "softrenderer/effects/oxSoftwareRendererPassReorderBuffer.h"
#include "softrenderer/effects/srDepthDrivenBlending.h"
#include "softrenderer/effects/srGeometryContouring.h"
#include "softrenderer/engine/oxSoftwareRendererEngine.h"
#include "softrenderer/engine/oxSoftwareRendererPassInitDrawBuffers.h"
#include "softrenderer/engine/oxSoftwareRendererPassRasterization.h"
#include "softrenderer/engine/oxSoftwareRendererPassSceneUpdate.h"
#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/lines/srLineRasterizer.h"
#include "softrenderer/engine/srSourceModelTables.h"
#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srRasterizer.h"
#include "softrenderer/raster/srThreadPool.h"

#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/engine/oxGenericPassPipeline.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vec3 = Wm4::Vector3<float>;
constexpr unsigned kWidth = 1920, kHeight = 1080;
// An odd count, so that medianMs returns a true middle sample: index 3 of the seven sorted times.
constexpr int kFrames = 7;

// Starts the scene-graph library and ends it with the scope. The benchmarks declare it first, so
// it is destroyed last, after the scenes and buffers built on the library.
struct LibraryGuard {
    LibraryGuard() { ox::initializeOxSceneGraph(); }
    ~LibraryGuard() { ox::terminateOxSceneGraph(); }
};

// One mesh placed at several offsets.
struct BenchScene {
    std::vector<Vec3> positions;
    std::vector<int> indices;
    // One instance of the mesh per entry; placement is by translation alone, with no rotation or
    // scale.
    std::vector<Vec3> offsets;
    // A second mesh drawn once at the origin (the wall), may be empty.
    std::vector<Vec3> wallPositions;
    // Whether this is empty is what the code tests to decide if there is a wall at all.
    std::vector<int> wallIndices;
    // Scene 'd' gives 20,000 * 500 = 10,000,000, and scene 'b' 1,000,000 * 100 + 2 with the wall's
    // two triangles.
    std::size_t triangles() const { return indices.size() / 3 * offsets.size() + wallIndices.size() / 3; }
};

// Fills a grid of nx by ny quads, asking the callback for the position at each (u, v) in [0, 1],
// both ends included. The outputs are cleared first, so one pair of vectors can't gather several
// meshes.
void gridMesh(std::vector<Vec3>& positions, std::vector<int>& indices, unsigned nx, unsigned ny,
              const std::function<Vec3(float, float)>& at)
{
    positions.clear();
    indices.clear();
    for (unsigned j = 0; j <= ny; ++j)
        for (unsigned i = 0; i <= nx; ++i)
            positions.push_back(at(float(i) / float(nx), float(j) / float(ny)));
    for (unsigned j = 0; j < ny; ++j)
        for (unsigned i = 0; i < nx; ++i) {
            // Rows hold nx + 1 vertices. A 1 x 1 grid has four of them and yields 0 1 3 and 0 3 2.
            const int a = int(j * (nx + 1) + i), b = a + 1, c = a + int(nx + 1), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// A bumpy sphere of 2 * rings * segments triangles, radius about 1.
void bumpySphere(std::vector<Vec3>& positions, std::vector<int>& indices, unsigned rings, unsigned segments)
{
    // Segments run along u and rings along v. The columns at u = 0 and u = 1 lie on the same
    // meridian with vertices of their own, and the first and last rows shrink to the poles.
    gridMesh(positions, indices, segments, rings, [](float u, float v) {
        const float theta = u * 6.2831853f, phi = (v - 0.5f) * 3.1415926f;
        // The bumps keep the radius between 0.97 and 1.03. They depend on direction only, so every
        // instance has the same shape.
        const float r = 1.0f + 0.03f * std::sin(40.0f * theta) * std::cos(30.0f * phi);
        return Vec3(r * std::cos(phi) * std::cos(theta), r * std::sin(phi), r * std::cos(phi) * std::sin(theta));
    });
}

// Builds the scene for one letter; any letter other than 'a', 'b' or 'd' gets the sub-pixel grid
// of scene c. Both renderers take their geometry from the returned value, which keeps the
// comparison like for like.
BenchScene makeScene(char which)
{
    BenchScene scene;
    if (which == 'a') {
        // 2 * 500 * 1000 = 1,000,000 triangles.
        bumpySphere(scene.positions, scene.indices, 500, 1000);
        scene.offsets = {Vec3(0, 0, -2.2f)};
    } else if (which == 'b') {
        bumpySphere(scene.positions, scene.indices, 500, 1000);
        // Ten by ten spheres spaced 2.5 apart at depths from -12 to -18. With a radius of up to
        // 1.03 they stay wholly behind the wall at z = -6.
        for (int i = 0; i < 100; ++i)
            scene.offsets.push_back(Vec3(float(i % 10 - 5) * 2.5f, float(i / 10 - 5) * 2.5f, -12.0f - float(i % 7)));
        gridMesh(scene.wallPositions, scene.wallIndices, 1, 1,
                 [](float u, float v) { return Vec3(-40.0f + 80.0f * u, -40.0f + 80.0f * v, -6.0f); });
    } else if (which == 'd') {
        // 500 spheres of 20,000 triangles in depth, filling the screen.
        bumpySphere(scene.positions, scene.indices, 100, 100);
        // Two layers, at z = -4 and z = -6, of 25 x 10 spheres each, pushed back by up to 0.6
        // more. The spacing of 0.9 is less than a sphere's diameter, so neighbours overlap and
        // hide parts of each other.
        for (int i = 0; i < 500; ++i)
            scene.offsets.push_back(Vec3(float(i % 25 - 12) * 0.9f, float((i / 25) % 10 - 5) * 0.9f + 0.45f,
                                         -4.0f - 2.0f * float(i / 250) - 0.3f * float(i % 3)));
    } else {
        // 1000 x 1000 quads over about 1400 x 800 pixels: half a pixel per triangle.
        gridMesh(scene.positions, scene.indices, 1000, 1000,
                 [](float u, float v) { return Vec3(-1.0f + 2.0f * u, -0.57f + 1.14f * v, 0.0f); });
        // The grid is modelled at z = 0 and moved in front of the camera by its one offset.
        scene.offsets = {Vec3(0, 0, -2.4f)};
    }
    return scene;
}

// The one view used on both sides: our rasteriser and engine take the camera itself, the GL code
// its view-projection matrix. Changing it here changes both images alike.
void benchCamera(ox::oxCamera& camera)
{
    camera.SetFrame(Vec3(0, 0, 0), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    camera.SetFrustum(60.0f, float(kWidth) / float(kHeight), 0.5f, 100.0f);
    // The matrices are refreshed after the frame and frustum are set; the ghost camera in
    // overlayBench repeats this call after it is moved.
    camera.updateMatrices();
}

// Reads a processor-time clock as milliseconds: 2 s and 500,000,000 ns become 2500. Only
// differences between two readings are used.
double cpuClockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Takes its argument by value, so sorting leaves the caller's samples in order. There must be at
// least one sample; for an even count the upper of the two middle ones is returned.
double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// ---------------------------------------------------------------- ours

struct OurModel {
    // Counted references keep both buffers alive next to the tables built from them.
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    sr::srSourceModelTables tables;
};

// Turns plain arrays into the buffers and tables that our renderer reads. This work happens before
// any clock starts.
std::unique_ptr<OurModel> makeModel(const std::vector<Vec3>& positions, const std::vector<int>& indices)
{
    auto model = std::make_unique<OurModel>();
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    model->vertices = new ox::oxVertexBuffer(attributes, int(positions.size()));
    for (int i = 0; i < int(positions.size()); ++i) {
        model->vertices->Position3(i) = positions[std::size_t(i)];
        // The normal is the direction from the mesh origin to the vertex, which suits a sphere and
        // ignores the small bumps. The lit GL shader derives its normals in the same way.
        Vec3 n = positions[std::size_t(i)];
        n.Normalize();
        model->vertices->Normal3(i) = n;
    }
    model->indices = new ox::oxIndexBuffer(int(indices.size()), ox::oxIndexBuffer::IBT_32);
    std::copy(indices.begin(), indices.end(), model->indices->getData());
    // The tables are built from the buffers' contents, so this has to come after both have been
    // filled.
    model->tables.build(*model->vertices, *model->indices);
    return model;
}

// Offers the count and box-by-index calls through which the BVH builder reads its input.
struct BoxList {
    std::vector<ox::oxBBox> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    ox::oxBBox getBBox(unsigned i) const { return boxes[i]; }
};

// Everything our rasteriser needs for one BenchScene. The hierarchy is handed plain addresses of
// the transformations and of sceneBVH, so this object has to stay in place and outlive the
// rasterisers that use it.
struct OurScene {
    std::vector<std::unique_ptr<OurModel>> models;
    // Held through unique_ptr so that growing the vector doesn't move the transformations, whose
    // addresses the instances store.
    std::vector<std::unique_ptr<ox::oxGenericTransformation<float>>> transforms;
    sr::srSceneHierarchy hierarchy;
    ox::oxGenericBVH sceneBVH;

    explicit OurScene(const BenchScene& scene)
    {
        models.push_back(makeModel(scene.positions, scene.indices));
        if (!scene.wallIndices.empty())
            models.push_back(makeModel(scene.wallPositions, scene.wallIndices));
        // Records are pushed in the order of the models, so the mesh is source model 0 and the
        // wall, if there is one, is 1. The calls to place rely on those two numbers.
        for (const auto& model : models) {
            sr::srSceneHierarchy::tSrcModelData record;
            model->tables.fill(record, *model->vertices, *model->indices);
            hierarchy.editSrcModels().push_back(record);
        }
        hierarchy.editMaterials().push_back({0x80808080u, 0x64000000u});
        BoxList boxes;
        // Adds one instance together with its world box. Boxes and instances are appended in step,
        // so box i belongs to instance i.
        auto place = [&](unsigned model, const Vec3& offset, const std::vector<Vec3>& positions) {
            auto transformation = std::make_unique<ox::oxGenericTransformation<float>>();
            transformation->SetTranslate(offset);
            sr::srSceneHierarchy::tInstanceData instance;
            instance.srcModel = model;
            // Ids start at 1, because it is computed before the instance is added. That leaves 0
            // for uncovered pixels, which oursMs depends on when it counts coverage.
            instance.id = unsigned(hierarchy.getNoInstances() + 1);
            instance.material = sr::srSceneHierarchy::kDrawnFlag;
            instance.transformation = transformation.get();
            ox::oxBBox box;
            // With translation alone the world box is that of the shifted vertices, so adding the
            // offset does the work of a full transformation.
            for (const Vec3& p : positions)
                box.selfUnion(ox::oxBBox(p + offset));
            boxes.boxes.push_back(box);
            hierarchy.editInstances().push_back(instance);
            // Moving the unique_ptr changes its owner but not the object's address, so the pointer
            // stored in the instance stays valid.
            transforms.push_back(std::move(transformation));
        };
        for (const Vec3& offset : scene.offsets)
            place(0, offset, scene.positions);
        if (!scene.wallIndices.empty())
            place(1, Vec3(0, 0, 0), scene.wallPositions);
        // Runs after the last instance is placed, since the tree is built from the finished list
        // of boxes.
        ox::oxGenericBVHBuilder builder(boxes);
        builder.build(sceneBVH);
        hierarchy.setSceneBVH(&sceneBVH);
    }
};

// Times our rasteriser over kFrames frames of the prepared scene and reports how many pixels the
// last frame covered. The rasteriser and the draw buffer are set up once and reused, so their
// set-up is not part of any sample.
double oursMs(OurScene& scene, unsigned threads, std::uint64_t& covered)
{
    ox::oxCamera camera;
    benchCamera(camera);
    sr::srRasterizer rasterizer;
    rasterizer.setNoThreads(threads);
    rasterizer.setCamera(&camera);
    rasterizer.setSceneHierarchy(&scene.hierarchy);
    // The GL side leaves face culling at its default, which is off, so ours is switched off too;
    // otherwise one side would draw about half the triangles of the other.
    rasterizer.setBackFaceCullingState(false);
    sr::srDrawBuffer buffer;
    buffer.setTilePixelSize(128);
    buffer.setScreenSize(kWidth, kHeight);
    rasterizer.setDrawBuffer(&buffer);
    std::vector<double> times;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        // Clearing belongs to the timed part, as the GL loop also clears inside its own.
        buffer.editScreenBuffer().clearBuffers(sr::srScreenBuffer::eDepth | sr::srScreenBuffer::eObjectId);
        buffer.clearTileHierarchies();
        rasterizer.renderScene();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Coverage is counted after the last sample, so this walk over two million pixels doesn't
    // affect the times.
    covered = 0;
    // The plane of object ids, where 0 means that nothing was drawn. pixelIndex translates screen
    // coordinates to the plane's own storage order.
    const std::uint32_t* ids = buffer.getScreenBuffer().getPlane(1);
    for (unsigned y = 0; y < kHeight; ++y)
        for (unsigned x = 0; x < kWidth; ++x)
            covered += ids[buffer.pixelIndex(x, y)] != 0;
    return medianMs(times);
}

// ---------------------------------------------------------------- llvmpipe

GLuint compile(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    // One source string with a null length array, so GL reads up to the terminating zero. The
    // compile status isn't queried here; a shader that failed to compile makes the link fail,
    // which the callers check.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Runs in the child: median ms per frame, or a negative value on failure.
double drawWithLlvmpipe(const BenchScene& scene, std::uint64_t& covered)
{
    // The surfaceless platform needs neither a window system nor a display server, so the
    // benchmark also runs on a headless machine.
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return -1.0;
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config and no surface are involved: rendering goes to a framebuffer object made below, so
    // there is no default framebuffer to describe.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return -2.0;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Confirms that the software driver was really picked. With any other driver the thread
    // setting would mean nothing and the ratio would compare different hardware.
    if (!renderer || !std::string(renderer).starts_with("llvmpipe"))
        return -3.0;

    // Without a surface there is nothing to draw into, so the colour and depth targets are created
    // by hand.
    GLuint frame, colour, depth;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // An unsigned integer format keeps object ids exact, where a normalised colour format would
    // round them.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_R32UI, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return -4.0;

    const GLuint program = glCreateProgram();
    // The vertex is written on the left of the matrix, so it is multiplied as a row vector. The id
    // is passed flat because integers can't be interpolated.
    glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;
layout(location = 2) in uint id;
uniform mat4 viewProjection;
flat out uint objectId;
void main() { gl_Position = vec4(position + offset, 1.0) * viewProjection; objectId = id; })"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 330 core
flat in uint objectId;
layout(location = 0) out uint colour;
void main() { colour = objectId; })"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return -5.0;
    glUseProgram(program);
    ox::oxCamera camera;
    benchCamera(camera);
    // GL_TRUE makes GL read the matrix row by row, which together with the row-vector product in
    // the shader applies the camera's matrix in its own memory layout.
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE,
                       static_cast<const float*>(camera.getViewProjection()));

    // What one instanced draw call needs; the buffers themselves are reached through the vertex
    // array object.
    struct Draw {
        GLuint vao;
        GLsizei indices, instances;
    };
    std::vector<Draw> draws;
    // Puts one mesh with its instances into GL buffers and records the draw. Ids run on from
    // firstId, so the caller must choose ranges that don't overlap.
    auto upload = [&](const std::vector<Vec3>& positions, const std::vector<int>& indices,
                      const std::vector<Vec3>& offsets, unsigned firstId) {
        GLuint vao, buffers[4];
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(4, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(Vec3)), positions.data(), GL_STATIC_DRAW);
        // A stride of 0 means tightly packed, so this relies on Vec3 being exactly three floats.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(offsets.size() * sizeof(Vec3)), offsets.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        // Divisor 1 advances the offset once per instance instead of once per vertex; the ids
        // below get the same treatment.
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(1);
        std::vector<GLuint> ids(offsets.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = GLuint(firstId + i);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ids.size() * sizeof(GLuint)), ids.data(), GL_STATIC_DRAW);
        glVertexAttribIPointer(2, 1, GL_UNSIGNED_INT, 0, nullptr);
        glVertexAttribDivisor(2, 1);
        glEnableVertexAttribArray(2);
        // The element buffer binding is stored in the bound vertex array, so binding that object
        // again is enough at draw time.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(int)), indices.data(), GL_STATIC_DRAW);
        draws.push_back({vao, GLsizei(indices.size()), GLsizei(offsets.size())});
    };
    // Ids begin at 1 as in OurScene, again leaving 0 for the background.
    upload(scene.positions, scene.indices, scene.offsets, 1);
    // The wall takes the id after the last instance and is drawn second, so it isn't yet in the
    // depth buffer while the spheres behind it are drawn.
    if (!scene.wallIndices.empty())
        upload(scene.wallPositions, scene.wallIndices, {Vec3(0, 0, 0)}, unsigned(scene.offsets.size() + 1));

    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    std::vector<double> times;
    const GLuint zero[4] = {0, 0, 0, 0};
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        // An integer colour buffer has to be cleared with the typed call; glClear with a
        // floating-point clear colour is undefined for it.
        glClearBufferuiv(GL_COLOR, 0, zero);
        glClear(GL_DEPTH_BUFFER_BIT);
        for (const Draw& draw : draws) {
            glBindVertexArray(draw.vao);
            glDrawElementsInstanced(GL_TRIANGLES, draw.indices, GL_UNSIGNED_INT, nullptr, draw.instances);
        }
        // Waits until the frame is really finished. Without it the sample would cover little more
        // than handing over the commands.
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Read back after the loop, so the copy isn't timed. The integer format has to match the R32UI
    // target.
    std::vector<GLuint> pixels(std::size_t(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RED_INTEGER, GL_UNSIGNED_INT, pixels.data());
    covered = std::uint64_t(std::count_if(pixels.begin(), pixels.end(), [](GLuint id) { return id != 0; }));
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return medianMs(times);
}

// Forks a child that draws with the given thread count and sends back two doubles through a pipe:
// the time and the covered pixels. The parent never touches GL, so each call starts from a process
// in which the driver hasn't been loaded.
double llvmpipeMs(const BenchScene& scene, unsigned threads, std::uint64_t& covered)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Set in the child before EGL is first used, because the driver reads its environment when
        // it starts. The parent's environment stays as it was.
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        std::uint64_t pixels = 0;
        // Braced initialisers are evaluated from left to right, so pixels is filled by the draw
        // before it is converted. A count of at most 1920 * 1080 = 2,073,600 fits a double
        // exactly.
        const double result[2] = {drawWithLlvmpipe(scene, pixels), double(pixels)};
        [[maybe_unused]] const auto written = write(channel[1], result, sizeof result);
        // Leaves without running exit handlers or flushing stdio buffers, both of which the child
        // inherited from the parent. A normal exit could print buffered output twice.
        _exit(0);
    }
    // The parent must drop its own write end, or the read below would wait forever if the child
    // died without writing.
    close(channel[1]);
    // These values survive when the pipe closes with nothing written, so a crashed child is
    // reported as a failure of -1 with no pixels.
    double result[2] = {-1.0, 0.0};
    [[maybe_unused]] const auto got = read(channel[0], result, sizeof result);
    close(channel[0]);
    // Collects the finished child after its result has been read, so that no zombie is left behind
    // for each thread count.
    waitpid(child, nullptr, 0);
    covered = std::uint64_t(result[1]);
    return result[0];
}

// Does nothing, so that what threadStartUpMs measures is the pool and not the work.
struct EmptyJob {
    void operator()(unsigned, unsigned, void*) const {}
};

// What starting and joining the workers of one batch costs.
double threadStartUpMs(unsigned threads)
{
    sr::srThreadPool<EmptyJob> pool(EmptyJob(), threads, nullptr);
    // As many jobs as threads.
    pool.setJobsData(threads, nullptr);
    std::vector<double> times;
    // Of 21 samples medianMs takes the one at index 10, with ten on either side.
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        pool.start();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return medianMs(times);
}

// Runs both renderers on one scene for several thread counts. Geometry, tables and the BVH are
// built once, ahead of the loop, and reused for each count.
void rasterBench(benchmark::State& state, char which)
{
    LibraryGuard guard;
    const BenchScene scene = makeScene(which);
    OurScene ours(scene);
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    const unsigned all = std::max(1u, std::thread::hardware_concurrency());
    std::vector<unsigned> counts{1, 2};
    // Scene 'd' uses fixed counts up to 8 for its scaling goal, whatever the machine offers. The
    // others add the full count only above 2: eight cores give 1, 2, 8 and two cores just 1, 2.
    if (which == 'd')
        counts = {1, 2, 4, 8};
    else if (all > 2)
        counts.push_back(all);
    // The time that the benchmark library itself reports for this loop covers set-up, child
    // processes and all frames. The figures to read are the counters.
    for (auto _ : state) {
        for (unsigned threads : counts) {
            std::uint64_t ourPixels = 0, theirPixels = 0;
            const double our = oursMs(ours, threads, ourPixels);
            const double their = llvmpipeMs(scene, threads, theirPixels);
            const std::string n = std::to_string(threads);
            state.counters["ours_ms_" + n] = our;
            state.counters["llvmpipe_ms_" + n] = their;
            // Below 1 means that ours is faster: 5 ms against 20 ms gives 0.25. A failed child has
            // a negative time and shows as ratio 0.
            state.counters["ratio_" + n] = their > 0.0 ? our / their : 0.0;
            if (which == 'd')
                state.counters["startup_ms_" + n] = threadStartUpMs(threads);
            // The two pixel counts are printed side by side to show whether both renderers drew
            // the same picture; a large difference makes the times incomparable.
            std::printf("(%c) %zu triangles, %u threads: ours %.2f ms, llvmpipe %.2f ms, ratio %.3f; "
                        "covered pixels %llu / %llu\n",
                        which, scene.triangles(), threads, our, their, their > 0.0 ? our / their : 0.0,
                        static_cast<unsigned long long>(ourPixels), static_cast<unsigned long long>(theirPixels));
        }
    }
    state.counters["triangles"] = double(scene.triangles());
}

// ---------------------------------------------------------------- one whole sub-frame

// 8 point and 2 spot lights over the scene, in world space (the camera sits
// at the origin looking down -z).
struct BenchLight {
    // For a point light the direction is filled in as well, but the forward shader reads it only
    // for spots.
    Vec3 position, direction, colour;
    bool spot;
};

std::vector<BenchLight> benchLights()
{
    std::vector<BenchLight> lights;
    // A 4 x 2 pattern at z = -2: x takes -7.5, -2.5, 2.5 and 7.5, and y takes -3 and 3.
    for (int i = 0; i < 8; ++i)
        lights.push_back({Vec3(float(i % 4) * 5.0f - 7.5f, float(i / 4) * 6.0f - 3.0f, -2.0f), Vec3(0, 0, -1),
                          Vec3(0.15f, 0.14f, 0.12f), false});
    // The spots must stay behind the eight point lights, because the forward shader treats index 8
    // and above as spots. Its arrays hold ten lights, which is the size of this list.
    lights.push_back({Vec3(-3, 3, 1), Vec3(0.3f, -0.3f, -1), Vec3(0.5f, 0.5f, 0.45f), true});
    lights.push_back({Vec3(3, -2, 1), Vec3(-0.3f, 0.2f, -1), Vec3(0.45f, 0.5f, 0.5f), true});
    // The shader compares the dot product with cosines directly, which needs unit directions.
    for (BenchLight& light : lights)
        light.direction.Normalize();
    return lights;
}

// Each pass of ours timed where the pipeline runs it.
template <class Pass>
class TimedPass : public Pass {
public:
    // The sink isn't owned: it must outlive the pass, as one sample is appended to it on each run.
    explicit TimedPass(std::vector<double>* sink) : Pass("standard"), mSink(sink) {}
    void run() override
    {
        const auto start = std::chrono::steady_clock::now();
        // The qualified name calls the wrapped pass. A plain run() would call this override again
        // without end.
        Pass::run();
        mSink->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

private:
    std::vector<double>* mSink;
};

// Same order as the passes pushed in oursSubFrame; the index links a name, its samples and its
// median.
constexpr const char* kPassNames[6] = {"update", "setup", "raster", "lighting", "reorder", "accumulate"};

// Medians in milliseconds. Zeros mean that the pipeline couldn't be set up or that a pass left no
// samples.
struct SubFrameTimes {
    double whole = 0.0;
    double passes[6] = {};
};

// Builds a real scene graph, runs the engine over it and times both the whole update and each pass
// within it. Unlike oursMs it goes through the scene update, lighting and accumulation as well.
SubFrameTimes oursSubFrame(const BenchScene& bench, unsigned threads)
{
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    // One vertex and one index buffer serve all the geometries below, so the 500 spheres share
    // their data and differ only in translation.
    ox::oxPointer<ox::oxVertexBuffer> vertices = new ox::oxVertexBuffer(attributes, int(bench.positions.size()));
    for (int i = 0; i < int(bench.positions.size()); ++i) {
        vertices->Position3(i) = bench.positions[std::size_t(i)];
        Vec3 n = bench.positions[std::size_t(i)];
        n.Normalize();
        vertices->Normal3(i) = n;
    }
    ox::oxPointer<ox::oxIndexBuffer> indices =
        new ox::oxIndexBuffer(int(bench.indices.size()), ox::oxIndexBuffer::IBT_32);
    std::copy(bench.indices.begin(), bench.indices.end(), indices->getData());
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene;
    for (const Vec3& offset : bench.offsets) {
        auto* geometry = new ox::oxGeometry(vertices.get(), indices.get(), false, 0);
        geometry->editLocalTransform(true).SetTranslate(offset);
        scene->attachChild(geometry);
    }
    for (const BenchLight& l : benchLights()) {
        auto* light = new ox::oxLight(l.spot ? ox::oxLight::LT_SPOT : ox::oxLight::LT_POINT);
        light->setPosition(l.position);
        light->setDirection(l.direction);
        light->setDiffuse(Wm4::ColorRGB(l.colour.X(), l.colour.Y(), l.colour.Z()));
        light->setIntensity(1.0f);
        if (l.spot) {
            // These are full cone angles. Their halves, 15 and 25 degrees, have the cosines 0.966
            // and 0.906 between which the forward shader fades its spots.
            light->setHotSpot(30.0f);
            light->setFalloff(50.0f);
        }
        light->setOn(true);
        scene->attachChild(new ox::oxLightNode(light));
    }
    auto* camera = new ox::oxCamera;
    benchCamera(*camera);
    ox::oxPointer<ox::oxCameraNode> cameraNode = new ox::oxCameraNode(camera);
    scene->attachChild(cameraNode.get());
    // Brings the world transformations up to date after everything is attached and before the
    // engine sees the scene.
    scene->UpdateGS(true);

    // Declared before the engine, whose passes hold pointers into this array, so it is destroyed
    // after them.
    std::vector<double> passTimes[6];
    auto engine = std::make_unique<ox::oxSoftwareRendererEngine>();
    // The thread count under test; the rest of the set-up is the same for each count.
    engine->setCoreNumber(threads);
    engine->setComputeFrameOnlyIfPreviousWasConsumed(false);
    engine->setBackgroundColor(Wm4::ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
    engine->resizeContext(Wm4::Vector2<int>(int(kWidth), int(kHeight)));
    engine->setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(int(kWidth), int(kHeight)));
    ox::oxGenericPassPipeline::Configuration configuration("standard", "software pass");
    // The push order is the order of the pipeline, and each slot number must match its entry in
    // kPassNames.
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassSceneUpdate>(&passTimes[0]));
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassInitDrawBuffers>(&passTimes[1]));
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassRasterization>(&passTimes[2]));
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassComputeLighting>(&passTimes[3]));
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassReorderBuffer>(&passTimes[4]));
    configuration.pushPass(new TimedPass<ox::oxSoftwareRendererPassAccumulateFrames>(&passTimes[5]));
    SubFrameTimes result;
    // If the configuration can't be added or activated, the zero-filled result is returned and no
    // frame is run.
    if (!engine->getPipeline()->addConfiguration(configuration, false) ||
        !engine->getPipeline()->activateConfiguration("standard", true))
        return result;
    engine->setScene(scene.get());
    engine->setCameraNode(cameraNode.get());
    // The first update flattens the scene; the timed ones find it unchanged.
    engine->updateEngine();
    scene->UpdateGS(true);
    // Drops the samples of the warm-up update, which did the one-time work and would distort the
    // medians. The vectors themselves stay, as the passes still point to them.
    for (auto& times : passTimes)
        times.clear();
    std::vector<double> wholes;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Nothing in the scene changes between frames, so a new frame is asked for explicitly,
        // before the clock starts.
        engine->forceRefresh();
        const auto start = std::chrono::steady_clock::now();
        engine->updateEngine();
        wholes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        scene->UpdateGS(true);
    }
    // Each median is taken on its own, so the pass times needn't come from the same frame or add
    // up to the whole.
    result.whole = medianMs(wholes);
    for (int p = 0; p < 6; ++p)
        result.passes[p] = passTimes[p].empty() ? 0.0 : medianMs(passTimes[p]);
    // Ends the engine while the scene, the camera node and the sample vectors that it was given
    // still exist.
    engine.reset();
    return result;
}

// Runs in the child: the same triangles with the same lights in a forward
// shader (Lambert and Blinn-Phong per light), instanced, depth-tested, into
// an RGBA8 target; median ms per frame, or a negative value on failure.
double drawLitWithLlvmpipe(const BenchScene& scene)
{
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return -1.0;
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return -2.0;
    GLuint frame, colour, depth;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // A plain colour target is enough here, since this variant returns a time and reads no pixels
    // back.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return -4.0;
    const GLuint program = glCreateProgram();
    // The unit normal is taken from the position in the mesh, before the offset is added; with
    // translation alone it is also the world normal.
    glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 offset;
uniform mat4 viewProjection;
out vec3 world;
out vec3 normal;
void main()
{
    world = position + offset;
    normal = normalize(position);
    gl_Position = vec4(world, 1.0) * viewProjection;
})"));
    // The eye is at the origin, so the view direction is just -world. Spots fade linearly in the
    // cosine: at c = 0.936 the factor is (0.936 - 0.906) / 0.06 = 0.5, and the clamp holds it at 0
    // outside and 1 inside the cone.
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec3 world;
in vec3 normal;
uniform vec3 lightPosition[10];
uniform vec3 lightDirection[10];
uniform vec3 lightColour[10];
layout(location = 0) out vec4 colour;
void main()
{
    vec3 n = normalize(normal);
    vec3 e = normalize(-world);
    vec3 diffuse = vec3(0.0), specular = vec3(0.0);
    for (int i = 0; i < 10; ++i) {
        vec3 l = normalize(lightPosition[i] - world);
        float att = 1.0;
        if (i >= 8) {
            float c = dot(-lightDirection[i], l);
            att = clamp((c - 0.906) / (0.966 - 0.906), 0.0, 1.0);
        }
        float r = max(dot(n, l), 0.0);
        diffuse += lightColour[i] * r * att;
        specular += lightColour[i] * pow(max(dot(n, normalize(l + e)), 0.0), 40.0) * att;
    }
    colour = vec4(diffuse * 0.5 + specular * 0.5, 1.0);
})"));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return -5.0;
    glUseProgram(program);
    ox::oxCamera camera;
    benchCamera(camera);
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE,
                       static_cast<const float*>(camera.getViewProjection()));
    const std::vector<BenchLight> lights = benchLights();
    // Array elements are set one at a time under names such as "lightPosition[3]". The address of
    // the first component stands for three consecutive floats.
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        glUniform3fv(glGetUniformLocation(program, ("lightPosition" + index).c_str()), 1, &lights[i].position[0]);
        glUniform3fv(glGetUniformLocation(program, ("lightDirection" + index).c_str()), 1, &lights[i].direction[0]);
        glUniform3fv(glGetUniformLocation(program, ("lightColour" + index).c_str()), 1, &lights[i].colour[0]);
    }
    GLuint vao, buffers[3];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.positions.size() * sizeof(Vec3)), scene.positions.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.offsets.size() * sizeof(Vec3)), scene.offsets.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * sizeof(int)), scene.indices.data(),
                 GL_STATIC_DRAW);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The same background as the engine is given in oursSubFrame.
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    std::vector<double> times;
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Draws the instanced mesh alone and doesn't look at a wall, which fits scene 'd' as it
        // has none.
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(scene.indices.size()), GL_UNSIGNED_INT, nullptr,
                                GLsizei(scene.offsets.size()));
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return medianMs(times);
}

// The same fork and pipe arrangement as llvmpipeMs, with a single double as the message because no
// coverage is reported.
double litLlvmpipeMs(const BenchScene& scene, unsigned threads)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The environment is set ahead of the draw function, which is where EGL and with it the
        // driver are first used.
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        const double result = drawLitWithLlvmpipe(scene);
        [[maybe_unused]] const auto written = write(channel[1], &result, sizeof result);
        _exit(0);
    }
    close(channel[1]);
    // Stays -1 if the child ends without writing, and subFrameBench then reports a ratio of 0.
    double result = -1.0;
    [[maybe_unused]] const auto got = read(channel[0], &result, sizeof result);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// Compares the complete engine frame with the forward-shaded one. The scene arrays are made once,
// while oursSubFrame builds a new engine and scene graph for each thread count.
void subFrameBench(benchmark::State& state)
{
    LibraryGuard guard;
    const BenchScene scene = makeScene('d');
    for (auto _ : state) {
        for (unsigned threads : {1u, 2u, 4u, 8u}) {
            const SubFrameTimes ours = oursSubFrame(scene, threads);
            const double their = litLlvmpipeMs(scene, threads);
            const std::string n = std::to_string(threads);
            state.counters["ours_ms_" + n] = ours.whole;
            state.counters["llvmpipe_ms_" + n] = their;
            state.counters["ratio_" + n] = their > 0.0 ? ours.whole / their : 0.0;
            std::printf("sub-frame, %zu triangles, 8 point and 2 spot lights, %u threads: ours %.2f ms (",
                        scene.triangles(), threads, ours.whole);
            // Writes one counter per pass and thread count, for example "raster_ms_4", and prints
            // the same figures on one line.
            for (int p = 0; p < 6; ++p) {
                state.counters[std::string(kPassNames[p]) + "_ms_" + n] = ours.passes[p];
                std::printf("%s%s %.2f", p ? ", " : "", kPassNames[p], ours.passes[p]);
            }
            std::printf("), llvmpipe %.2f ms, ratio %.3f\n", their, their > 0.0 ? ours.whole / their : 0.0);
        }
    }
}

// ---------------------------------------------------------------- overlays

// 100k segments over the scene: widths 1 to 4, a third depth-tested, a
// third dashed where hidden, a third translucent.
struct BenchSegments {
    // [kind][width - 1]: end points, two per segment.
    std::vector<Vec3> points[3][4];
};

// Fills the twelve lists from a generator with a fixed seed. Both renderers are given the same
// returned segments, so they draw the same lines.
BenchSegments makeSegments()
{
    BenchSegments segments;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> x(-6.0f, 6.0f), y(-3.4f, 3.4f), z(-9.0f, -3.0f), step(-0.25f, 0.25f);
    for (int i = 0; i < 100000; ++i) {
        const Vec3 a(x(random), y(random), z(random));
        // The kind changes with every segment and the width with every third: i = 17 has kind 2
        // and (17 / 3) % 4 = 1, which is width 2. Each of the twelve lists gets about 8,333
        // segments.
        std::vector<Vec3>& list = segments.points[i % 3][(i / 3) % 4];
        list.push_back(a);
        // The end point lies within 0.25 of the start on each axis, so the segments are short and
        // their set-up weighs heavily against their pixels.
        list.push_back(a + Vec3(step(random), step(random), step(random)));
    }
    return segments;
}

// The sets hold plain pointers to the buffers, and the two pointer vectors keep those alive. The
// three have to be kept together for as long as the rasteriser uses the sets.
struct OurLineSets {
    std::vector<ox::oxPointer<ox::oxVertexBuffer>> vertices;
    std::vector<ox::oxPointer<ox::oxIndexBuffer>> indices;
    std::vector<sr::srLineRasterizer::tGenericLineSet> sets;
};

// Makes one line set per kind and width, twelve in all, in the same order in which the GL code
// walks its buffers.
OurLineSets ourLineSets(const BenchSegments& segments)
{
    OurLineSets out;
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    for (int kind = 0; kind < 3; ++kind)
        for (int w = 0; w < 4; ++w) {
            const std::vector<Vec3>& points = segments.points[kind][w];
            ox::oxPointer<ox::oxVertexBuffer> vb = new ox::oxVertexBuffer(attributes, int(points.size()));
            ox::oxPointer<ox::oxIndexBuffer> ib = new ox::oxIndexBuffer(int(points.size()), ox::oxIndexBuffer::IBT_32);
            for (int i = 0; i < int(points.size()); ++i) {
                vb->Position3(i) = points[std::size_t(i)];
                // Points are already stored in pairs, so the index list is just 0, 1, 2 and so on.
                ib->getData()[i] = i;
            }
            sr::srLineRasterizer::tGenericLineSet set;
            set.vertexBuffer = vb.get();
            set.indexBuffer = ib.get();
            set.width = float(w + 1);
            set.color = kind == 2 ? 0x80FF4020u : 0xFF2040FFu;
            // Only kind 1 shows its hidden parts, as dashes. The translucent kind 2 is
            // depth-tested like kind 0 and differs from it in colour.
            set.depthMode = kind == 1 ? sr::srLineRasterizer::eDashWhenHidden : sr::srLineRasterizer::eDepthTested;
            set.dashLength = kind == 1 ? 6.0f : 0.0f;
            out.sets.push_back(set);
            out.vertices.push_back(vb);
            out.indices.push_back(ib);
        }
    return out;
}

// Runs in the child: the segments as GL_LINES of the same widths (compatibility
// profile: wide and stippled lines), depth-tested against the scene drawn
// once beforehand, the translucent third blended; median ms per frame, and
// in cpuMs the median processor time of the process per frame.
double drawLinesWithLlvmpipe(const BenchScene& scene, const BenchSegments& segments, double* cpuMs)
{
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_API))
        return -1.0;
    // A 3.0 context with no core profile asked for, because line stipple and wide lines are gone
    // from or restricted in core profiles.
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return -2.0;
    GLuint frame, colour, depth;
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return -4.0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, R"(#version 130
in vec3 position;
in vec3 offset;
uniform mat4 viewProjection;
void main() { gl_Position = vec4(position + offset, 1.0) * viewProjection; })"));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, R"(#version 130
uniform vec4 colour;
void main() { gl_FragColor = colour; })"));
    // GLSL 1.30 has no layout qualifiers for inputs, so the locations are fixed here. They take
    // effect at link time and must come before it.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "offset");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return -5.0;
    glUseProgram(program);
    ox::oxCamera camera;
    benchCamera(camera);
    glUniformMatrix4fv(glGetUniformLocation(program, "viewProjection"), 1, GL_TRUE,
                       static_cast<const float*>(camera.getViewProjection()));
    const GLint colourAt = glGetUniformLocation(program, "colour");
    GLuint vao, buffers[3];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.positions.size() * sizeof(Vec3)), scene.positions.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.offsets.size() * sizeof(Vec3)), scene.offsets.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * sizeof(int)), scene.indices.data(),
                 GL_STATIC_DRAW);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The scene is drawn a single time, outside the timing, to leave the depth values against
    // which the lines are tested.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUniform4f(colourAt, 0.5f, 0.5f, 0.5f, 1.0f);
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(scene.indices.size()), GL_UNSIGNED_INT, nullptr,
                            GLsizei(scene.offsets.size()));
    // Finishes the scene before the first sample, which would otherwise pay for its triangles too.
    glFinish();

    // The lines: one buffer per set, no offset.
    glDisableVertexAttribArray(1);
    // With the array disabled the attribute takes this constant for every vertex, so the shared
    // shader adds a zero offset to the lines.
    glVertexAttrib3f(1, 0.0f, 0.0f, 0.0f);
    std::vector<GLuint> lineBuffers(12);
    glGenBuffers(12, lineBuffers.data());
    // k packs kind and width: k / 4 is the kind and k % 4 the width minus one, so k = 6 is kind 1
    // with width 3.
    for (int k = 0; k < 12; ++k) {
        const std::vector<Vec3>& points = segments.points[k / 4][k % 4];
        glBindBuffer(GL_ARRAY_BUFFER, lineBuffers[std::size_t(k)]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(points.size() * sizeof(Vec3)), points.data(), GL_STATIC_DRAW);
    }
    // Lines test depth but don't write it, so they can't hide one another and each frame meets the
    // same depth buffer as the first.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<double> times, cpuTimes;
    for (int f = 0; f < kFrames; ++f) {
        const auto start = std::chrono::steady_clock::now();
        // The clock of the whole process, so work done on the driver's own threads is counted as
        // well.
        const double cpuStart = cpuClockMs(CLOCK_PROCESS_CPUTIME_ID);
        for (int k = 0; k < 12; ++k) {
            const int kind = k / 4;
            glLineWidth(float(k % 4 + 1));
            if (kind == 1) {
                glEnable(GL_LINE_STIPPLE);
                // Each pattern bit covers 6 pixels and the bits alternate, which gives 6 on and 6
                // off, like the dash length of 6 in ourLineSets. GL applies the pattern along the
                // whole line.
                glLineStipple(6, 0x5555);
            } else {
                glDisable(GL_LINE_STIPPLE);
            }
            if (kind == 2)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            // Alpha 0.5 matters only for kind 2, the one kind drawn with blending on.
            glUniform4f(colourAt, 1.0f, 0.25f, 0.125f, kind == 2 ? 0.5f : 1.0f);
            glBindBuffer(GL_ARRAY_BUFFER, lineBuffers[std::size_t(k)]);
            // The pointer call captures the buffer bound at that moment, so it has to be repeated
            // after each bind.
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glDrawArrays(GL_LINES, 0, GLsizei(segments.points[kind][k % 4].size()));
        }
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuTimes.push_back(cpuClockMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
    }
    *cpuMs = medianMs(cpuTimes);
    // Read while the context is still current. Any GL error turns the result into -6, so a
    // rejected call can't pass for a fast frame.
    const GLenum error = glGetError();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return error == GL_NO_ERROR ? medianMs(times) : -6.0;
}

// Like llvmpipeMs, but fixed to one driver thread, and the second double carries processor time
// instead of a pixel count.
double linesLlvmpipeMs(const BenchScene& scene, const BenchSegments& segments, double* cpuMs)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        double result[2] = {0.0, 0.0};
        // The draw writes the processor time through the pointer. If it fails early that stays 0
        // and the first value is negative.
        result[0] = drawLinesWithLlvmpipe(scene, segments, &result[1]);
        [[maybe_unused]] const auto written = write(channel[1], result, sizeof result);
        _exit(0);
    }
    close(channel[1]);
    // Both values are negative by default, so overlayBench prints 0 for either ratio when nothing
    // arrives.
    double result[2] = {-1.0, -1.0};
    [[maybe_unused]] const auto got = read(channel[0], result, sizeof result);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    *cpuMs = result[1];
    return result[0];
}

// The processor time of the calling thread: on a machine shared with other
// work it shows what wall time hides.
template <class Step>
double medianThreadCpuOf(const Step& step)
{
    // Counts the calling thread alone, so the step must do its work there; time spent on helper
    // threads would be missed.
    std::vector<double> times;
    for (int frame = 0; frame < kFrames; ++frame) {
        const double start = cpuClockMs(CLOCK_THREAD_CPUTIME_ID);
        step();
        times.push_back(cpuClockMs(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    return medianMs(times);
}

// Wall time around each call, which includes waiting for any threads that the step uses. The step
// must be repeatable, as it runs kFrames times.
template <class Step>
double medianOf(const Step& step)
{
    std::vector<double> times;
    for (int frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return medianMs(times);
}

// Times what is laid over a finished image: lines, contours and the blending of a ghost buffer.
// The scene is rasterised into two draw buffers once, before the loop, and the steps then work on
// those.
void overlayBench(benchmark::State& state)
{
    LibraryGuard guard;
    const BenchScene scene = makeScene('d');
    OurScene ours(scene);
    const BenchSegments segments = makeSegments();
    OurLineSets lineSets = ourLineSets(segments);
    ox::oxCamera camera, ghostCamera;
    benchCamera(camera);
    benchCamera(ghostCamera);
    // Moves the ghost camera slightly aside and forward with the same orientation, so the two
    // buffers hold different depths for the same scene.
    ghostCamera.SetFrame(Vec3(0.2f, 0.1f, -0.5f), Vec3(0, 0, -1), Vec3(0, 1, 0), Vec3(1, 0, 0));
    ghostCamera.updateMatrices();
    // The main and a ghost draw buffer with every plane, drawn once.
    sr::srDrawBuffer buffers[2];
    for (int b = 0; b < 2; ++b) {
        // A rasteriser is needed just for this one draw; the buffers outlive it and keep the
        // result.
        sr::srRasterizer rasterizer;
        rasterizer.setNoThreads(8);
        rasterizer.setCamera(b == 0 ? &camera : &ghostCamera);
        rasterizer.setSceneHierarchy(&ours.hierarchy);
        // The later passes read more than depth and ids, so the planes are selected here, before
        // the buffer is given its size.
        buffers[b].editScreenBuffer().setContents(0x1F);
        buffers[b].setTilePixelSize(128);
        buffers[b].setScreenSize(kWidth, kHeight);
        buffers[b].editScreenBuffer().clearBuffers(0x1F);
        buffers[b].clearTileHierarchies();
        rasterizer.setDrawBuffer(&buffers[b]);
        rasterizer.renderScene();
    }
    for (auto _ : state) {
        sr::srLineRasterizer lines;
        lines.setCamera(&camera);
        lines.setDrawBuffer(&buffers[0]);
        lines.setCurrentLines(lineSets.sets);
        // The lines are drawn over the same buffer in every repetition with no clear in between. A
        // second series follows for processor time, so the two medians come from different runs.
        const double ourLines = medianOf([&] { lines.renderLines(); });
        const double ourLinesCpu = medianThreadCpuOf([&] { lines.renderLines(); });
        double theirLinesCpu = 0.0;
        const double theirLines = linesLlvmpipeMs(scene, segments, &theirLinesCpu);
        state.counters["lines_ours_ms"] = ourLines;
        state.counters["lines_llvmpipe_ms"] = theirLines;
        state.counters["lines_ours_cpu_ms"] = ourLinesCpu;
        state.counters["lines_llvmpipe_cpu_ms"] = theirLinesCpu;
        std::printf("100k segments: ours %.2f ms, llvmpipe (1 thread) %.2f ms, ratio %.3f; processor time: ours %.2f "
                    "ms, llvmpipe %.2f ms, ratio %.3f\n",
                    ourLines, theirLines, theirLines > 0.0 ? ourLines / theirLines : 0.0, ourLinesCpu, theirLinesCpu,
                    theirLinesCpu > 0.0 ? ourLinesCpu / theirLinesCpu : 0.0);
        // The lines ran on one thread in llvmpipe, but contouring and blending have no counterpart
        // there and are compared with themselves across thread counts.
        for (unsigned threads : {1u, 2u, 4u, 8u}) {
            sr::srGeometryContouring contouring;
            contouring.setCamera(&camera);
            contouring.setContouringMode(1);
            contouring.setDrawBuffer(&buffers[0]);
            contouring.setNoThreads(threads);
            // Only the call is inside the lambda; creating and configuring the object stays
            // untimed.
            const double contour = medianOf([&] { contouring.computeContouring(); });
            sr::srDepthDrivenBlending blending;
            blending.setNoThreads(threads);
            // The ghost buffer is passed first and the main one second.
            blending.setBuffers(&buffers[1], &buffers[0]);
            const double blend = medianOf([&] { blending.blendBuffers(); });
            const std::string n = std::to_string(threads);
            state.counters["contouring_ms_" + n] = contour;
            state.counters["blending_ms_" + n] = blend;
            std::printf("1920 x 1080, %u threads: contouring (mode 1) %.2f ms, ghost blending %.2f ms\n", threads,
                        contour, blend);
        }
    }
}

} // namespace

// One iteration is enough, because the functions repeat each frame kFrames times themselves and
// take the median. More iterations would only overwrite the counters.
BENCHMARK_CAPTURE(rasterBench, a_mesh_in_full_view, 'a')->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterBench, b_instances_behind_a_wall, 'b')->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterBench, c_subpixel_triangles, 'c')->Iterations(1)->Unit(benchmark::kMillisecond);
// The flattened 10M-triangle instanced scene drawn by renderScene each frame,
// on 1, 2, 4 and 8 threads, with the cost of starting a batch's threads.
// Goals: at least 2x faster than llvmpipe on the same cores, at least 5x from
// 1 to 8 threads.
BENCHMARK_CAPTURE(rasterBench, d_instanced_spheres_in_depth, 'd')->Iterations(1)->Unit(benchmark::kMillisecond);
// One whole lit sub-frame of the engine (steady scene update, set-up,
// rasterising, lighting with 8 point and 2 spot lights, reordering,
// accumulation) over the same scene, per pass, against llvmpipe drawing it
// with the same lights in a forward shader. Goal: at least 2x faster.
BENCHMARK(subFrameBench)->Iterations(1)->Unit(benchmark::kMillisecond);
// 100k segments over the same scene against llvmpipe's GL_LINES on one
// thread (goal: no slower), and contouring and ghost blending per thread count.
BENCHMARK(overlayBench)->Iterations(1)->Unit(benchmark::kMillisecond);
