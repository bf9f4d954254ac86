/*
 * Checks skinning by bones along two paths: one puts bone transforms in a palette texture for a
 * vertex shader to read, the other moves the vertices on the CPU. Small meshes are built by hand
 * with known weights and offsets, a controller is attached, and Update either converts the vertex
 * buffer and fills the palette or falls back to the CPU. The tests then read back the texture, the
 * buffers, the warnings and the culling modes. A shader run through transform feedback ties both
 * paths together by comparing their positions and normals. The controller must be attached to its
 * mesh before the first Update, and the texture and new buffer may be read only after it.
 */
#include "rendering/device/oxSkinController.h"
#include "rendering/device/oxSkinControllerUtils.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ox;
using SkinV3 = Wm4::Vector3<float>;

namespace {

// Joins consecutive points into triangles, so six points give (0,1,2) and (3,4,5). One or two
// leftover points stay in the vertex buffer but get no index.
oxPointer<oxGeometry> skinTestMesh(const std::vector<SkinV3>& points)
{
    std::vector<int> indices;
    // Adding to i rather than subtracting from size() keeps an empty list from wrapping the
    // unsigned size around.
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        indices.insert(indices.end(), {int(i), int(i + 1), int(i + 2)});
    return new oxGeometry(test::makeTestVertices(points, test::oxTestMeshLayout{}),
                          test::makeTestIndices(indices), false, -2);
}

// Bones at (b, 0, 0) and one vertex per bone, carried by its bone alone.
struct SkinTestRow {
    // Declared first and so destroyed last: the raw pointers in bones rely on this node to keep
    // the bones alive while the skin still exists.
    oxPointer<oxNode> parent = new oxNode;
    std::vector<oxNode*> bones;
    oxPointer<oxGeometry> mesh;
    oxPointer<oxSkinController> skin;

