// How llvmpipe's frame cost depends on the way many small meshes are drawn:
// the viewer's many-part model, 10,000 distinct spheres of 240 triangles
// (the start-up benchmark's OBJ, 2.4 million triangles), drawn with GL alone
// into a G-buffer's three RGBA16F targets and a depth buffer at 1280 x 720,
// the camera orbiting the grid, in three ways:
//  - "separate": each sphere with its own vertex and index buffer, its
//    world matrix and material in uniforms, buffers bound and attributes set
//    for each draw, one glDrawElements per sphere, as a renderer that draws
//    mesh by mesh does;
//  - "multidraw": every sphere packed into one shared vertex and index
//    buffer, one glMultiDrawElementsIndirect, each draw's world matrix read
//    from a texture buffer at the draw's base instance;
//  - "merged": the packed buffers drawn as one mesh in one glDrawElements.
// Each with back faces drawn ("cull:0", as the viewer starts) and culled
// ("cull:1"). llvmpipe shades the vertices, clips, sets up and bins the
// triangles on the thread that issues the calls, and only rasterises on its
// worker threads: the time to issue a frame is nearly the whole frame in
// every way, packing 10,000 draws into one call saves little of it, and
// culling the back faces, which drops half of the triangles before their
// setup, saves more. A frame of many small meshes costs their triangles,
// not their draws. Counters: "ms/frame" (median over the frames, to the end
// of glFinish), "submit_ms" (median time to issue the frame's calls, before
// glFinish), "calls" (GL draw calls a frame), "triangles", "covered" (the
// share of the view the last frame drew: the same in every way). Run under
// xvfb-run -a -s "-screen 0 1280x720x24"; LP_NUM_THREADS is 4 unless the
// environment sets it.
#include "rendering/bench/oxBenchBoxScene.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/camera/oxCamera.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 100;
constexpr int kWarmUp = 5;
constexpr float kAspect = float(kWidth) / float(kHeight);

enum class DrawPath { Separate, MultiDraw, Merged };

const char* const kFragmentShader = R"(#version 330
in vec3 normal;
flat in int material;
layout(location = 0) out vec4 normals;
layout(location = 1) out vec4 colour;
layout(location = 2) out vec4 depth;
void main()
{
    normals = vec4(normalize(normal) * 0.5 + 0.5, 1.0);
    colour = vec4(float(material & 1), 0.5, 0.5, 1.0);
    depth = vec4(gl_FragCoord.z);
}
)";

const char* const kUniformVertexShader = R"(#version 330
uniform mat4 world;
uniform mat4 viewProjection;
uniform int materialId;
in vec3 position;
in vec3 vertexNormal;
out vec3 normal;
flat out int material;
void main()
{
    normal = mat3(world) * vertexNormal;
    material = materialId;
    gl_Position = viewProjection * (world * vec4(position, 1.0));
}
)";

// The draw's number comes in as an instanced attribute: the base instance of
// an indirect draw offsets it, with no need for gl_DrawID.
const char* const kTableVertexShader = R"(#version 330
uniform mat4 viewProjection;
uniform samplerBuffer worlds;
in vec3 position;
in vec3 vertexNormal;
in float drawId;
out vec3 normal;
flat out int material;
void main()
{
    int at = int(drawId) * 4;
    mat4 world = mat4(texelFetch(worlds, at), texelFetch(worlds, at + 1), texelFetch(worlds, at + 2),
                      texelFetch(worlds, at + 3));
    normal = mat3(world) * vertexNormal;
    material = int(drawId);
    gl_Position = viewProjection * (world * vec4(position, 1.0));
}
)";

GLuint compileProgram(const char* vertexSource, std::string& error)
{
    auto compile = [&error](GLenum type, const char* source) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            error = log;
        }
        return shader;
    };
    const GLuint program = glCreateProgram();
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "vertexNormal");
    glBindAttribLocation(program, 2, "drawId");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok && error.empty()) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        error = log;
    }
    return error.empty() ? program : 0;
}

struct DrawCommand {
    GLuint count;
    GLuint instances;
    GLuint firstIndex;
    GLint baseVertex;
    GLuint baseInstance;
};

