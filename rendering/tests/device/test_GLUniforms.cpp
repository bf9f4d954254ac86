/*
 * Checks what the renderer sends to shaders by letting its sender functions write into a real GL
 * program and reading uniforms and texture bindings back. The fixture builds a program that uses
 * the tested uniforms, makes it current through the shader manager and sets a camera at a known
 * place. The light tests go further and look at the renderer's packed light data, at the number of
 * list entries a batch takes and at drawn pixels. GL state and the renderer's static plane mask
 * outlive a test, so the tests or the teardown put back the mask, the depth state and the blend
 * state they change.
 */
#include "rendering/device/UberLightDataPackage.h"
#include "rendering/device/oxGLRenderer.h"
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/device/oxSkinController.h"
#include "rendering/batching/oxBatchContexts.h"
#include "rendering/batching/oxBatchRenderContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLRenderer.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every uniform the senders under test write, each one read by the program
// so that GL keeps it.
const char* const kUniformVertex = R"(#version 120
attribute vec3 vertexPosition;
uniform mat4 TransMatrix;
uniform mat4 ViewMatrix;
uniform mat4 WorldMatrix;
uniform mat4 InvTransViewMatrix;
uniform mat4 ProjMatrix;
uniform vec3 CameraPos;
uniform float VertexColorBlendAmount;
uniform float worldNormalizeValue;
varying vec4 vSum;
void main()
{
    vSum = ViewMatrix[0] + WorldMatrix[1] + InvTransViewMatrix[2] + ProjMatrix[3]
         + vec4(CameraPos, VertexColorBlendAmount + worldNormalizeValue);
    gl_Position = TransMatrix * vec4(vertexPosition, 1.0);
}
)";

// The array size agrees with the limit of sixteen planes that the cut plane test expects. The
// summed colour carries no result; the tests read the uniforms only.
const char* const kUniformFragment = R"(#version 120
#define MAX_CUT_PLANE_COUNT 16
uniform vec4 diffuseMat;
uniform vec4 specularMat;
uniform vec4 emissiveMat;
uniform float glow;
uniform vec3 Ambiant;
uniform int ExcludedCutPlaneFlags;
uniform vec4 CutPlaneEqs[MAX_CUT_PLANE_COUNT];
uniform int CutPlaneId[MAX_CUT_PLANE_COUNT];
uniform int CutPlaneGroupId[MAX_CUT_PLANE_COUNT];
uniform int CutPlaneQty;
uniform sampler2D DiffuseMap;
uniform sampler2D OpacityMap;
uniform sampler2D DIFFUSE_MixFirstMap;
uniform sampler2D DIFFUSE_MixSecondMap;
uniform sampler2D pSkinningMatrixPaletteSampler;
uniform float DiffAmount;
uniform float OpacityAmount;
uniform float DiffuseTiling;
uniform float OpacityTiling;
uniform vec2 UVOffset;
uniform vec2 UVOffsetOpacity;
uniform vec2 DIFFUSE_MixUVOffsetFirst;
uniform vec2 DIFFUSE_MixUVOffsetSecond;
uniform float DIFFUSE_MixAmount;
uniform vec3 DIFFUSE_MixColor1;
uniform vec3 DIFFUSE_MixColor2;
uniform float SPECULAR_FalloffAmount1;
uniform float SPECULAR_FalloffAmount2;
uniform vec3 SPECULAR_FalloffColor1;
uniform vec3 SPECULAR_FalloffColor2;
uniform float SpecAmount;
varying vec4 vSum;
void main()
{
    vec4 sum = vSum + diffuseMat + specularMat + emissiveMat + vec4(Ambiant, glow);
    for (int i = 0; i < MAX_CUT_PLANE_COUNT; ++i)
        sum += CutPlaneEqs[i] + vec4(float(CutPlaneId[i] + CutPlaneGroupId[i]));
    sum += vec4(float(ExcludedCutPlaneFlags + CutPlaneQty));
    vec2 uv = UVOffset + UVOffsetOpacity + DIFFUSE_MixUVOffsetFirst + DIFFUSE_MixUVOffsetSecond;
    sum += texture2D(DiffuseMap, uv) + texture2D(OpacityMap, uv) + texture2D(DIFFUSE_MixFirstMap, uv)
         + texture2D(DIFFUSE_MixSecondMap, uv) + texture2D(pSkinningMatrixPaletteSampler, uv);
    sum += vec4(DiffAmount + OpacityAmount + DiffuseTiling + OpacityTiling + DIFFUSE_MixAmount + SpecAmount);
    sum += vec4(DIFFUSE_MixColor1 + DIFFUSE_MixColor2 + SPECULAR_FalloffColor1 + SPECULAR_FalloffColor2,
                SPECULAR_FalloffAmount1 + SPECULAR_FalloffAmount2);
    gl_FragColor = sum;
}
)";