    explicit SkinTestRow(int boneCount)
    {
        // Pads the vertex count up to a multiple of three so that every vertex falls in a
        // triangle. 146 bones leave a remainder of 2 and get one extra point, making 147; with 147
        // bones the outer modulo turns 3 into 0 and nothing is added.
        std::vector<SkinV3> points(size_t(boneCount) + size_t((3 - boneCount % 3) % 3), SkinV3(0, 0, 0));
        const int vertices = int(points.size());
        std::vector<float> weights(size_t(vertices) * size_t(boneCount), 0.0f);
        std::vector<SkinV3> offsets(weights.size(), SkinV3(0, 0, 0));
        for (int b = 0; b < boneCount; ++b) {
            oxNode* bone = new oxNode;
            parent->attachChild(bone);
            bone->editWorldTransform(true).SetTranslate(SkinV3(float(b), 0, 0));
            bones.push_back(bone);
            // The table has one row per vertex and one column per bone, so this sets the diagonal.
            // With zero offsets, vertex b must land exactly on bone b's translation.
            weights[size_t(b) * size_t(boneCount) + size_t(b)] = 1.0f;
        }
        // Padding vertices follow bone 0, which keeps their total weight at 1 like the others.
        for (int v = boneCount; v < vertices; ++v)
            weights[size_t(v) * size_t(boneCount)] = 1.0f;
        mesh = skinTestMesh(points);
        skin = new oxSkinController(vertices, boneCount, bones, weights, offsets);
        mesh->AttachController(skin.get());
    }
};

std::vector<float> skinTestReadPalette(uint32_t texture)
{
    // Prefilled with -1 so that a failed read can't pass for the zeros expected past the last
    // bone. The vector must hold the whole texture level, because glGetTexImage takes no size
    // limit.
    std::vector<float> texels(size_t(oxSkinController::sPaletteFloats), -1.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

} // namespace

using GLSkinController = ox::test::oxTestGL;

TEST_F(GLSkinController, PaletteLayoutAndTheBoneLimit)
{
    SkinTestRow limit(oxSkinController::sMaxNbBones);
    // The capture starts before Update because the fallback announces itself on stderr; empty
    // output shows that 146 bones raised no warning.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(limit.skin->Update(1.0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(limit.skin->isGPUAccelerationEnabled()) << "146 bones stay on the GPU";
    ASSERT_NE(limit.skin->getOpenGLTexID(), 0u);
    EXPECT_EQ(test::takeGLErrors(), "");

    const std::vector<float> texels = skinTestReadPalette(limit.skin->getOpenGLTexID());
    const float* written = limit.skin->getPalette();
    ASSERT_NE(written, nullptr);
    // Exact comparison is fair here: unrotated bones at whole-number positions give small whole
    // numbers that survive the trip through the texture.
    for (int i = 0; i < oxSkinController::sPaletteFloats; ++i)
        ASSERT_EQ(texels[size_t(i)], written[i]) << "float " << i << " as uploaded";
    // Reads texel t as three floats, counting on across texture rows: texel 514 is floats 1542 to
    // 1544.
    auto texel = [&](int t) { return SkinV3(texels[size_t(3 * t)], texels[size_t(3 * t + 1)], texels[size_t(3 * t + 2)]); };
    // A bone takes seven texels: three position rows, one translation, three normal rows. Bone 0
    // is untransformed, so both sets of rows are the identity.
    EXPECT_EQ(texel(0), SkinV3(1, 0, 0)) << "bone 0's first position row";
    EXPECT_EQ(texel(3), SkinV3(0, 0, 0)) << "bone 0's translation";
    EXPECT_EQ(texel(4), SkinV3(1, 0, 0)) << "bone 0's first normal row";
    EXPECT_EQ(texel(6), SkinV3(0, 0, 1)) << "bone 0's last normal row";
    // Seven does not divide the row width of 512, so a bone's block can straddle two texture rows.
    // Bone 73 is that case, and a reader must wrap each texel separately, not just the start of
    // the block.
    EXPECT_EQ(7 * 73, oxSkinController::sPaletteWidth - 1) << "bone 73 starts at texel 511";
    EXPECT_EQ(texel(511), SkinV3(1, 0, 0)) << "bone 73's first row ends the first texture row";
    EXPECT_EQ(texel(512), SkinV3(0, 1, 0)) << "and its second starts the second";
    EXPECT_EQ(texel(514), SkinV3(73, 0, 0)) << "bone 73's translation";
    // 7 * 145 + 3 is texel 1018; the last bone's block ends at 1021, which makes 1022 the first
    // unused texel.
    EXPECT_EQ(texel(7 * 145 + 3), SkinV3(145, 0, 0)) << "the last bone";
    EXPECT_EQ(texel(1022), SkinV3(0, 0, 0)) << "past the bones the palette stays zero";

    // A moved bone reaches the texture at the next update.
    limit.bones[73]->editWorldTransform(true).SetTranslate(SkinV3(5, 6, 7));
    ASSERT_TRUE(limit.skin->Update(2.0));
    // Texel 514 holds bone 73's translation, and the + 1 picks its y value, float 1543.
    EXPECT_EQ(skinTestReadPalette(limit.skin->getOpenGLTexID())[3 * 514 + 1], 6.0f);

    SkinTestRow over(oxSkinController::sMaxNbBones + 1);
    // Kept to compare identity later: conversion for the GPU swaps in another buffer, while the
    // fallback must write into this one.
    const oxVertexBuffer* before = over.mesh->getVertexBuffer();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(over.skin->Update(1.0));
    // Compared as a whole, so the warning must appear once for the skin and not once per bone or
    // vertex.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning : this skin has too many bones attached, hardware acceleration for skinning will be disabled");
    EXPECT_FALSE(over.skin->isGPUAccelerationEnabled());
    EXPECT_EQ(over.skin->getOpenGLTexID(), 0u);
    EXPECT_EQ(over.mesh->getVertexBuffer(), before) << "the CPU skins the buffer in place";
    // Vertex 146 hangs on bone 146 with a zero offset, so it moves from the origin to that bone's
    // position.
    EXPECT_EQ(before->Position3(146), SkinV3(146, 0, 0)) << "CPU skinning ran";
}

TEST_F(GLSkinController, FourInfluencesConvertAndFiveFallBackToTheCpu)
{
    struct Row {
        const char* name;
        int influences;
        bool gpu;
    };
    // The two cases sit on either side of the limit of four influences per vertex; one vertex over
    // it sends the whole skin to the CPU.
    for (const Row& row : {Row{"four influences", 4, true}, Row{"five influences", 5, false}}) {
        const int bones = 5;
        std::vector<oxNode*> nodes;
        oxPointer<oxNode> parent = new oxNode;
        for (int b = 0; b < bones; ++b) {
            nodes.push_back(new oxNode);
            parent->attachChild(nodes.back());
            nodes.back()->editWorldTransform(true).SetTranslate(SkinV3(0, float(b), 0));
        }
        // Vertex 0 spreads over the first `influences` bones; 1 and 2 follow bone 4.
        std::vector<float> weights(3 * bones, 0.0f);
        std::vector<SkinV3> offsets(3 * bones, SkinV3(0, 0, 0));
        // Weights sum to 1 in both cases: four times 0.25 or five times 0.2. The offsets (1,0,0),
        // (2,0,0) and so on differ by bone, so a swapped slot would show.
        for (int b = 0; b < row.influences; ++b) {
            weights[size_t(b)] = 1.0f / float(row.influences);
            offsets[size_t(b)] = SkinV3(float(b + 1), 0, 0);
        }
        // Row 1 of the weight table starts at index 5, so bone 4 is at index 9; for vertex 2 it is
        // at 14.
        weights[bones + 4] = 1.0f;
        weights[2 * bones + 4] = 1.0f;
        oxPointer<oxGeometry> mesh = skinTestMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        // Gives one normal a known value, to be found again in the converted buffer.
        mesh->getVertexBuffer()->Normal3(1) = SkinV3(0, 0, 1);
        // After a conversion this pointer serves for comparison only, since the mesh no longer
        // uses that buffer.
        const oxVertexBuffer* before = mesh->getVertexBuffer();
        oxPointer<oxSkinController> skin = new oxSkinController(3, bones, nodes, weights, offsets);
        mesh->AttachController(skin.get());
        // Set to true beforehand so that finding it false after Update proves the conversion
        // cleared it.
        mesh->setResourcesUpToDate(true);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(skin->Update(1.0)) << "case " << row.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(skin->isGPUAccelerationEnabled(), row.gpu) << "case " << row.name;
        const oxVertexBuffer* after = mesh->getVertexBuffer();
        if (!row.gpu) {
            EXPECT_EQ(err, "Warning : this vertex has too many bones attached, hardware acceleration for skinning "
                           "will be disabled");
            EXPECT_EQ(after, before) << "the geometry keeps its buffer";
            EXPECT_FALSE(after->GetAttributes().HasBlendIndices());
            // Bone 4 sits at (0,4,0) and vertex 1 has a zero offset with full weight, so the rest
            // position (1,0,0) plays no part in the result.
            EXPECT_EQ(after->Position3(1), SkinV3(0, 4, 0)) << "skinned on the CPU";
            continue;
        }
        EXPECT_EQ(err, "");
        ASSERT_NE(after, before) << "case " << row.name;
        EXPECT_FALSE(mesh->areResourcesUpToDate()) << "the new buffer must be uploaded";
        EXPECT_NE(mesh->getDirtinessFlags() & SF_MATERIAL, 0u);
        const oxAttributes& layout = after->GetAttributes();
        EXPECT_EQ(layout.GetBlendIndicesChannels(), 4);
        EXPECT_EQ(layout.GetBlendWeightChannels(), 4);
        // Comes before the loops because they query sets up to 6. Sets 0 to 2 stay empty in this
        // mesh, and sets 3 to 6 carry one three-float offset per influence.
        EXPECT_GE(layout.GetMaxTCoords(), 7);
        for (int set = 0; set < 3; ++set)
            EXPECT_EQ(layout.GetTCoordChannels(set), 0) << "set " << set;
        for (int set = 3; set < 7; ++set)
            EXPECT_EQ(layout.GetTCoordChannels(set), 3) << "set " << set;
        EXPECT_EQ(after->Normal3(1), SkinV3(0, 0, 1)) << "the old channels are copied";
        EXPECT_EQ(after->Position3(1), SkinV3(1, 0, 0)) << "the GPU path leaves positions alone";
        // Influence j of vertex 0 is bone j, and its offset travels in texture coordinate set 3 +
        // j: slot 2 holds bone 2, weight 0.25 and offset (3,0,0).
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(after->BlendIndices4(0)[j], float(j));
            EXPECT_FLOAT_EQ(after->BlendWeight4(0)[j], 0.25f);
            EXPECT_EQ(after->TCoord3(3 + j, 0), SkinV3(float(j + 1), 0, 0));
        }
        // The single influence is packed into slot 0 although its bone is number 4. The empty
        // slots name bone 0, a real bone, so only their zero weight keeps it from pulling on the
        // vertex.
        EXPECT_EQ(after->BlendIndices4(1), Wm4::Vector4<float>(4, 0, 0, 0));
        EXPECT_EQ(after->BlendWeight4(1), Wm4::Vector4<float>(1, 0, 0, 0)) << "unused slots weigh nothing";
        EXPECT_EQ(after->TCoord3(4, 1), SkinV3(0, 0, 0));
    }
}

namespace {

// Spells out how a shader must read the palette. A bone's block starts at texel 7 * bone, and the
// % 512 and / 512 must agree with the palette width: for bone 73, t is 511 in row 0 while t + 1 is
// column 0 of row 1. Positions use the per-bone offsets plus the translation; normals start four
// texels further on and take no translation. texelFetch reads exact texels, free of filtering.
const char* const kSkinTestVertexShader = R"(#version 130
uniform sampler2D palette;
in vec4 boneIndex;
in vec4 boneWeight;
in vec3 normal;
in vec3 offset0;
in vec3 offset1;
in vec3 offset2;
in vec3 offset3;
out vec3 skinnedPosition;
out vec3 skinnedNormal;
vec3 texel(int t) { return texelFetch(palette, ivec2(t % 512, t / 512), 0).rgb; }
vec3 carry(float bone, vec3 o)
{
    int t = 7 * int(bone);
    return o.x * texel(t) + o.y * texel(t + 1) + o.z * texel(t + 2) + texel(t + 3);
}
vec3 turn(float bone, vec3 n)
{
    int t = 7 * int(bone) + 4;
    return n.x * texel(t) + n.y * texel(t + 1) + n.z * texel(t + 2);
}
void main()
{
    skinnedPosition = boneWeight.x * carry(boneIndex.x, offset0) + boneWeight.y * carry(boneIndex.y, offset1)
                    + boneWeight.z * carry(boneIndex.z, offset2) + boneWeight.w * carry(boneIndex.w, offset3);
    skinnedNormal = normalize(boneWeight.x * turn(boneIndex.x, normal) + boneWeight.y * turn(boneIndex.y, normal)
                    + boneWeight.z * turn(boneIndex.z, normal) + boneWeight.w * turn(boneIndex.w, normal));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// Runs the converted vertices through the palette in a vertex shader and
// captures position and normal of each with transform feedback.
std::vector<float> skinTestOnTheGpu(const oxVertexBuffer& buffer, uint32_t palette, std::string& error)
{
    std::vector<float> captured;
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &kSkinTestVertexShader, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char log[2048] = {};
    // On failure the result stays empty and error holds the log, so callers must look at error
    // before indexing the result.
    if (!ok) {
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = std::string("compile: ") + log;
        glDeleteShader(shader);
        return captured;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    const char* varyings[] = {"skinnedPosition", "skinnedNormal"};
    // Captured outputs take effect only at link time, so they are named before glLinkProgram.
    // Interleaving yields six floats per vertex, position first and then normal.
    glTransformFeedbackVaryings(program, 2, varyings, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(program);
        glDeleteShader(shader);
        return captured;
    }
    const oxAttributes& layout = buffer.GetAttributes();
    const int count = buffer.GetVertexQuantity();
    GLuint vbo = 0;
    GLuint feedback = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, buffer.GetChannelQuantityByte(), buffer.getDataByte(), GL_STATIC_DRAW);
    struct Input {
        const char* name;
        oxAttributes::Channel channel;
        int set;
        int size;
    };
    // Pairs shader inputs with buffer channels; the offsets come from texture coordinate sets 3 to
    // 6, where the conversion put them.
    const Input inputs[] = {{"boneIndex", oxAttributes::CH_BLENDINDICES, 0, 4},
                            {"boneWeight", oxAttributes::CH_BLENDWEIGHT, 0, 4},
                            {"normal", oxAttributes::CH_NORMAL, 0, 3},
                            {"offset0", oxAttributes::CH_TCOORD, 3, 3},
                            {"offset1", oxAttributes::CH_TCOORD, 4, 3},
                            {"offset2", oxAttributes::CH_TCOORD, 5, 3},
                            {"offset3", oxAttributes::CH_TCOORD, 6, 3}};
    std::vector<GLint> enabled;
    for (const Input& input : inputs) {
        const GLint location = glGetAttribLocation(program, input.name);
        // A negative location means the linked program has no such active input; cast to unsigned
        // it would become a huge, invalid index.
        if (location < 0)
            continue;
        glEnableVertexAttribArray(GLuint(location));
        // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is read as a byte offset
        // into that buffer, hence the cast.
        glVertexAttribPointer(GLuint(location), input.size, GL_FLOAT, GL_FALSE, buffer.GetVertexSizeByte(),
                              reinterpret_cast<const void*>(intptr_t(layout.GetOffsetByte(input.channel, input.set))));
        enabled.push_back(location);
    }
    glGenBuffers(1, &feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
    // Room for six floats per vertex: six vertices need 36 floats, or 144 bytes.
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(count) * 6 * sizeof(float), nullptr, GL_STREAM_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, palette);
    // The sampler takes the texture unit's number, not the texture's name, and glUniform1i acts on
    // the program in use, so glUseProgram has to come first.
    glUniform1i(glGetUniformLocation(program, "palette"), 0);
    // Only the captured outputs matter, so rasterization is off and no fragment shader is needed.
    // Drawing points keeps one output per vertex in buffer order, and the feedback mode must match
    // the draw mode.
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, count);
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    captured.assign(size_t(count) * 6, 0.0f);
    // Returns the finished results without an explicit wait, since the read is ordered after the
    // draw.
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(captured.size() * sizeof(float)), captured.data());