// The spheres in GL buffers for the three ways, the G-buffer they are drawn
// into and the programs, made once for the whole program.
class DrawWorld {
public:
    DrawWorld()
    {
        if (!ox::test::oxTestGLContext::makeCurrent(error))
            return;
        if (!GLEW_VERSION_4_3) {
            error = "GL 4.3 (multi-draw indirect) is not there";
            return;
        }
        const ox::bench::SphereGrid grid = ox::bench::makeSphereGrid();
        triangles = grid.triangles;
        makeTargets();
        uniformProgram = compileProgram(kUniformVertexShader, error);
        tableProgram = compileProgram(kTableVertexShader, error);
        if (!uniformProgram || !tableProgram)
            return;
        const std::size_t count = grid.spheres.size();
        meshes.resize(count);
        std::vector<float> packedVertices;
        std::vector<uint32_t> packedIndices;
        std::vector<float> drawIds;
        std::vector<float> worlds;
        for (std::size_t k = 0; k < count; ++k) {
            const ox::bench::SphereMesh& sphere = grid.spheres[k];
            const std::size_t vertexCount = sphere.positions.size() / 3;
            std::vector<float> interleaved;
            interleaved.reserve(vertexCount * 6);
            for (std::size_t v = 0; v < vertexCount; ++v) {
                interleaved.insert(interleaved.end(), &sphere.positions[3 * v], &sphere.positions[3 * v] + 3);
                interleaved.insert(interleaved.end(), &sphere.normals[3 * v], &sphere.normals[3 * v] + 3);
            }
            Mesh& mesh = meshes[k];
            mesh.count = GLsizei(sphere.indices.size());
            mesh.material = sphere.colour;
            glGenBuffers(1, &mesh.vertices);
            glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * 4), interleaved.data(), GL_STATIC_DRAW);
            glGenBuffers(1, &mesh.indices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sphere.indices.size() * 4), sphere.indices.data(),
                         GL_STATIC_DRAW);
            commands.push_back({GLuint(sphere.indices.size()), 1, GLuint(packedIndices.size()),
                                GLint(packedVertices.size() / 6), GLuint(k)});
            for (const uint32_t index : sphere.indices)
                mergedIndices.push_back(index + uint32_t(packedVertices.size() / 6));
            packedIndices.insert(packedIndices.end(), sphere.indices.begin(), sphere.indices.end());
            packedVertices.insert(packedVertices.end(), interleaved.begin(), interleaved.end());
            drawIds.push_back(float(k));
            // The positions are the model's: each world matrix is the
            // identity, read as it would be if it were not.
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            worlds.insert(worlds.end(), identity, identity + 16);
        }
        worldMatrices = worlds;
        glGenBuffers(1, &packedVertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, packedVertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(packedVertices.size() * 4), packedVertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &drawIdBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, drawIdBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(drawIds.size() * 4), drawIds.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &packedIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, packedIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(packedIndices.size() * 4), packedIndices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &mergedIndexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mergedIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mergedIndices.size() * 4), mergedIndices.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &commandBuffer);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, commandBuffer);
        glBufferData(GL_DRAW_INDIRECT_BUFFER, GLsizeiptr(commands.size() * sizeof(DrawCommand)), commands.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &worldBuffer);
        glBindBuffer(GL_TEXTURE_BUFFER, worldBuffer);
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(worlds.size() * 4), worlds.data(), GL_STATIC_DRAW);
        glGenTextures(1, &worldTexture);
        glBindTexture(GL_TEXTURE_BUFFER, worldTexture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, worldBuffer);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        centre = grid.centre;
        radius = grid.radius;
        camera = new ox::oxCamera();
        const GLenum status = glGetError();
        if (status != GL_NO_ERROR)
            error = "GL error " + std::to_string(status) + " while uploading";
        else
            ready = true;
    }

    // Issues frame `frame` of the orbit; the milliseconds it took to issue.
    double draw(DrawPath path, int frame)
    {
        ox::bench::orbitCamera(*camera, centre, radius, frame, kFrames, kAspect);
        const float* viewProjection = static_cast<const float*>(camera->getViewProjection());
        const Clock::time_point start = Clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (path == DrawPath::Separate) {
            glUseProgram(uniformProgram);
            glUniformMatrix4fv(glGetUniformLocation(uniformProgram, "viewProjection"), 1, GL_FALSE, viewProjection);
            const GLint world = glGetUniformLocation(uniformProgram, "world");
            const GLint material = glGetUniformLocation(uniformProgram, "materialId");
            glDisableVertexAttribArray(2);
            for (std::size_t k = 0; k < meshes.size(); ++k) {
                const Mesh& mesh = meshes[k];
                glUniformMatrix4fv(world, 1, GL_FALSE, &worldMatrices[16 * k]);
                glUniform1i(material, mesh.material);
                glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
                glEnableVertexAttribArray(0);
                glEnableVertexAttribArray(1);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
                glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
                glDrawElements(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr);
            }
        } else {
            glUseProgram(tableProgram);
            glUniformMatrix4fv(glGetUniformLocation(tableProgram, "viewProjection"), 1, GL_FALSE, viewProjection);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_BUFFER, worldTexture);
            glUniform1i(glGetUniformLocation(tableProgram, "worlds"), 0);
            glBindBuffer(GL_ARRAY_BUFFER, packedVertexBuffer);
            glEnableVertexAttribArray(0);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
            if (path == DrawPath::MultiDraw) {
                glBindBuffer(GL_ARRAY_BUFFER, drawIdBuffer);
                glEnableVertexAttribArray(2);
                glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 4, nullptr);
                glVertexAttribDivisor(2, 1);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, packedIndexBuffer);
                glBindBuffer(GL_DRAW_INDIRECT_BUFFER, commandBuffer);
                glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, GLsizei(commands.size()), 0);
            } else {
                glDisableVertexAttribArray(2);
                glVertexAttrib1f(2, 0.0f);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mergedIndexBuffer);
                glDrawElements(GL_TRIANGLES, GLsizei(mergedIndices.size()), GL_UNSIGNED_INT, nullptr);
            }
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Draw calls a frame of `path` issues.
    std::size_t calls(DrawPath path) const { return path == DrawPath::Separate ? meshes.size() : 1; }

    // The share of the view's pixels the last frame drew.
    double covered()
    {
        std::vector<uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::size_t drawn = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            drawn += pixels[i] != 0 ? 1 : 0;
        return double(drawn) / double(std::size_t(kWidth) * kHeight);
    }

    bool ready = false;
    std::string error;
    std::size_t triangles = 0;

