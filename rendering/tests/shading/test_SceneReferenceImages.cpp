/*
 * Renders one scene under five light set-ups into 64 x 64 float targets and compares each result,
 * as bytes, with a stored PNG. The matrix helpers and scene constants are plain CPU data, which
 * the sceneDraw functions turn into uniforms and draw calls. Each stage reads textures the earlier
 * ones wrote: depth gives positions, positions and G-buffer give the lit colour, and that goes
 * through the filter in the last row. The draw functions take no target and leave blending and
 * depth testing alone, so the test body must set these up in the right order around them.
 */
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "rendering/device/oxGLPrimitives.h"
#include "rendering/lighting/oxBRDFIlluminationModel.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestFloatTarget.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A small scene (a floor and a turned box) through the deferred chain: the
// G-buffer program, positions rebuilt from depth, the ambient pass, the light
// programs added over it and the anti-aliasing filter. The images are compared
// with reviewed references; OX_UPDATE_REFERENCES=1 writes them anew instead.

namespace {

// Sizes the targets and the screen uniforms as well as the references, so a change calls for new
// reference images.
constexpr int kSceneSize = 64;
constexpr float kScenePi = 3.14159265f;

struct SceneVec {
    float x, y, z;
};
SceneVec sceneSub(SceneVec a, SceneVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Right-handed: x cross y gives z. Swapping the arguments flips the result, which would mirror the
// axes built in sceneLookAt.
SceneVec sceneCross(SceneVec a, SceneVec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
SceneVec sceneNormalize(SceneVec a)
{
    // The vector must not be zero, or the division yields NaN.
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / length, a.y / length, a.z / length};
}

// Column-major, as glUniformMatrix4fv takes it untransposed.
struct SceneMatrix {
    // Starts as all zeros; sceneMultiply sums into it and the projections fill in just their
    // non-zero entries.
    std::array<float, 16> m{};
    // Takes row first although columns are stored together: at(2, 3), the z translation, is m[14].
    float& at(int row, int column) { return m[std::size_t(column * 4 + row)]; }
    float at(int row, int column) const { return m[std::size_t(column * 4 + row)]; }
};

SceneMatrix sceneIdentity()
{
    SceneMatrix result;
    for (int i = 0; i < 4; ++i)
        result.at(i, i) = 1;
    return result;
}

// The product applies b first and then a, so view times model takes a model-space point to view
// space.
SceneMatrix sceneMultiply(const SceneMatrix& a, const SceneMatrix& b)
{
    SceneMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            for (int k = 0; k < 4; ++k)
                result.at(row, column) += a.at(row, k) * b.at(k, column);
    return result;
}

SceneMatrix sceneTranspose(const SceneMatrix& a)
{
    SceneMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result.at(row, column) = a.at(column, row);
    return result;
}

// Pass w = 1 for a point and w = 0 for a direction, which the translation must not move. The
// fourth row is left out and nothing is divided by w, so this suits view and model matrices but
// not a projection.
SceneVec sceneApply(const SceneMatrix& a, SceneVec v, float w)
{
    return {a.at(0, 0) * v.x + a.at(0, 1) * v.y + a.at(0, 2) * v.z + a.at(0, 3) * w,
            a.at(1, 0) * v.x + a.at(1, 1) * v.y + a.at(1, 2) * v.z + a.at(1, 3) * w,
            a.at(2, 0) * v.x + a.at(2, 1) * v.y + a.at(2, 2) * v.z + a.at(2, 3) * w};
}

// The camera's own conventions: view space has x right, y up and z along the
// viewing direction, and the projection keeps w = z.
SceneMatrix scenePerspective(float fovyDegrees, float near, float far)
{
    // Dividing by 360 converts to radians and halves the angle in one go: 45 degrees gives 1 /
    // tan(22.5 degrees), about 2.414.
    const float f = 1.0f / std::tan(fovyDegrees * kScenePi / 360.0f);
    SceneMatrix result;
    result.at(0, 0) = f;
    result.at(1, 1) = f;
    // With near 1 and far 20 these two entries are 21/19 and -40/19. A point at z = 1 gives -19/19
    // over w = 1, so -1; one at z = 20 gives 20 over w = 20, so 1.
    result.at(2, 2) = (far + near) / (far - near);
    result.at(2, 3) = -2 * far * near / (far - near);
    result.at(3, 2) = 1;
    return result;
}

// Undoes scenePerspective and must change together with it. The result still needs a division by
// w.
SceneMatrix scenePerspectiveInverse(float fovyDegrees, float near, float far)
{
    const float f = 1.0f / std::tan(fovyDegrees * kScenePi / 360.0f);
    SceneMatrix result;
    result.at(0, 0) = 1 / f;
    result.at(1, 1) = 1 / f;
    result.at(2, 3) = 1;
    // The third component comes out as 1 and w as 1 / z. For near 1 and far 20, depth -1 gives w =
    // (19 + 21) / 40 = 1, so z = 1; depth 1 gives w = 2 / 40 = 0.05, so z = 20.
    result.at(3, 2) = -(far - near) / (2 * far * near);
    result.at(3, 3) = (far + near) / (2 * far * near);
    return result;
}

// The up vector must not be parallel to the viewing direction, as their cross product would then
// be zero and could not be normalized.
SceneMatrix sceneLookAt(SceneVec eye, SceneVec target, SceneVec up)
{
    const SceneVec forward = sceneNormalize(sceneSub(target, eye));
    const SceneVec side = sceneNormalize(sceneCross(forward, up));
    // Needs no normalizing: side and forward are unit vectors at right angles. The three rows are
    // therefore orthonormal, and sceneDrawAmbient relies on this when it uses the transpose as the
    // inverse of the turn.
    const SceneVec upward = sceneCross(side, forward);
    SceneMatrix result = sceneIdentity();
    const SceneVec rows[3] = {side, upward, forward};
    for (int row = 0; row < 3; ++row) {
        result.at(row, 0) = rows[row].x;
        result.at(row, 1) = rows[row].y;
        result.at(row, 2) = rows[row].z;
        // Minus the eye's share along this axis, so that the eye itself lands on the origin of
        // view space.
        result.at(row, 3) = -(rows[row].x * eye.x + rows[row].y * eye.y + rows[row].z * eye.z);
    }
    return result;
}

// A turn about y followed by a translation.
SceneMatrix sceneTurnedAt(float degrees, SceneVec position)
{
    const float c = std::cos(degrees * kScenePi / 180.0f);
    const float s = std::sin(degrees * kScenePi / 180.0f);
    SceneMatrix result = sceneIdentity();
    result.at(0, 0) = c;
    // A positive angle turns +z towards +x: at 10 degrees (0, 0, 1) becomes about (0.17, 0, 0.98).
    result.at(0, 2) = s;
    result.at(2, 0) = -s;
    result.at(2, 2) = c;
    result.at(0, 3) = position.x;
    result.at(1, 3) = position.y;
    result.at(2, 3) = position.z;
    return result;
}

struct SceneObject {
    // Runs in step with the normals, three floats a vertex in both. The draw takes its vertex
    // count from this list alone, so the two must stay equally long.
    std::vector<float> positions; // xyz per vertex, triangles
    std::vector<float> normals;
    SceneMatrix model;
    std::array<float, 4> diffuse;
    std::array<float, 4> specular; // w: shininess
    std::array<float, 4> emissive; // w: specular level
};

// A quad as two triangles with one normal.
void sceneAddQuad(SceneObject& object, const std::array<SceneVec, 4>& corners, SceneVec normal)
{
    // The corners must go round the quad in order; the two triangles share the diagonal from
    // corner 0 to corner 2.
    for (int index : {0, 1, 2, 0, 2, 3}) {
        const SceneVec& corner = corners[std::size_t(index)];
        object.positions.insert(object.positions.end(), {corner.x, corner.y, corner.z});
        object.normals.insert(object.normals.end(), {normal.x, normal.y, normal.z});
    }
}

std::vector<SceneObject> sceneObjects()
{
    SceneObject floor;
    sceneAddQuad(floor, {{{-2, 0, 2}, {2, 0, 2}, {2, 0, -2}, {-2, 0, -2}}}, {0, 1, 0});
    floor.model = sceneIdentity();
    floor.diffuse = {0.7f, 0.7f, 0.7f, 1};
    floor.specular = {0, 0, 0, 0};
    floor.emissive = {0, 0, 0, 0};

    // A unit box on the floor, turned so that its edges cross the pixel grid.
    SceneObject box;
    const float h = 0.5f;
    sceneAddQuad(box, {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}}, {0, 0, 1});
    sceneAddQuad(box, {{{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}}, {0, 0, -1});
    sceneAddQuad(box, {{{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}}, {1, 0, 0});
    sceneAddQuad(box, {{{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}}, {-1, 0, 0});
    sceneAddQuad(box, {{{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}}, {0, 1, 0});
    sceneAddQuad(box, {{{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}}, {0, -1, 0});
    // Lifted by half its height, so the bottom face lies at y = 0, level with the floor.
    box.model = sceneTurnedAt(10, {0, h, 0});
    box.diffuse = {0.8f, 0.3f, 0.2f, 1};
    box.specular = {1, 1, 1, 30};
    box.emissive = {0, 0, 0, 0.25f};
    return {floor, box};
}

// The camera of the scene, in front of the box, above and to the right.
struct SceneCamera {
    // The field of view and the two distances also feed scenePerspectiveInverse in the test.
    // Positions rebuilt from depth are right only while both use the same values.
    static constexpr float fovy = 45;
    static constexpr float near = 1;
    static constexpr float far = 20;
    SceneMatrix view = sceneLookAt({2.0f, 3.2f, 3.4f}, {-0.1f, 0.1f, 0.2f}, {0, 1, 0});
    SceneMatrix projection = scenePerspective(fovy, near, far);
};

// In world space; the draws turn positions and directions into view space, as
// the renderer sends them.
struct SceneLight {
    ox::oxLight::LightType type;
    SceneVec position;  // world
    SceneVec direction; // world, towards the lit scene
    std::array<float, 3> colour;
    float intensity;
    std::array<float, 4> attenuation; // fall-off, far start, far end, hot spot
    // Asks for the far attenuation variant through setFarOn; the start and end distances in the
    // attenuation take part only in that variant.
    bool far;
    // A cosine, not an angle: the spot's 22 degrees are stored as about 0.927.
    float cosCutoff;
};

// Stands before kSceneDirectional, which is computed from it: objects in one source file are
// initialized in the order of their definitions. The direction is about (0.42, -0.84, -0.34),
// which puts that light near (-1.68, 3.37, 1.35).
const SceneVec kSceneSunDirection = sceneNormalize({0.5f, -1, -0.4f});

// The intensities keep every pixel of the lit image below 1, so that no
// clamping to bytes hides a difference.

// Fading out over the distance from 1 to 3.5.
const SceneLight kScenePoint = {
    ox::oxLight::LT_POINT, {1.4f, 1.2f, 1.4f}, {0, 0, 0}, {1.0f, 0.85f, 0.6f}, 0.9f, {0, 1.0f, 3.5f, 0}, true, 0};
// Parallel light over the whole scene: its hot spot (1.2) and fall-off (2),
// narrower than the floor, size its shadow camera only.
const SceneLight kSceneDirectional = {ox::oxLight::LT_DIRECTIONAL,
                                      {-4 * kSceneSunDirection.x, -4 * kSceneSunDirection.y, -4 * kSceneSunDirection.z},
                                      kSceneSunDirection,
                                      {0.7f, 0.75f, 0.9f},
                                      0.6f,
                                      {2.0f, 0, 0, 1.2f},
                                      false,
                                      0};
// A cone cut at 22 degrees from its axis (44 across), its hot spot 30 degrees
// across and its fall-off 60: the cut edge is sharp.
const SceneLight kSceneSpot = {ox::oxLight::LT_SPOT,
                               {-1.2f, 2.2f, 1.0f},
                               sceneNormalize({0.2f, -2.2f, -0.2f}),
                               {0.6f, 1.0f, 0.6f},
                               0.7f,
                               {1.0f / (30 * kScenePi / 180), 0, 0, 30 * kScenePi / 180},
                               false,
                               std::cos(22 * kScenePi / 180)};

// The G-buffer channels as the lighting passes describe them.
std::vector<ox::LightingDataSource> sceneGBufferSources(const ox::test::oxTestFloatTarget& gbuffer)
{
    // Holds bare texture names, so the G-buffer must outlive every draw that uses these sources.
    // Positions are not among them; the draws bind those separately as "DepthMap".
    std::vector<ox::LightingDataSource> sources(3);
    sources[0].textureId = gbuffer.colorTexture(0);
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].textureId = gbuffer.colorTexture(1);
    sources[1].descriptors = {{"Specular", "rgb"}, {"Flags", "a"}};
    sources[2].textureId = gbuffer.colorTexture(2);
    sources[2].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
    return sources;
}

void sceneUploadMatrix(const ox::oxShader* shader, const char* name, const SceneMatrix& matrix)
{
    // glUniform calls act on the program in use, so the caller must have made this shader current
    // first.
    glUniformMatrix4fv(ox::test::uniformAt(shader, name), 1, GL_FALSE, matrix.m.data());
}

// Expects the G-buffer to be the draw target with the depth test on. As in the other draw
// functions, a failed ASSERT leaves just this function: the test is marked as failed, but its body
// runs on.
void sceneDrawGBuffer(ox::oxShaderMgr& manager, const SceneCamera& camera)
{
    const ox::oxShader* shader = manager.get("GBuffer");
    ASSERT_TRUE(ox::test::isUsableProgram(shader));
    const GLuint program = shader->getProgId();
    glUseProgram(program);
    const GLint position = glGetAttribLocation(program, "vertexPosition");
    const GLint normal = glGetAttribLocation(program, "vertexNormal");
    ASSERT_GE(position, 0);
    ASSERT_GE(normal, 0);
    // The scene has no texture coordinates. Attributes without an array take this constant value,
    // and a location of -1 means that the linked program does not use the attribute.
    for (const char* unused : {"vertexTCoord0", "vertexTCoord1", "vertexTCoord2"})
        if (const GLint location = glGetAttribLocation(program, unused); location >= 0)
            glVertexAttrib4f(GLuint(location), 0, 0, 0, 0);
    glUniform1f(ox::test::uniformAt(shader, "glow"), 0);
    for (const SceneObject& object : sceneObjects()) {
        const SceneMatrix modelView = sceneMultiply(camera.view, object.model);
        sceneUploadMatrix(shader, "TransMatrix", sceneMultiply(camera.projection, modelView));
        // In this program "ViewMatrix" takes model space all the way to view space, so it gets the
        // product and not the bare camera matrix.
        sceneUploadMatrix(shader, "ViewMatrix", modelView);
        sceneUploadMatrix(shader, "WorldMatrix", object.model);
        // Rigid transforms: the inverse transpose is the matrix itself.
        sceneUploadMatrix(shader, "InvTransViewMatrix", modelView);
        glUniform4fv(ox::test::uniformAt(shader, "diffuseMat"), 1, object.diffuse.data());
        glUniform4fv(ox::test::uniformAt(shader, "specularMat"), 1, object.specular.data());
        glUniform4fv(ox::test::uniformAt(shader, "emissiveMat"), 1, object.emissive.data());
        glEnableVertexAttribArray(GLuint(position));
        glEnableVertexAttribArray(GLuint(normal));
        // The pointers lead straight into the object's vectors and are read at glDrawArrays. No
        // buffer may be bound to GL_ARRAY_BUFFER at this point, or GL would take them as offsets
        // into it.
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, object.positions.data());
        glVertexAttribPointer(GLuint(normal), 3, GL_FLOAT, GL_FALSE, 0, object.normals.data());
        // Three floats make a vertex: the box has 6 faces of 6 vertices, 108 floats, so 36
        // vertices.
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(object.positions.size() / 3));
        // Switched off again because the vectors are freed after the loop, and a later draw must
        // not read through the old pointers.
        glDisableVertexAttribArray(GLuint(position));
        glDisableVertexAttribArray(GLuint(normal));
    }
    glUseProgram(0);
}

// One texel a face, the same grey everywhere.
class SceneEnvironment {
public:
    SceneEnvironment()
    {
        const std::array<float, 4> texel = {0.3f, 0.3f, 0.3f, 1};
        glGenTextures(1, &mName);
        glBindTexture(GL_TEXTURE_CUBE_MAP, mName);
        // A cube map is complete only when all six faces have the same size and format.
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT,
                         texel.data());
        // There is a single mip level. The default minifying filter expects a full chain, and
        // without this line the texture would be incomplete and not give its grey.
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    ~SceneEnvironment() { glDeleteTextures(1, &mName); }
    // A copy would hold the same texture name and delete it a second time.
    SceneEnvironment(const SceneEnvironment&) = delete;
    SceneEnvironment& operator=(const SceneEnvironment&) = delete;
    GLuint name() const { return mName; }

private:
    GLuint mName = 0;
};

void sceneBind(GLenum unit, GLenum target, GLuint texture)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, texture);
    // Goes back to unit 0, which plain glBindTexture calls elsewhere, such as in
    // sceneDrawAntiAliased, take to be active.
    glActiveTexture(GL_TEXTURE0);
}

void sceneDrawAmbient(ox::test::oxTestShippedShaderLibrary& library, ox::oxLightingDataHelper& lightingData,
                      GLuint positions, const SceneCamera& camera, ox::oxGLPrimitives& primitives)
{
    ox::oxShaderMgr& manager = library.manager;
    std::string defines;
    lightingData.addLightingDataShaderCommands(defines);
    // The name carries the description of the lighting data, so the program is built for the first
    // row and found by name in the later ones.
    const std::string name = "brdfAmbiantPass" + lightingData.getLightDataDescription();
    ox::oxShader* shader = manager.get(name);
    if (!shader)
        shader = manager.createShader(name, "brdfAmbiantPass", defines, 0);
    ASSERT_TRUE(ox::test::isUsableProgram(shader)) << library.warnings();
    SceneEnvironment environment;
    // The shader has to be current before any uniform below is set.
    manager.use(shader);
    manager.activateCurrent();
    sceneBind(0, GL_TEXTURE_CUBE_MAP, environment.name());
    glUniform1i(ox::test::uniformAt(shader, "CubeMap"), 0);
    sceneBind(1, GL_TEXTURE_2D, positions);
    // Despite the uniform's name, this texture holds view-space positions, not depth values.
    glUniform1i(ox::test::uniformAt(shader, "DepthMap"), 1);
    // Units 0 and 1 are taken by the cube map and the positions, so the G-buffer textures start at
    // 2. The variable is set back to 2 before the matching disable call, which has to start at the
    // same unit.
    unsigned int unit = 2;
    lightingData.enableLightingDataUniforms(&manager, unit);
    glUniform1f(ox::test::uniformAt(shader, "MipNumber"), 0);
    // Turns view-space directions back into world space.
    sceneUploadMatrix(shader, "ViewMatrix", sceneTranspose(camera.view));
    glUniform3f(ox::test::uniformAt(shader, "Ambiant"), 0.15f, 0.15f, 0.2f);
    glUniform1f(ox::test::uniformAt(shader, "uBGAlpha"), 1);
    ox::test::drawScreen(shader, primitives);
    unit = 2;
    lightingData.disableLightingDataUniforms(unit);
    sceneBind(1, GL_TEXTURE_2D, 0);
    // Unbound before the environment goes out of scope and deletes its texture.
    sceneBind(0, GL_TEXTURE_CUBE_MAP, 0);
    manager.desactivateCurrent();
}

void sceneDrawLight(ox::test::oxTestShippedShaderLibrary& library, ox::oxLightingDataHelper& lightingData,
                    GLuint positions, const SceneCamera& camera, const SceneLight& sceneLight,
                    ox::oxGLPrimitives& primitives)
{
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxBRDFIlluminationModel brdf;
    // A new light for each call is one the manager has not cached, so the switches set below
    // decide the variant and not an earlier request.
    ox::oxPointer<ox::oxLight> light(new ox::oxLight(sceneLight.type));
    light->setDiffuseUsed(true);
    light->setSpecularUsed(true);
    light->setFarOn(sceneLight.far ? 1.0f : 0.0f);
    ox::oxShader* shader = manager.getLightBasedShader(light.get(), false, &brdf, &lightingData);
    ASSERT_TRUE(ox::test::isUsableProgram(shader)) << library.warnings();
    manager.use(shader);
    manager.activateCurrent();
    unsigned int unit = 0;
    lightingData.enableLightingDataUniforms(&manager, unit);
    // The enable call has moved unit past the G-buffer textures, so the positions go on the first
    // free unit.
    sceneBind(unit, GL_TEXTURE_2D, positions);
    glUniform1i(ox::test::uniformAt(shader, "DepthMap"), GLint(unit));
    glUniform2f(ox::test::uniformAt(shader, "rviewport"), 1.0f / kSceneSize, 1.0f / kSceneSize);
    // The positions and normals the shader reads are in view space, so the light is brought there
    // too: the position with w = 1, the direction with w = 0. The view's turn keeps lengths, so a
    // unit direction stays one.
    const SceneVec position = sceneApply(camera.view, sceneLight.position, 1);
    const SceneVec direction = sceneApply(camera.view, sceneLight.direction, 0);
    glUniform3f(ox::test::uniformAt(shader, "uLight.LightPosition"), position.x, position.y, position.z);
    glUniform3f(ox::test::uniformAt(shader, "uLight.LightDirection"), direction.x, direction.y, direction.z);
    glUniform3fv(ox::test::uniformAt(shader, "uLight.LightDiffuseColor"), 1, sceneLight.colour.data());
    glUniform1f(ox::test::uniformAt(shader, "uLight.LightIntensity"), sceneLight.intensity);
    glUniform1f(ox::test::uniformAt(shader, "uLight.SpotCosCutoff"), sceneLight.cosCutoff);
    glUniform1f(ox::test::uniformAt(shader, "uLight.SpotExponentInv"), 1);
    glUniform4fv(ox::test::uniformAt(shader, "uLight.AttenuationData"), 1, sceneLight.attenuation.data());
    ox::test::drawScreen(shader, primitives);
    // Must come before unit is set back to 0: it still names the unit of the positions here.
    sceneBind(unit, GL_TEXTURE_2D, 0);
    unit = 0;
    lightingData.disableLightingDataUniforms(unit);
    manager.desactivateCurrent();
}

void sceneDrawAntiAliased(ox::test::oxTestShippedShaderLibrary& library, GLuint image, ox::oxGLPrimitives& primitives)
{
    ox::oxShaderMgr& manager = library.manager;
    // A helper of its own, as the filter reads the one finished image and not the G-buffer.
    ox::oxLightingDataHelper lightingData(false);
    std::vector<ox::LightingDataSource> sources(1);
    sources[0].textureId = image;
    sources[0].descriptors = {{"OutTexture", "rgba"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(sources));
    std::string defines;
    lightingData.addLightingDataShaderCommands(defines);
    const std::string name = "SmoothAA" + lightingData.getLightDataDescription();
    ox::oxShader* shader = manager.get(name);
    if (!shader)
        shader = manager.createShader(name, "SmoothAA", defines, 0);
    ASSERT_TRUE(ox::test::isUsableProgram(shader)) << library.warnings();
    // The filter reads between texels.
    glBindTexture(GL_TEXTURE_2D, image);
    // The filter mode is stored in the texture itself and is not put back, so later reads of this
    // image are filtered too.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    manager.use(shader);
    manager.activateCurrent();
    unsigned int unit = 0;
    lightingData.enableLightingDataUniforms(&manager, unit);
    // The filter takes the size in pixels, unlike the light programs, whose "rviewport" is one
    // over the size.
    glUniform1f(ox::test::uniformAt(shader, "rt_w"), kSceneSize);
    glUniform1f(ox::test::uniformAt(shader, "rt_h"), kSceneSize);
    glUniform1f(ox::test::uniformAt(shader, "FXAA_SUBPIX_SHIFT"), 0.25f);
    glUniform1f(ox::test::uniformAt(shader, "FXAA_SPAN_MAX"), 8);
    glUniform1f(ox::test::uniformAt(shader, "FXAA_REDUCE_MUL"), 1.0f / 8);
    ox::test::drawScreen(shader, primitives);
    unit = 0;
    lightingData.disableLightingDataUniforms(unit);
    manager.desactivateCurrent();
}

// RGBA floats as 8-bit RGBA, rows bottom to top as an image holds them (the
// image driver writes the file's top row first).
std::vector<uint8_t> sceneToBytes(const std::vector<float>& texels)
{
    std::vector<uint8_t> bytes(texels.size());
    // Clamped first, since a value above 1 would wrap round in a byte, then rounded and not cut
    // off: 0.25 becomes 63.75 and so 64.
    for (std::size_t i = 0; i < texels.size(); ++i)
        bytes[i] = uint8_t(std::lround(std::clamp(texels[i], 0.0f, 1.0f) * 255.0f));
    return bytes;
}

std::filesystem::path sceneReferencePath(const std::string& name)
{
    // Without the variable the path is relative to the working directory, for example
    // testdata/rendering/scene-references/spot.png.
    const char* testdata = std::getenv("OX_TESTDATA_DIR");
    return std::filesystem::path(testdata ? testdata : "testdata") / "rendering" / "scene-references" / (name + ".png");
}

bool sceneUpdatingReferences()
{
    const char* update = std::getenv("OX_UPDATE_REFERENCES");
    // Only the exact text "1" counts; "0", "true" or an unset variable leave the comparison on.
    return update && std::string(update) == "1";
}

bool sceneWritePng(const std::vector<uint8_t>& image, const std::filesystem::path& path, const std::string& name)
{
    std::unique_ptr<unsigned char[]> pixels(new unsigned char[image.size()]);
    std::copy(image.begin(), image.end(), pixels.get());
    // The image gets the raw array through release(), so the unique_ptr no longer frees it. That
    // is why the bytes are first copied into an array of their own.
    const ox::oxPointer<ox::oxImage> written(
        new ox::oxImage(ox::oxImage::IT_RGBA8888, kSceneSize, kSceneSize, pixels.release(), name.c_str()));
    return ox::test::oxTestPngImageDriver().saveImage(*written, path.string());
}

// Empty when the image matches the reference file: mean absolute error
// under one step of 255 in every channel. A mismatching image is left in the
// temporary folder for a look.
std::string sceneCompareWithReference(const std::vector<uint8_t>& image, const std::string& name)
{
    const std::filesystem::path path = sceneReferencePath(name);
    // In this mode nothing is compared: a written file counts as success, so such a run says
    // nothing about whether the image is right.
    if (sceneUpdatingReferences()) {
        std::filesystem::create_directories(path.parent_path());
        return sceneWritePng(image, path, name) ? "" : "cannot write " + path.string();
    }
    ox::oxPointer<ox::oxImage> reference;
    // A missing reference is a mismatch, so a new row fails until its image has been written.
    if (!ox::test::oxTestPngImageDriver().loadImage(reference, path.string(), name, ox::IT_RGBA8888))
        return "no reference " + path.string() + " (OX_UPDATE_REFERENCES=1 writes it)";
    // Checked before any pixel is read, because the loop below takes 64 * 64 * 4 = 16384 bytes
    // from the reference without looking at its size.
    if (reference->GetFormat() != ox::oxImage::IT_RGBA8888 || reference->GetBound(0) != kSceneSize ||
        reference->GetBound(1) != kSceneSize)
        return "the reference " + path.string() + " is not a 64 x 64 RGBA image";
    const unsigned char* expected = reference->GetData();
    std::array<double, 4> sums{};
    std::array<int, 4> worst{};
    std::array<std::size_t, 4> worstPixel{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int difference = std::abs(int(image[i]) - int(expected[i]));
        // Bytes are interleaved: i % 4 is the channel and i / 4 the pixel.
        sums[i % 4] += difference;
        if (difference > worst[i % 4]) {
            worst[i % 4] = difference;
            worstPixel[i % 4] = i / 4;
        }
    }
    std::string report;
    const double pixels = double(kSceneSize) * kSceneSize;
    // The mean alone decides; the worst pixel is just reported. Over 4096 pixels, 40 of them off
    // by 100 give 4000 / 4096, about 0.98, and pass, while 41 give 4100 / 4096, about 1.001, and
    // fail.
    for (std::size_t c = 0; c < 4; ++c)
        if (sums[c] / pixels >= 1.0) {
            char line[160];
            // Rows are stored bottom to top, so y is turned over for the message: pixel 4032 is x
            // 0 in stored row 63, reported as y 0.
            std::snprintf(
                line, sizeof line, "channel %zu: mean error %.3f / 255, worst %d at x %zu, y %zu from the top\n", c,
                sums[c] / pixels, worst[c], worstPixel[c] % kSceneSize, kSceneSize - 1 - worstPixel[c] / kSceneSize);
            report += line;
        }
    if (!report.empty()) {
        const std::filesystem::path actual = std::filesystem::temp_directory_path() / ("ox-scene-" + name + ".png");
        // If this copy cannot be written the mismatch is still reported, just without a path.
        if (sceneWritePng(image, actual, name))
            report += "the image drawn: " + actual.string();
    }
    return report;
}

struct SceneRow {
    // Also the file name, so renaming a row calls for a renamed reference.
    const char* name; // of the reference image
    std::vector<const SceneLight*> lights;
    bool antiAliased;
};

} // namespace

using GLSceneReferenceImages = ox::test::oxTestGL;

TEST_F(GLSceneReferenceImages, GBufferLightsAndAntiAliasingMatchTheReviewedImages)
{
    ox::test::oxTestShippedShaderLibrary library;
    const SceneCamera camera;
    ox::oxGLPrimitives primitives;
    const SceneRow rows[] = {
        {"point-far-attenuation", {&kScenePoint}, false},
        {"directional", {&kSceneDirectional}, false},
        {"spot", {&kSceneSpot}, false},
        {"all-lights", {&kScenePoint, &kSceneDirectional, &kSceneSpot}, false},
        {"all-lights-anti-aliased", {&kScenePoint, &kSceneDirectional, &kSceneSpot}, true},
    };
    // Every row gets new targets and draws the whole chain again, so no row depends on the pixels
    // of another. The shader library is shared, which lets programs be reused.
    for (const SceneRow& row : rows) {
        ox::test::oxTestFloatTarget gbuffer(kSceneSize, kSceneSize, 3, true);
        gbuffer.clear({0, 0, 0, 0});
        const std::array<float, 4> background = {0.25f, 0.3f, 0.4f, 0};
        // Gives colour buffer 2, the "Color" source, its own background; the other two keep the
        // zeros from the clear above. It acts on the framebuffer bound at this moment, so it must
        // stay ahead of the creation of the next target.
        glClearBufferfv(GL_COLOR, 2, background.data());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        sceneDrawGBuffer(library.manager, camera);
        // The passes from here on cover the whole screen and must not be thrown out by a depth
        // comparison.
        glDisable(GL_DEPTH_TEST);

        // View-space positions rebuilt from depth; the background stays 0.
        ox::test::oxTestFloatTarget positions(kSceneSize, kSceneSize);
        positions.clear({0, 0, 0, 0});
        const ox::oxShader* rebuild = library.manager.get("computePosition");
        ASSERT_TRUE(ox::test::isUsableProgram(rebuild));
        glUseProgram(rebuild->getProgId());
        sceneBind(0, GL_TEXTURE_2D, gbuffer.depthTexture());
        glUniform1i(ox::test::uniformAt(rebuild, "DepthMap"), 0);
        // Uses the constants that built the camera's projection, so that the depth values are
        // undone by the matching matrix.
        sceneUploadMatrix(rebuild, "cameraProjectionInverse",
                          scenePerspectiveInverse(SceneCamera::fovy, SceneCamera::near, SceneCamera::far));
        sceneUploadMatrix(rebuild, "viewportToTextureMatrix", sceneIdentity());
        ox::test::drawScreen(rebuild, primitives);
        sceneBind(0, GL_TEXTURE_2D, 0);
        glUseProgram(0);

        // Made anew for each row, because it refers to the textures of this row's G-buffer.
        ox::oxLightingDataHelper lightingData(false);
        ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(sceneGBufferSources(gbuffer)));
        ox::test::oxTestFloatTarget lit(kSceneSize, kSceneSize);
        lit.clear({0, 0, 0, 0});
        // Drawn before blending is switched on, so it replaces the cleared contents and forms the
        // base to which the lights are added.
        sceneDrawAmbient(library, lightingData, positions.colorTexture(), camera, primitives);
        // Colour added, the ambient pass's alpha kept.
        glEnable(GL_BLEND);
        // For example, red 0.2 from the ambient pass and 0.3 from a light give 0.5, while alpha
        // stays as it was. As a sum, the result does not depend on the order of the lights beyond
        // float rounding.
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
        for (const SceneLight* light : row.lights)
            sceneDrawLight(library, lightingData, positions.colorTexture(), camera, *light, primitives);
        // Left on, blending would mix the filter's output with its target and spoil the next row's
        // G-buffer.
        glDisable(GL_BLEND);

        std::vector<float> image = lit.readAll();
        if (row.antiAliased) {
            // The filter needs a second target, since a texture cannot be read while it is being
            // drawn to.
            ox::test::oxTestFloatTarget filtered(kSceneSize, kSceneSize);
            filtered.clear();
            sceneDrawAntiAliased(library, lit.colorTexture(), primitives);
            image = filtered.readAll();
        }
        // EXPECT, not ASSERT: after a mismatch the remaining rows are still compared, or written
        // in update mode.
        EXPECT_EQ(sceneCompareWithReference(sceneToBytes(image), row.name), "") << "case " << row.name;
    }
    // Checked once after all rows, so a shader warning from any stage fails the test even when the
    // images match.
    EXPECT_EQ(library.warnings(), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