// glUniform calls act on the current program, so the tests rely on SetUp having made mProgram
// current. The senders reach it through mContext.mShaderMgr, while the read helpers name it
// directly and would work on it even when another program is current.
class GLUniforms : public ox::test::oxTestGLRendererFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since compiling the program needs a GL context and the
        // lines below need mContext.
        oxTestGLRendererFixture::SetUp();
        mProgram = ox::test::makeProgram("uniforms", kUniformVertex, kUniformFragment);
        // When this fails, gtest skips the test body but still runs TearDown, which therefore has
        // to cope with a null mProgram.
        ASSERT_TRUE(mProgram);
        mContext.mShaderMgr->use(mProgram.get());
        mContext.mShaderMgr->activateCurrent();
        // Position, view direction, up and right. The camera stands at (1, 2, 3) and looks down
        // -z, and the expected view-space light values further down depend on this.
        mCamera.SetFrame(Wm4::Vector3<float>(1.0f, 2.0f, 3.0f), Wm4::Vector3<float>(0.0f, 0.0f, -1.0f),
                         Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f));
        mCamera.SetFrustum(60.0f, 1.5f, 0.5f, 50.0f);
        mCamera.updateMatrices();
        mContext.setCamera(&mCamera);
        // The mask is static and would carry over into other tests, so it is saved here for
        // TearDown.
        mRendererMaskBefore = ox::oxGLRenderer::sValidCutPlanesMask;
    }
    void TearDown() override
    {
        ox::oxGLRenderer::SetValidCutPlanesMask(mRendererMaskBefore);
        mContext.mShaderMgr->desactivateCurrent();
        // The manager lets go of the program before reset() destroys it and so keeps no dangling
        // pointer. The base teardown comes last, because deleting a GL program still needs the
        // context.
        mContext.mShaderMgr->use(static_cast<ox::oxShader*>(nullptr));
        mProgram.reset();
        oxTestGLRendererFixture::TearDown();
    }

    // Gives -1 for a name the linked program does not have. glUniform calls ignore that location
    // without an error, whereas the glGetUniform calls raise one and leave their output as it was.
    GLint location(const char* name) const { return glGetUniformLocation(mProgram->getProgId(), name); }
    std::vector<float> floats(const char* name, std::size_t count) const
    {
        // GL writes as many floats as the uniform has, whatever count the caller wants, so there
        // is room for a whole mat4. An entry still at -99 was not written.
        std::vector<float> values(16, -99.0f);
        glGetUniformfv(mProgram->getProgId(), location(name), values.data());
        values.resize(count);
        return values;
    }
    GLint integer(const char* name) const
    {
        GLint value = -99;
        glGetUniformiv(mProgram->getProgId(), location(name), &value);
        return value;
    }
    void setInteger(const char* name, GLint value) const { glUniform1i(location(name), value); }
    void setFloat(const char* name, float value) const { glUniform1f(location(name), value); }

    // A texture of that type word whose physical id carries a fresh GL name.
    ox::oxPointer<ox::oxTexture> boundTexture(ox::oxTexture* texture, int baseType, int role = 0)
    {
        texture->setBaseTexType(baseType);
        texture->setSubTexType(role);
        GLuint name = 0;
        glGenTextures(1, &name);
        // A generated name becomes a texture object only when first bound. It is unbound again at
        // once, so that a binding found later was made by the code under test.
        glBindTexture(GL_TEXTURE_2D, name);
        glBindTexture(GL_TEXTURE_2D, 0);
        ox::oxPointer<ox::oxPhysicalTextureId> id = new ox::oxPhysicalTextureId();
        // The renderer's release function goes along with the name, so no test deletes these
        // textures by hand.
        id->onLoad(&ox::oxGLRenderer::ReleaseTextureFunction, new ox::oxGLResourceIdentifier(name));
        texture->setPhysicalId(id);
        return texture;
    }

    static GLint boundOnUnit(unsigned unit)
    {
        // The binding query answers for the active unit only. Unit 0 is made active again
        // afterwards, as boundTexture binds on whichever unit is active.
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        glActiveTexture(GL_TEXTURE0);
        return name;
    }

    static ox::oxPointer<ox::oxGeometry> placedGeometry(const Wm4::Vector3<float>& at)
    {
        ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(nullptr, nullptr, false, -2);
        geometry->editLocalTransform(false).SetTranslate(at);
        // The senders and the expectations use the world matrix, which has to be recomputed after
        // the local transform is edited.
        geometry->UpdateWorldData();
        return geometry;
    }

    std::unique_ptr<ox::oxShader> mProgram;
    ox::oxCamera mCamera;
    // SetUp overwrites this; the value given here is what TearDown restores when SetUp stops at
    // its assertion.
    uint32_t mRendererMaskBefore = 0xFFFF;
};

std::vector<float> asVector(const Wm4::Matrix4<float>& matrix)
{
    // The entries come in storage order. Comparing them with what glGetUniformfv returns shows
    // that a matrix reached GL without being transposed on the way.
    const float* m = static_cast<const float*>(matrix);
    return std::vector<float>(m, m + 16);
}

std::vector<float> asVector4(const Wm4::Vector4<float>& v)
{
    return {v[0], v[1], v[2], v[3]};
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    // A fatal check leaves only this helper, not the calling test. It is needed because the loop
    // indexes both vectors by the first one's size.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " entry " << i;
}

} // namespace