private:
    struct Mesh {
        GLuint vertices = 0;
        GLuint indices = 0;
        GLsizei count = 0;
        int material = 0;
    };

    void makeTargets()
    {
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLuint targets[3] = {};
        glGenTextures(3, targets);
        for (int k = 0; k < 3; ++k) {
            glBindTexture(GL_TEXTURE_2D, targets[k]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + k), GL_TEXTURE_2D, targets[k], 0);
        }
        GLuint depth = 0;
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const GLenum buffers[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        glDrawBuffers(3, buffers);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            error = "the G-buffer is not complete";
        glEnable(GL_DEPTH_TEST);
    }

    std::vector<Mesh> meshes;
    std::vector<float> worldMatrices;
    std::vector<DrawCommand> commands;
    std::vector<uint32_t> mergedIndices;
    GLuint framebuffer = 0;
    GLuint uniformProgram = 0;
    GLuint tableProgram = 0;
    GLuint packedVertexBuffer = 0;
    GLuint packedIndexBuffer = 0;
    GLuint mergedIndexBuffer = 0;
    GLuint drawIdBuffer = 0;
    GLuint commandBuffer = 0;
    GLuint worldBuffer = 0;
    GLuint worldTexture = 0;
    GLuint vertexArray = 0;
    Wm4::Vector3<float> centre;
    float radius = 0.0f;
    ox::oxPointer<ox::oxCamera> camera;
};

DrawWorld& world()
{
    static DrawWorld instance;
    return instance;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_DrawPaths(benchmark::State& state, DrawPath path)
{
    setenv("LP_NUM_THREADS", "4", 0);
    DrawWorld& w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    const bool culling = state.range(0) != 0;
    if (culling)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    std::vector<double> frames;
    std::vector<double> submits;
    for (auto _ : state) {
        frames.clear();
        submits.clear();
        for (int i = 0; i < kWarmUp + kFrames; ++i) {
            const Clock::time_point start = Clock::now();
            const double submit = w.draw(path, i);
            glFinish();
            if (i < kWarmUp)
                continue;
            submits.push_back(submit);
            frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        state.SetIterationTime(median(frames) / 1000.0);
    }
    if (glGetError() != GL_NO_ERROR) {
        state.SkipWithError("GL error while drawing");
        return;
    }
    const double share = w.covered();
    state.counters["ms/frame"] = median(frames);
    state.counters["submit_ms"] = median(submits);
    state.counters["calls"] = double(w.calls(path));
    state.counters["triangles"] = double(w.triangles);
    state.counters["covered"] = share;
    if (share <= 0.0)
        state.SkipWithError("the frame drew nothing");
}

// Back faces drawn and culled, one timed run each.
void drawPathRuns(benchmark::internal::Benchmark* runs)
{
    runs->ArgName("cull")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(BM_DrawPaths, separate, DrawPath::Separate)->Apply(drawPathRuns);
BENCHMARK_CAPTURE(BM_DrawPaths, multidraw, DrawPath::MultiDraw)->Apply(drawPathRuns);
BENCHMARK_CAPTURE(BM_DrawPaths, merged, DrawPath::Merged)->Apply(drawPathRuns);