    // Puts back the state changed above, so that later drawing in this context doesn't read from
    // the deleted buffers.
    for (GLint location : enabled)
        glDisableVertexAttribArray(GLuint(location));
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &feedback);
    glDeleteBuffers(1, &vbo);
    glDeleteProgram(program);
    glDeleteShader(shader);
    return captured;
}

} // namespace

// The same skin, once through the palette in a shader and once on the CPU:
// rotated, scaled and translated bones, vertices over one to four of them.
TEST_F(GLSkinController, GpuSkinningMatchesTheCpu)
{
    const std::vector<SkinV3> rest{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    const int bones = 4;
    const int vertices = int(rest.size());
    std::vector<float> weights(size_t(vertices * bones), 0.0f);
    // Each row sums to 1. The last vertex uses bones 1 and 3 but not 0 or 2, so the conversion
    // must pack influences that are not adjacent.
    const float spread[6][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.2f, 0.3f, 0.5f, 0},
                                {0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 1}, {0, 0.7f, 0, 0.3f}};
    for (int v = 0; v < vertices; ++v)
        for (int b = 0; b < bones; ++b)
            weights[size_t(v * bones + b)] = spread[v][b];
    // Filled in the same vertex-by-bone order as the weights. The shift of 0.1 per bone makes an
    // offset paired with the wrong bone change the result.
    std::vector<SkinV3> offsets;
    for (int v = 0; v < vertices; ++v)
        for (int b = 0; b < bones; ++b)
            offsets.push_back(rest[size_t(v)] + SkinV3(0.1f * float(b), 0, 0));

    struct Rig {
        oxPointer<oxNode> parent = new oxNode;
        std::vector<oxNode*> nodes;
        oxPointer<oxGeometry> mesh;
    };
    // Builds a separate skeleton and mesh per path, because skinning writes to the mesh's buffer
    // or replaces it. Bones start untransformed.
    auto makeRig = [&](const std::vector<SkinV3>& points) {
        Rig rig;
        for (int b = 0; b < bones; ++b) {
            rig.nodes.push_back(new oxNode);
            rig.parent->attachChild(rig.nodes.back());
        }
        rig.mesh = skinTestMesh(points);
        for (int v = 0; v < vertices; ++v)
            rig.mesh->getVertexBuffer()->Normal3(v) = SkinV3(0, 0, 1);
        return rig;
    };
    // Applies identical transforms to either rig. Scales that differ by axis, such as (1.75, 1, 2)
    // for bone 3, exercise the palette's separate position and normal rows.
    auto pose = [&](Rig& rig) {
        for (int b = 0; b < bones; ++b) {
            oxGenericTransformation<float>& t = rig.nodes[size_t(b)]->editWorldTransform(true);
            t.SetRotate(Wm4::Matrix3<float>(SkinV3(float(b % 2), 1, float(b)), 0.4f + 0.3f * float(b)));
            t.SetScale(SkinV3(1.0f + 0.25f * float(b), 1.0f, 0.5f + 0.5f * float(b)));
            t.SetTranslate(SkinV3(float(b), -1.0f, 2.0f * float(b)));
        }
    };

    Rig cpuRig = makeRig(rest);
    oxPointer<oxSkinControllerBase> cpu = new oxSkinControllerBase(vertices, bones, cpuRig.nodes, weights, offsets);
    cpuRig.mesh->AttachController(cpu.get());
    // Both rigs update once at rest, then are posed and updated again. On the CPU this shows that
    // the second pass doesn't build on the first one's positions; on the GPU the pose must reach a
    // palette made earlier.
    ASSERT_TRUE(cpu->Update(1.0));
    pose(cpuRig);
    ASSERT_TRUE(cpu->Update(2.0));

    Rig gpuRig = makeRig(rest);
    oxPointer<oxSkinController> gpu = new oxSkinController(vertices, bones, gpuRig.nodes, weights, offsets);
    gpuRig.mesh->AttachController(gpu.get());
    ASSERT_TRUE(gpu->Update(1.0));
    pose(gpuRig);
    ASSERT_TRUE(gpu->Update(2.0));
    // Had the skin fallen back to the CPU, there would be no palette to draw with.
    ASSERT_TRUE(gpu->isGPUAccelerationEnabled());

    std::string error;
    // The buffer is fetched from the mesh only now, because the first Update replaced it with the
    // converted one.
    const std::vector<float> captured = skinTestOnTheGpu(*gpuRig.mesh->getVertexBuffer(), gpu->getOpenGLTexID(), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(test::takeGLErrors(), "");
    ASSERT_EQ(captured.size(), size_t(vertices) * 6);
    const oxVertexBuffer* expected = cpuRig.mesh->getVertexBuffer();
    for (int v = 0; v < vertices; ++v)
        for (int k = 0; k < 3; ++k) {
            // Vertex v starts at float 6 * v: for vertex 2, y is at 13 and the normal's y at 16.
            // The tolerance absorbs rounding differences between the two processors.
            EXPECT_NEAR(captured[size_t(v * 6 + k)], expected->Position3(v)[k], 1e-4f) << "vertex " << v << " axis " << k;
            // The shader normalizes its result, so a match also requires unit-length normals from
            // the CPU.
            EXPECT_NEAR(captured[size_t(v * 6 + 3 + k)], expected->Normal3(v)[k], 1e-4f)
                << "normal of vertex " << v << " axis " << k;
        }
}

// Needs no GL fixture: the controllers are converted and inspected here, but never updated.
TEST(SkinControllerConversion, ScenesGetGpuSkinsOnceAndKeepTheirBones)
{
    oxPointer<oxNode> root = new oxNode;
    oxNode* bone = new oxNode;
    root->attachChild(bone);
    oxPointer<oxGeometry> mesh = skinTestMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    root->attachChild(mesh.get());
    oxPointer<oxSkinControllerBase> cpu =
        new oxSkinControllerBase(3, 1, {bone}, std::vector<float>(3, 1.0f), std::vector<SkinV3>(3, SkinV3(0, 0, 0)));
    mesh->AttachController(cpu.get());
    EXPECT_EQ(oxSkinControllerUtils::GetSkinController(mesh.get()), cpu.get());
    // A CPU skin is found by GetSkinController yet doesn't count for HasSkinController.
    EXPECT_FALSE(oxSkinControllerUtils::HasSkinController(mesh.get()));

    oxSkinControllerUtils::ConvertSkinControllers(root.get());
    // One controller means the GPU skin took the old one's place instead of joining it. The cpu
    // pointer keeps the old one alive for the comparison below.
    ASSERT_EQ(mesh->GetControllerQuantity(), 1);
    oxSkinControllerBase* converted = oxSkinControllerUtils::GetSkinController(mesh.get());
    ASSERT_NE(converted, nullptr);
    ASSERT_TRUE(converted->IsDerived(oxSkinController::TYPE));
    EXPECT_EQ(converted->GetObject(), mesh.get());
    EXPECT_EQ(converted->GetBone(0), bone);
    EXPECT_TRUE(converted->Equals(cpu.get())) << "counts, weights and offsets copied";
    EXPECT_EQ(mesh->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND)) << "bones shown: the skin stays drawn";

    // A second pass must return the same object, so converting a scene again is harmless.
    oxSkinControllerUtils::ConvertSkinControllers(root.get());
    EXPECT_EQ(oxSkinControllerUtils::GetSkinController(mesh.get()), converted) << "a GPU skin is left alone";

    // Only geometry flagged as bone below a bone is hidden.
    oxPointer<oxGeometry> boneShape = skinTestMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    oxPointer<oxGeometry> prop = skinTestMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    boneShape->setBone(true);
    // An extra level between bone and shape shows that hiding reaches deeper than direct children.
    // The prop hangs right on the bone but lacks the flag, so it must stay visible.
    oxNode* joint = new oxNode;
    bone->attachChild(joint);
    joint->attachChild(boneShape.get());
    bone->attachChild(prop.get());
    // The cast relies on the IsDerived assertion above, which ends the test for any other type.
    static_cast<oxSkinController*>(converted)->hideBoneGeodes();
    EXPECT_EQ(boneShape->getCullingMode(), int(oxSpatial::CULLING_HIDDEN));
    EXPECT_EQ(prop->getCullingMode(), int(oxSpatial::CULLING_BY_BOUND));

    // Hides the skinned mesh itself, unlike the call before it, which dealt with shapes below the
    // bones.
    static_cast<oxSkinController*>(converted)->hideSkinning();
    EXPECT_EQ(mesh->getCullingMode(), int(oxSpatial::CULLING_HIDDEN));
}