TEST_F(GLUniforms, MatricesCameraAndMaterialOfAGeometryGoAsStored)
{
    ox::oxPointer<ox::oxGeometry> geometry = placedGeometry(Wm4::Vector3<float>(4.0f, -2.0f, 1.0f));
    geometry->setVertexColorBlend(0.25f);
    ox::oxPointer<ox::oxScene> scene = new ox::oxScene();
    scene->setMAXUnitReference(8.0f);
    mContext.mScene = scene.get();
    ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
    material->setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    material->setAlpha(0.4f);
    material->setSpecular(Wm4::ColorRGB(0.5f, 0.6f, 0.7f));
    material->setShininess(12.0f);
    material->setEmissive(Wm4::ColorRGB(0.8f, 0.9f, 1.0f));
    material->setSpecularLevel(3.0f);
    material->setGlow(true);
    geometry->setMaterialState(material.get(), false);

    unsigned int counter = 0;
    // The counter is the next free texture unit, passed by reference; a sender that binds textures
    // moves it on.
    ox::oxGLRenderer::PreClassicPass(&mContext, geometry.get(), counter, nullptr);

    const Wm4::Matrix4<float>& world = geometry->getWorldMatrix();
    // World, view, projection from left to right is the order for row vectors. Stored by rows and
    // read by GL as columns, the product arrives transposed, which suits the shader's matrix times
    // column vector.
    const Wm4::Matrix4<float> modelView = world * mCamera.getView();
    expectNear(floats("TransMatrix", 16), asVector(modelView * mCamera.getProjection()), "TransMatrix");
    expectNear(floats("ViewMatrix", 16), asVector(modelView), "ViewMatrix");
    expectNear(floats("WorldMatrix", 16), asVector(world), "WorldMatrix");
    // Whatever way it is built, it is the transposed inverse of the model-view matrix.
    Wm4::Matrix4<float> product =
        modelView * Wm4::Matrix4<float>(floats("InvTransViewMatrix", 16).data(), true).Transpose();
    // The uniform is the transposed inverse, so transposing it once more gives the inverse, and
    // the product with the model-view matrix must be the identity.
    expectNear(asVector(product), asVector(Wm4::Matrix4<float>::IDENTITY), "model-view x its inverse");
    expectNear(floats("CameraPos", 3), {1.0f, 2.0f, 3.0f}, "CameraPos");
    expectNear(floats("VertexColorBlendAmount", 1), {0.25f}, "VertexColorBlendAmount");
    // The reciprocal of the scene's unit reference: 1 / 8 = 0.125.
    expectNear(floats("worldNormalizeValue", 1), {0.125f}, "worldNormalizeValue");
    // The fourth component of each colour carries a further value: alpha, shininess and specular
    // level in turn.
    expectNear(floats("diffuseMat", 4), {0.1f, 0.2f, 0.3f, 0.4f}, "diffuseMat");
    expectNear(floats("specularMat", 4), {0.5f, 0.6f, 0.7f, 12.0f}, "specularMat");
    expectNear(floats("emissiveMat", 4), {0.8f, 0.9f, 1.0f, 3.0f}, "emissiveMat");
    expectNear(floats("glow", 1), {1.0f}, "glow");
    EXPECT_EQ(counter, 0u) << "no texture, no palette";

    // The instanced form sends the camera's own view and its projection.
    ox::oxGLRenderer::PreClassicPassInstanced(&mContext, geometry.get(), counter, nullptr);
    // The geometry stands at (4, -2, 1), so a model-view matrix left over from the pass above
    // would differ from the plain view.
    expectNear(floats("ViewMatrix", 16), asVector(mCamera.getView()), "instanced ViewMatrix");
    expectNear(floats("ProjMatrix", 16), asVector(mCamera.getProjection()), "ProjMatrix");

    mContext.mAmbientColor = Wm4::ColorRGB(0.3f, 0.2f, 0.1f);
    geometry->setMaterialState(nullptr, false);
    // The first pass left its material values in the program. The defaults expected below
    // therefore have to be sent when there is no material; skipping the upload would leave the old
    // ones.
    ox::oxGLRenderer::UberSiPass(&mContext, geometry.get(), counter, nullptr);
    expectNear(floats("Ambiant", 3), {0.3f, 0.2f, 0.1f}, "Ambiant");
    expectNear(floats("diffuseMat", 4), {0.5f, 0.5f, 0.5f, 1.0f}, "default diffuse");
    expectNear(floats("specularMat", 4), {0.0f, 0.0f, 0.0f, 0.0f}, "default specular");
    expectNear(floats("glow", 1), {0.0f}, "default glow");

    // Zero has no reciprocal, so 1 is expected in its place.
    scene->setMAXUnitReference(0.0f);
    ox::oxGLRenderer::SendMatricesAndColorToShader(&mContext, mContext.mShaderMgr, geometry.get());
    expectNear(floats("worldNormalizeValue", 1), {1.0f}, "a scene without unit reference is not scaled");
    // The context holds a raw pointer, and the scene goes away with this test's local reference
    // before TearDown runs.
    mContext.mScene = nullptr;
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLUniforms, TexturesTakeConsecutiveUnitsWithTheirCompoundNames)
{
    ox::oxPointer<ox::oxTexture> diffuse = boundTexture(new ox::oxTexture(), ox::oxTexture::DIFFUSE);
    diffuse->SetAmount(0.7f);
    diffuse->setTiling(3);
    diffuse->SetUVOffset(Wm4::Vector2<float>(0.25f, 0.5f));
    // The mix itself gets no physical id; its two maps do, and each of them takes a unit.
    ox::oxPointer<ox::oxMixTexture> mix = new ox::oxMixTexture();
    mix->setBaseTexType(ox::oxTexture::DIFFUSE);
    mix->SetAmount(0.6f);
    mix->getMixAmount() = 0.3f;
    mix->getColor1() = Wm4::ColorRGB(1.0f, 0.0f, 0.0f);
    mix->getColor2() = Wm4::ColorRGB(0.0f, 0.0f, 1.0f);
    mix->getMap1() = boundTexture(new ox::oxTexture(), ox::oxTexture::DIFFUSE, ox::oxTexture::MIX_FIRST);
    mix->getMap1()->SetUVOffset(Wm4::Vector2<float>(0.1f, 0.2f));
    mix->getMap2() = boundTexture(new ox::oxTexture(), ox::oxTexture::DIFFUSE, ox::oxTexture::MIX_SECOND);
    mix->getMap2()->SetUVOffset(Wm4::Vector2<float>(0.3f, 0.4f));
    ox::oxPointer<ox::oxTexture> opacity = boundTexture(new ox::oxTexture(), ox::oxTexture::OPACITY);
    opacity->SetAmount(0.9f);
    opacity->setTiling(2);
    opacity->SetUVOffset(Wm4::Vector2<float>(0.75f, 0.125f));
    ox::oxPointer<ox::oxTextureState> state = new ox::oxTextureState();
    state->addTexture(diffuse.get());
    // An empty slot must take no unit: the mix that follows is expected on units 1 and 2.
    state->addTexture(nullptr);
    state->addTexture(mix.get());
    state->addTexture(opacity.get());
    // Samplers start at 0 in a fresh program, so a DiffuseMap that was not sent at all would pass
    // for unit 0. The 9 rules that out.
    for (const char* sampler : {"DiffuseMap", "DIFFUSE_MixFirstMap", "DIFFUSE_MixSecondMap", "OpacityMap"})
        setInteger(sampler, 9);

    unsigned int counter = 0;
    ox::oxGLRenderer::EnableTextures(state.get(), counter);
    // One unit for the plain map, two for the mix and one for the opacity map.
    EXPECT_EQ(counter, 4u);
    struct Expected {
        const char* sampler;
        unsigned unit;
        const ox::oxTexture* texture;
    };
    for (const Expected& row :
         {Expected{"DiffuseMap", 0, diffuse.get()}, Expected{"DIFFUSE_MixFirstMap", 1, mix->getMap1().get()},
          Expected{"DIFFUSE_MixSecondMap", 2, mix->getMap2().get()}, Expected{"OpacityMap", 3, opacity.get()}}) {
        // Both halves are needed for a texture to be sampled: the sampler holds the unit number,
        // and that unit has the right GL name bound.
        EXPECT_EQ(integer(row.sampler), GLint(row.unit)) << row.sampler;
        EXPECT_EQ(boundOnUnit(row.unit), GLint(ox::oxGLResourceIdentifier::NameOf(row.texture->getIdentifier())))
            << row.sampler;
    }
    // Both diffuse slots write the same uniform. They go out in list order, so the mix's 0.6
    // replaces the plain map's 0.7.
    expectNear(floats("DiffAmount", 1), {0.6f}, "the mix, sent after the plain map, sets the diffuse amount");
    expectNear(floats("DiffuseTiling", 1), {3.0f}, "DiffuseTiling");
    expectNear(floats("UVOffset", 2), {0.25f, 0.5f}, "UVOffset");
    expectNear(floats("DIFFUSE_MixAmount", 1), {0.3f}, "MixAmount");
    expectNear(floats("DIFFUSE_MixColor1", 3), {1.0f, 0.0f, 0.0f}, "MixColor1");
    expectNear(floats("DIFFUSE_MixColor2", 3), {0.0f, 0.0f, 1.0f}, "MixColor2");
    expectNear(floats("DIFFUSE_MixUVOffsetFirst", 2), {0.1f, 0.2f}, "MixUVOffsetFirst");
    expectNear(floats("DIFFUSE_MixUVOffsetSecond", 2), {0.3f, 0.4f}, "MixUVOffsetSecond");
    expectNear(floats("OpacityAmount", 1), {0.9f}, "OpacityAmount");
    expectNear(floats("OpacityTiling", 1), {2.0f}, "OpacityTiling");
    expectNear(floats("UVOffsetOpacity", 2), {0.75f, 0.125f}, "UVOffsetOpacity");

    // A predicate leaves out a whole slot, a mix included.
    counter = 5;
    // Starting from 5 shows that units are handed out from the caller's counter and not from 0.
    // Only the opacity map passes the predicate and takes unit 5; DiffuseMap still holds the 0 of
    // the first call, so a slot left out sends nothing.
    ox::oxGLRenderer::SetTexturesToRenderer(state.get(), counter,
                                            [](ox::oxTexture::TexType type) { return type == ox::oxTexture::OPACITY; });
    EXPECT_EQ(counter, 6u);
    EXPECT_EQ(integer("OpacityMap"), 5);
    EXPECT_EQ(integer("DiffuseMap"), 0);
    // Later binds and queries that name no unit expect unit 0 to be active.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLUniforms, AFalloffWithoutMapsSendsOnlyItsColoursAndAmount)
{
    ox::oxPointer<ox::oxFalloffTexture> falloff = new ox::oxFalloffTexture();
    falloff->setBaseTexType(ox::oxTexture::SPECULAR);
    falloff->SetAmount(0.4f);
    falloff->getFalloffAmount1() = 0.2f;
    falloff->getFalloffAmount2() = 0.8f;
    falloff->getColor1() = Wm4::ColorRGB(0.1f, 0.2f, 0.3f);
    falloff->getColor2() = Wm4::ColorRGB(0.4f, 0.5f, 0.6f);
    // -1 marks the two amounts beforehand, so "not sent" can be told from any amount that was
    // sent.
    setFloat("SPECULAR_FalloffAmount1", -1.0f);
    setFloat("SPECULAR_FalloffAmount2", -1.0f);
    ox::oxGLRenderer::SendFalloffTextureToshader(falloff.get(), mProgram.get());
    expectNear(floats("SpecAmount", 1), {0.4f}, "base amount");
    expectNear(floats("SPECULAR_FalloffColor1", 3), {0.1f, 0.2f, 0.3f}, "FalloffColor1");
    expectNear(floats("SPECULAR_FalloffColor2", 3), {0.4f, 0.5f, 0.6f}, "FalloffColor2");
    expectNear(floats("SPECULAR_FalloffAmount1", 1), {-1.0f}, "no first map, no first amount");
    expectNear(floats("SPECULAR_FalloffAmount2", 1), {-1.0f}, "no second map, no second amount");

    // This map has been given no physical id; its mere presence is enough for the second amount to
    // go out.
    falloff->getMap2() = new ox::oxTexture();
    ox::oxGLRenderer::SendFalloffTextureToshader(falloff.get(), mProgram.get());
    expectNear(floats("SPECULAR_FalloffAmount1", 1), {-1.0f}, "still no first map");
    expectNear(floats("SPECULAR_FalloffAmount2", 1), {0.8f}, "the second map brings its amount");

    struct Prefix {
        int type;
        const char* prefix;
    };
    // Each named type is a single bit from 1 to 64. Anything else, be it a higher bit, zero or a
    // combination such as 3 (1 and 2 together), must give an empty prefix and not a null pointer.
    for (const Prefix& row : {Prefix{1, "DIFFUSE_"}, Prefix{2, "SELF_ILLUM_"}, Prefix{4, "SPECULAR_"},
                              Prefix{8, "SPECULAR_LEVEL_"}, Prefix{16, "BUMP_"}, Prefix{32, "REFLECTION_"},
                              Prefix{64, "OPACITY_"}, Prefix{128, ""}, Prefix{0, ""}, Prefix{3, ""}})
        EXPECT_STREQ(ox::oxGLRenderer::GetGlobalTextureTypeName(row.type), row.prefix) << "type " << row.type;
}

TEST_F(GLUniforms, ExcludedPlanesAddEveryPlaneThatIsNotValid)
{
    ox::oxPointer<ox::oxGeometry> geometry = placedGeometry(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    struct Row {
        const char* name;
        uint32_t valid;
        uint16_t excluded;
        GLint expected;
    };
    // The expected value is excluded | ~valid over 32 bits, read as a signed int. For the first
    // row ~0x0003 is 0xFFFFFFFC, which already contains the excluded 0x0004 and reads as -4. With
    // sixteen valid planes the upper half stays set, giving 0xFFFF8001; only a full 32-bit mask
    // leaves the excluded flags alone.
    for (const Row& row :
         {Row{"two valid planes", 0x0003, 0x0004, -4}, Row{"all sixteen valid", 0xFFFF, 0x8001, GLint(0xFFFF8001u)},
          Row{"every bit valid", 0xFFFFFFFFu, 0x8001, 0x8001}, Row{"none valid", 0x0000, 0x0000, -1}}) {
        ox::oxGLRenderer::SetValidCutPlanesMask(row.valid);
        geometry->setExcludedCutPlaneFlags(row.excluded);
        unsigned int counter = 0;
        ox::oxGLRenderer::PreClassicPass(&mContext, geometry.get(), counter, nullptr);
        EXPECT_EQ(integer("ExcludedCutPlaneFlags"), row.expected) << row.name;
    }
}

TEST_F(GLUniforms, EnabledPlanesAreSentInListOrderAndAtMostSixteen)
{
    ox::oxCutPlaneManager first;
    ox::oxCutPlaneManager second;
    // Keeps the planes alive, as the lambda below returns raw pointers that the lists then use.
    std::vector<ox::oxPointer<ox::oxCutPlane>> owned;
    auto plane = [&](ox::oxCutPlaneManager& manager, float offset, bool enabled) {
        ox::oxPointer<ox::oxCutPlane> made = manager.createCutplane();
        // The offset sets each plane apart from its neighbours, so an equation read back can be
        // matched to one plane.
        made->editLocalTransform(false).SetTranslate(Wm4::Vector3<float>(offset, 0.0f, 0.0f));
        made->UpdateWorldData();
        made->setCutPlaneEnabled(enabled);
        owned.push_back(made);
        return made.get();
    };
    // Five planes, three enabled; the second and third grouped.
    std::vector<ox::oxCutPlane*> planes = {plane(first, 1.0f, false), plane(first, 2.0f, true),
                                           plane(first, 3.0f, true), plane(first, 4.0f, false),
                                           plane(first, 5.0f, true)};
    // The initialiser list above is evaluated from left to right, so owned[i] and planes[i] are
    // the same plane. The call returns the new group's id, 1, which the group uniform has to show
    // later.
    ASSERT_EQ(first.groupCutPlanes({owned[1], owned[2]}), 1u);
    const ox::test::oxTestLogCapture log;
    mRenderer->sendCutPlaneUniforms(mContext.mShaderMgr, planes, true);
    // Disabled planes leave no gaps: list entries 1, 2 and 4 move up to slots 0, 1 and 2.
    EXPECT_EQ(integer("CutPlaneQty"), 3);
    expectNear(floats("CutPlaneEqs[0]", 4), asVector4(planes[1]->getPlaneEquation()), "first enabled");
    expectNear(floats("CutPlaneEqs[1]", 4), asVector4(planes[2]->getPlaneEquation()), "second enabled");
    expectNear(floats("CutPlaneEqs[2]", 4), asVector4(planes[4]->getPlaneEquation()), "third enabled");
    EXPECT_EQ(integer("CutPlaneId[0]"), GLint(planes[1]->getCutPlaneId()));
    EXPECT_EQ(integer("CutPlaneId[2]"), GLint(planes[4]->getCutPlaneId()));
    EXPECT_EQ(integer("CutPlaneGroupId[0]"), 1);
    EXPECT_EQ(integer("CutPlaneGroupId[2]"), 0);

    // A marker that no plane here has as its group; it survives only if the ungrouped call leaves
    // the array alone.
    setInteger("CutPlaneGroupId[0]", 77);
    mRenderer->sendCutPlaneUniforms(mContext.mShaderMgr, planes, false);
    EXPECT_EQ(integer("CutPlaneGroupId[0]"), 77) << "ungrouped sends no group ids";
    EXPECT_EQ(log.count("cut planes"), 0);

    // Twenty enabled planes: the first sixteen are sent, the rest reported once.
    std::vector<ox::oxCutPlane*> many;
    for (int i = 0; i < 16; ++i)
        many.push_back(plane(second, float(i), true));
    // owned has grown at its end, so its first four entries are still planes of the first manager.
    // They bring the list to twenty.
    for (int i = 0; i < 4; ++i)
        many.push_back(owned[std::size_t(i)].get());
    // Two of the four planes added last were made disabled; without this loop only eighteen would
    // be enabled.
    for (ox::oxCutPlane* p : many)
        p->setCutPlaneEnabled(true);
    mRenderer->sendCutPlaneUniforms(mContext.mShaderMgr, many, false);
    EXPECT_EQ(integer("CutPlaneQty"), 16);
    expectNear(floats("CutPlaneEqs[15]", 4), asVector4(many[15]->getPlaneEquation()), "the sixteenth");
    // 20 enabled planes less the 16 sent leaves the 4 named in the message.
    EXPECT_EQ(log.count("4 enabled cut planes past the first 16 are not applied"), 1);
    mRenderer->sendCutPlaneUniforms(mContext.mShaderMgr, many, false);
    // The shorter search text also matches the message above, so a total of 1 means that the
    // second call added nothing.
    EXPECT_EQ(log.count("cut planes"), 1) << "the same overflow next frame is not logged again";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLUniforms, AGpuSkinnedGeometryGetsItsPaletteOnTheNextUnit)
{
    // The parent holds the bone once it is attached. The bone is used through a raw pointer below,
    // so the parent has to stay in scope as long as the skin does.
    ox::oxPointer<ox::oxNode> parent = new ox::oxNode;
    ox::oxNode* bone = new ox::oxNode;
    parent->attachChild(bone);
    const std::vector<Wm4::Vector3<float>> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ox::oxPointer<ox::oxGeometry> mesh =
        new ox::oxGeometry(ox::test::makeTestVertices(corners, ox::test::oxTestMeshLayout{}),
                           ox::test::makeTestIndices({0, 1, 2}), false, -2);
    // Three vertices and one bone, with a full weight of 1 for each vertex.
    ox::oxPointer<ox::oxSkinController> skin = new ox::oxSkinController(
        3, 1, {bone}, {1.0f, 1.0f, 1.0f}, std::vector<Wm4::Vector3<float>>(3, Wm4::Vector3<float>(0, 0, 0)));
    mesh->AttachController(skin.get());
    // The palette texture whose name is checked next has to exist after this update; without it
    // there would be nothing to bind.
    ASSERT_TRUE(skin->Update(1.0));
    ASSERT_NE(skin->getOpenGLTexID(), 0u);

    unsigned int counter = 2;
    ox::oxGLRenderer::SendSkinningInfo(mContext.mShaderMgr, counter, mesh.get());
    EXPECT_EQ(counter, 2u) << "a geometry not described as skinned has no palette";

    // The sender goes by the geometry's description bits, not by the attached controller.
    // Attaching a skin therefore has no effect on the uniforms until the description is refreshed.
    mesh->updateObjectDescription();
    ASSERT_NE(mesh->getDescription() & ox::oxGeometry::DB_SKINNING, 0u);
    ox::oxGLRenderer::SendSkinningInfo(mContext.mShaderMgr, counter, mesh.get());
    EXPECT_EQ(counter, 3u);
    EXPECT_EQ(integer("pSkinningMatrixPaletteSampler"), 2);
    EXPECT_EQ(boundOnUnit(2), GLint(skin->getOpenGLTexID()));

    // The skinning bit stays set here, so this shows that the sender also asks the controller
    // whether it still skins on the GPU.
    skin->enableGPUacceleration(false);
    ox::oxGLRenderer::SendSkinningInfo(mContext.mShaderMgr, counter, mesh.get());
    EXPECT_EQ(counter, 3u) << "a skin that fell back to the CPU binds nothing";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLUniforms, LightsArePackedTenAtATimeAndAShadowingPointLightEndsABatch)
{
    std::vector<ox::oxPointer<ox::oxLight>> owned;
    std::vector<ox::oxLight*> lights;
    for (int i = 0; i < 12; ++i) {
        owned.push_back(new ox::oxLight(ox::oxLight::LT_DIRECTIONAL));
        lights.push_back(owned.back().get());
    }
    // Both context lists stay empty, so no object is drawn and the checks concern packing and GL
    // state only.
    ox::oxBatchContexts opaque;
    ox::oxBatchContexts transparent;
    // Returns how many list entries the batch took, which a caller adds to first to reach the next
    // batch, or -1 when no entry is left at first.
    auto batch = [&](std::size_t first) {
        return mRenderer->drawLightBatch(lights, first, &mContext, opaque, transparent, 7, 8, 9, true);
    };
    EXPECT_EQ(mRenderer->drawLightBatch({}, 0, &mContext, opaque, transparent, 7, 8, 9, true), -1);
    // Ten is the most a batch holds, so twelve lights go as 10 and then 2.
    EXPECT_EQ(batch(0), 10);
    EXPECT_EQ(mRenderer->getUberLightPackage().mCount, 10);
    EXPECT_EQ(mRenderer->getUberLightPackage().mLights[9], lights[9]);
    EXPECT_EQ(batch(10), 2);
    EXPECT_EQ(mRenderer->getUberLightPackage().mCount, 2);
    EXPECT_EQ(batch(12), -1) << "a first index past the list";

    // The lit transparent batches are drawn without depth writes.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    GLint depthFunction = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    EXPECT_EQ(depthWrites, GL_FALSE);
    EXPECT_EQ(depthFunction, GL_LESS);
    // Depth writes and the depth test outlast the call, and a depth mask left off would also keep
    // glClear from clearing depth.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);

    owned[2]->setType(ox::oxLight::LT_POINT);
    owned[2]->setCastShadow(true);
    // Entries 0, 1 and 2 are taken: the shadowing point light still belongs to the batch it ends,
    // which makes it the last type packed.
    EXPECT_EQ(batch(0), 3);
    EXPECT_EQ(mRenderer->getUberLightPackage().mLastType, int32_t(ox::oxLight::LT_POINT));
    EXPECT_EQ(batch(3), 9) << "ten more lights, nine of them left";

    // Shadowing spots do not end a batch one by one as the point light did, but they fill it at
    // eight, before the general limit of ten.
    for (int i = 0; i < 12; ++i) {
        owned[std::size_t(i)]->setType(ox::oxLight::LT_SPOT);
        owned[std::size_t(i)]->setCastShadow(true);
    }
    EXPECT_EQ(batch(0), 8) << "eight shadow-casting lights fill a batch";

    // A hole in the list takes no slot but counts as taken.
    lights[1] = nullptr;
    // The result counts list entries and mCount counts packed lights. Entries 0 to 8 with a hole
    // at 1 give 9 and 8; a caller that moved on by mCount would send entry 8 twice.
    EXPECT_EQ(batch(0), 9);
    EXPECT_EQ(mRenderer->getUberLightPackage().mCount, 8);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLUniforms, PackedLightsAreInViewSpaceWithAttenuationByType)
{
    ox::oxPointer<ox::oxLight> spot = new ox::oxLight(ox::oxLight::LT_SPOT);
    spot->setPosition(Wm4::Vector3<float>(1.0f, 2.0f, 1.0f));
    spot->setDVector(Wm4::Vector3<float>(0.0f, 0.0f, -1.0f));
    spot->setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
    spot->setSpecular(Wm4::ColorRGB(0.4f, 0.5f, 0.6f));
    spot->setIntensity(2.0f);
    spot->setBleedValue(40.0f);
    spot->setExponent(4.0f);
    spot->setHotSpot(20.0f);
    spot->setFalloff(30.0f);
    spot->setFarAttenuationStart(5.0f);
    spot->setFarAttenuationEnd(9.0f);
    spot->setFarOn(1.0f);
    spot->setDiffuseUsed(true);
    spot->setSpecularUsed(false);
    ox::oxPointer<ox::oxLight> point = new ox::oxLight(ox::oxLight::LT_POINT);
    point->setHotSpot(90.0f);
    point->setFalloff(180.0f);
    point->setExponent(0.0f);
    ox::oxPointer<ox::oxLight> directional = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
    directional->setHotSpot(10.0f);
    directional->setFalloff(15.0f);
    ox::oxPointer<ox::oxLight> plainSpot = new ox::oxLight(ox::oxLight::LT_SPOT);
    ox::oxPointer<ox::oxLight> narrowSpot = new ox::oxLight(ox::oxLight::LT_SPOT);
    // Here the hot spot is wider than the fall-off. 20 - 30 = -10 would give a negative
    // reciprocal, for which 0 is expected below.
    narrowSpot->setHotSpot(30.0f);
    narrowSpot->setFalloff(20.0f);

    ox::oxBatchContexts opaque;
    ox::oxBatchContexts transparent;
    // The index in this list is the index into each of the package's arrays below.
    const std::vector<ox::oxLight*> lights = {spot.get(), point.get(), directional.get(), plainSpot.get(),
                                              narrowSpot.get()};
    ASSERT_EQ(mRenderer->drawLightBatch(lights, 0, &mContext, opaque, transparent, 1, 2, 3, false), 5);
    const ox::UberLightDataPackage& package = mRenderer->getUberLightPackage();
    const float rad = 3.14159265358979f / 180.0f;
    // The camera sits at (1, 2, 3) looking down -z.
    expectNear({package.mPositions[0], package.mPositions[0] + 3}, {0.0f, 0.0f, 2.0f}, "view-space position");
    // View space has +z along the view direction. The light points the same way as the camera, so
    // (0, 0, -1) becomes (0, 0, 1), just as its place two units ahead became z = 2.
    expectNear({package.mDirections[0], package.mDirections[0] + 3}, {0.0f, 0.0f, 1.0f}, "view-space direction");
    expectNear({package.mDiffuse[0], package.mDiffuse[0] + 3}, {0.1f, 0.2f, 0.3f}, "diffuse");
    expectNear({package.mSpecular[0], package.mSpecular[0] + 3}, {0.4f, 0.5f, 0.6f}, "specular");
    expectNear({package.mIntensities[0], package.mBleeds[0], package.mInverseExponents[0]}, {2.0f, 0.4f, 0.25f},
               "intensity, bleed / 100, 1 / exponent");
    expectNear({package.mDiffuseUsed[0], package.mSpecularUsed[0], package.mFarOn[0], package.mCastShadow[0]},
               {1.0f, 0.0f, 1.0f, 0.0f}, "flags");
    // For a spot, slot 0 is the reciprocal of the angle between hot spot and fall-off, 1 / (30 -
    // 20 degrees) or about 5.73 per radian. Slots 1 and 2 are the far range, and slot 3 is the hot
    // spot in radians.
    expectNear({package.mAttenuations[0], package.mAttenuations[0] + 4},
               {1.0f / (10.0f * rad), 5.0f, 9.0f, 20.0f * rad}, "spot attenuation");
    // A point light has the fall-off angle itself in slot 0, not a reciprocal: 180 degrees is
    // about 3.14, and the hot spot of 90 degrees is about 1.57.
    expectNear({package.mAttenuations[1], package.mAttenuations[1] + 4}, {180.0f * rad, 0.0f, 0.0f, 90.0f * rad},
               "point attenuation");
    // Directional lights keep their 15 and 10 without a conversion to radians, so a shader has to
    // read these slots according to the light's type.
    expectNear({package.mAttenuations[2], package.mAttenuations[2] + 4}, {15.0f, 0.0f, 0.0f, 10.0f},
               "directional attenuation as stored");
    // Equal angles (both 0 by default) and a zero exponent put no infinity in.
    EXPECT_EQ(package.mAttenuations[3][0], 0.0f);
    EXPECT_EQ(package.mInverseExponents[1], 0.0f);
    // A fall-off inside the hot spot does not fade (nor brighten) the cone.
    EXPECT_EQ(package.mAttenuations[4][0], 0.0f);
    EXPECT_EQ(package.mLastType, int32_t(ox::oxLight::LT_SPOT));
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(GLUniforms, LitBatchesDrawWithTheLightTypesPassProgramAndGetItBack)
{
    ox::test::oxTestShaderFiles files;
    files.set("lit/Generic/lit.vert", "#version 120\nattribute vec3 vertexPosition;\n"
                                      "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n");
    files.set("lit/Generic/lit.frag", "#version 120\nuniform vec4 diffuseMat;\n"
                                      "void main() { gl_FragColor = diffuseMat; }\n");
    files.setMaterials("lit.xml", {ox::test::oxTestShaderFiles::glslMaterial("directionalLit", "Generic/lit.vert",
                                                                             "Generic/lit.frag")});
    ox::oxShaderMgr& shaders = *mContext.mShaderMgr;
    shaders.setShaderPath("lit/");
    shaders.parseAndAnalyzeXML("lit.xml");
    // Registration looks the material up by name, so the XML has to be parsed first. The number
    // returned goes to drawLightBatch as the pass for directional lights; the 99s beside it fill
    // the places of the other light types.
    const uint32_t directionalPass = shaders.registerItemBasedPassShader("directionalLit");

    // The opaque object covers the left half of the target, the transparent one the right half.
    auto half = [&](float x0, const Wm4::ColorRGB& colour, float alpha) {
        // lit.vert applies no matrix, so these are clip coordinates: the quads span x from -1 to 0
        // and from 0 to 1.
        const float x1 = x0 + 1.0f;
        ox::oxPointer<ox::oxGeometry> geometry = new ox::oxGeometry(
            ox::test::makeUploadedPositions(*mRenderer, {x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0}).get(),
            ox::test::makeUploadedIndices(*mRenderer, {0, 1, 2, 0, 2, 3}, true).get(), false, -2);
        ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState();
        material->setDiffuse(colour);
        material->setAlpha(alpha);
        geometry->setMaterialState(material.get(), false);
        geometry->updateObjectDescription();
        return geometry;
    };
    ox::oxPointer<ox::oxGeometry> solid = half(-1.0f, Wm4::ColorRGB(1.0f, 0.0f, 0.0f), 1.0f);
    ox::oxPointer<ox::oxGeometry> glass = half(0.0f, Wm4::ColorRGB(0.0f, 0.0f, 1.0f), 0.5f);
    // The batches start out with this program, the lit pass draws with another, and the checks at
    // the end want this one back.
    std::unique_ptr<ox::oxShader> own = ox::test::makeFlatProgram("own");
    ASSERT_TRUE(own);
    ox::oxBatchRenderContext solidBatch;
    solidBatch.mShader = own.get();
    solidBatch.mObjects = {solid.get()};
    ox::oxBatchRenderContext glassBatch;
    glassBatch.mShader = own.get();
    glassBatch.mObjects = {glass.get()};
    ox::oxBatchContexts opaque;
    opaque.mBatches = {&solidBatch};
    opaque.mUsed = 1;
    ox::oxBatchContexts transparent;
    transparent.mBatches = {&glassBatch};
    transparent.mUsed = 1;

    ox::test::oxTestFramebuffer target(8, 8);
    ASSERT_TRUE(target.isComplete());
    mRenderer->forceGlViewport(0, 0, 8, 8);
    ox::oxPointer<ox::oxLight> ambient = new ox::oxLight(ox::oxLight::LT_AMBIENT);
    ox::oxPointer<ox::oxLight> sun = new ox::oxLight(ox::oxLight::LT_DIRECTIONAL);
    target.clear(0, 0, 0, 255);
    // The light still counts as one entry taken, so a caller's loop moves past it, but the target
    // must stay as it was cleared.
    EXPECT_EQ(
        mRenderer->drawLightBatch({ambient.get()}, 0, &mContext, opaque, transparent, 99, directionalPass, 99, true),
        1);
    // The cleared colour is black with full alpha, so each fourth byte, from index 3 on, is 255.
    std::vector<uint8_t> cleared(8 * 8 * 4, 0);
    for (std::size_t i = 3; i < cleared.size(); i += 4)
        cleared[i] = 255;
    EXPECT_EQ(ox::test::compareImages(target.readPixels(), cleared, 8, 8, 0), "") << "an ambient light has no lit pass";

    target.clear(0, 0, 0, 255);
    EXPECT_EQ(mRenderer->drawLightBatch({sun.get()}, 0, &mContext, opaque, transparent, 99, directionalPass, 99, true),
              1);
    const std::vector<uint8_t> pixels = target.readPixels();
    // Row 4, columns 1 and 6 of the 8x8 target: byte offsets 132 and 152. Both lie clear of the
    // seam between the halves, which runs at column 4.
    const uint8_t* left = &pixels[std::size_t(4 * (4 * 8 + 1))];
    const uint8_t* right = &pixels[std::size_t(4 * (4 * 8 + 6))];
    EXPECT_EQ((std::array<int, 3>{left[0], left[1], left[2]}), (std::array<int, 3>{255, 0, 0}))
        << "the opaque batch drawn with the light's program and its material";
    EXPECT_EQ(right[0], 0);
    // Blue at alpha 0.5 over black comes to 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(right[2], 128, 1) << "the transparent one blended over the target";
    // A batch left with the light's program would be drawn with it the next time its own pass
    // runs.
    EXPECT_EQ(solidBatch.mShader, own.get());
    EXPECT_EQ(glassBatch.mShader, own.get());
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // The call leaves blending on, as the line above expects, so it is turned off here for the
    // tests that follow.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    // The lit pass has switched programs. The fixture's own one is made current again, so that
    // TearDown finds the state SetUp left.
    shaders.use(mProgram.get());
    shaders.activateCurrent();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
