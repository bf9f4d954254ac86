#include "rendering/device/oxGLPrimitives.h"
#include "rendering/lighting/oxBRDFIlluminationModel.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/lighting/oxPhongIlluminationModel.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "scenegraph/lights/oxLight.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// The shipped shader library read from the source tree through the real
// text and material XML drivers, with every compile, link and validation
// check on.
class ShippedShaderLibrary {
public:
    ShippedShaderLibrary()
    {
        if (!ox::oxIoManager::msInstance) {
            ox::oxIoManager::createInstance();
            mOwnsIoManager = true;
        }
        ox::oxIoManager::edit().editTextFileManager().registerDriver(&mTextDriver, true);
        ox::oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        manager.setShaderPath(OX_SHADER_DIR);
        manager.setGLSLCompilationCheckFlags(true, true, true);
        manager.parseAndAnalyzeXML(std::string(OX_SHADER_DIR) + "XML/oxDMShaders.xml");
    }
    ~ShippedShaderLibrary()
    {
        manager.destroyShaderMap();
        ox::oxIoManager::edit().editTextFileManager().unregisterDriver(&mTextDriver);
        ox::oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
        if (mOwnsIoManager)
            ox::oxIoManager::destroyInstance();
    }

    // The compile and link logs of the failures so far.
    std::string warnings() const
    {
        std::string text;
        for (const auto& record : log.records())
            if (record.type != ox::oxLogType::DEBUG)
                text += record.text + "\n";
        return text;
    }

    ox::test::oxTestLogCapture log;
    ox::oxShaderMgr manager;

private:
    ox::oxCoreTextDriver mTextDriver;
    ox::oxMaterialDriver mMaterialDriver;
    bool mOwnsIoManager = false;
};

bool usable(const ox::oxShader* shader)
{
    return shader && shader->getProgId() != 0xFFFFFFFFu;
}

// The G-buffer channels as the lighting passes describe them.
std::vector<ox::LightingDataSource> gbufferSources()
{
    std::vector<ox::LightingDataSource> sources(4);
    sources[0].textureId = 1;
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].textureId = 2;
    sources[1].descriptors = {{"Specular", "rgb"}, {"Flags", "a"}};
    sources[2].textureId = 3;
    sources[2].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
    sources[3].textureId = 4;
    sources[3].descriptors = {{"ReconstructedDepth", "rgb"}, {"OutTexture", "rgba"}};
    return sources;
}

// A one-pixel RGBA32F frame buffer, cleared to -1 so that a discarded
// fragment shows.
class FloatPixel {
public:
    FloatPixel()
    {
        glGenTextures(1, &mColor);
        glBindTexture(GL_TEXTURE_2D, mColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &mFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
        glViewport(0, 0, 1, 1);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }
    ~FloatPixel()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColor);
    }
    FloatPixel(const FloatPixel&) = delete;
    FloatPixel& operator=(const FloatPixel&) = delete;

    void clear()
    {
        glClearColor(-1.0f, -1.0f, -1.0f, -1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::array<float, 4> read() const
    {
        std::array<float, 4> pixel{};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        return pixel;
    }

private:
    GLuint mFramebuffer = 0;
    GLuint mColor = 0;
};

// A 1 x 1 RGBA32F texture bound on the unit.
class FloatTexel {
public:
    FloatTexel(std::array<float, 4> texel, GLenum unit)
    {
        glGenTextures(1, &mName);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glActiveTexture(GL_TEXTURE0);
    }
    ~FloatTexel() { glDeleteTextures(1, &mName); }
    FloatTexel(const FloatTexel&) = delete;
    FloatTexel& operator=(const FloatTexel&) = delete;
    GLuint name() const { return mName; }

private:
    GLuint mName = 0;
};

GLint uniformAt(const ox::oxShader* shader, const std::string& name)
{
    return glGetUniformLocation(shader->getProgId(), name.c_str());
}

// Over the whole target, with the program's position and texture-coordinate attributes.
void drawScreen(const ox::oxShader* shader, ox::oxGLPrimitives& primitives)
{
    const GLuint program = shader->getProgId();
    primitives.drawTexturedQuad(glGetAttribLocation(program, "vertexPosition"),
                                glGetAttribLocation(program, "vertexTCoord0"));
}

struct LightPixelRow {
    const char* name;
    ox::oxLight::LightType type;
    std::array<float, 3> lightPosition;
    std::array<float, 3> position;    // of the pixel, in view space
    std::array<float, 4> attenuation; // fall-off, far start, far end, hot spot
    bool far;
    float cosCutoff;
    float expected; // -1: the fragment is discarded
};

struct CutPlaneRow {
    const char* name;
    std::vector<std::pair<float, int>> planes; // (offset w of the plane z + w = 0, group)
    int excluded;
    int quantity; // -1: every plane
    bool survives;
};

struct SwitchRow {
    const char* name;
    const char* base;
    std::string defines;
};

} // namespace

using GLShaderLibrary = ox::test::oxTestGL;

TEST_F(GLShaderLibrary, EveryProgramOfTheDescriptionCompilesLinksAndValidates)
{
    ShippedShaderLibrary library;
    std::vector<std::string> names;
    for (const auto& [name, shader] : library.manager.getShaderMap()) {
        names.push_back(name);
        EXPECT_TRUE(usable(shader.get())) << name;
    }
    const std::vector<std::string> expected = {"Copy",
                                               "EarlyZPass",
                                               "FinalPass",
                                               "GBuffer",
                                               "Picking",
                                               "SmoothAA",
                                               "Stencil",
                                               "basicGeometry",
                                               "brdfAmbiantPass",
                                               "computePosition",
                                               "directional",
                                               "edgeHighlight",
                                               "lines",
                                               "linesBackFaced",
                                               "linesDash",
                                               "linesDashDepth",
                                               "linesDepthCulled",
                                               "linesVertexColor",
                                               "point",
                                               "points",
                                               "selectionCubes",
                                               "spot"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(library.warnings(), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderLibrary, LightVariantsCompileForEveryTypeModelAndSwitch)
{
    ShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxPhongIlluminationModel phong;
    const ox::oxBRDFIlluminationModel brdf;
    ox::oxLightingDataHelper lightingData(true);
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(gbufferSources()));

    int built = 0;
    for (const auto type : {ox::oxLight::LT_DIRECTIONAL, ox::oxLight::LT_POINT, ox::oxLight::LT_SPOT})
        for (const ox::oxIlluminationModelBuilderInterface* model :
             std::vector<const ox::oxIlluminationModelBuilderInterface*>{&phong, &brdf, nullptr})
            for (const bool withData : {true, false})
                for (const int switches : {0, 7}) {
                    ox::oxPointer<ox::oxLight> light(new ox::oxLight(type));
                    light->setFarOn(switches & 1 ? 1.0f : 0.0f);
                    light->setDiffuseUsed(switches & 2);
                    light->setSpecularUsed(switches & 4);
                    const ox::oxShader* shader =
                        manager.getLightBasedShader(light.get(), false, model, withData ? &lightingData : nullptr);
                    EXPECT_TRUE(usable(shader))
                        << "type " << type << " model " << (model ? model->getModelName() : "none") << " data "
                        << withData << " switches " << switches;
                    ++built;
                }
    EXPECT_EQ(built, 36);
    EXPECT_NE(manager.get("spot_farAttenuation_DiffuseUsed_SpecularUsedBRDF" + lightingData.getLightDataDescription()),
              nullptr);
    EXPECT_EQ(library.warnings(), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderLibrary, SwitchesOfTheTemplatesCompile)
{
    ShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    ox::oxLightingDataHelper lightingData(false);
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(gbufferSources()));
    std::string dataCommands;
    lightingData.addLightingDataShaderCommands(dataCommands);

    const SwitchRow rows[] = {
        {"diffuse on set 1", "GBuffer", "#define DIFFUSE_MAP\n#define DIFFUSE_MAP_CHANNEL_1\n"},
        {"generated coordinates and bump", "GBuffer",
         "#define NO_MAP_CHANNEL\n#define DIFFUSE_MAP\n#define DIFFUSE_NO_MAP_CHANNEL\n#define BUMP_MAP\n"
         "#define BUMP_NO_MAP_CHANNEL\n"},
        {"bump with tangents", "GBuffer", "#define BUMP_MAP\n#define BUMP_MAP_CHANNEL_0\n"},
        {"every plain map", "GBuffer",
         "#define DIFFUSE_MAP\n#define SPECULAR_MAP\n#define SPECULAR_LEVEL_MAP\n#define SELF_ILLUM_MAP\n"
         "#define REFLECTION_MAP\n#define OPACITY_MAP\n#define ALPHA_CHANNEL\n#define SPHERICAL_TEX_COORD\n"},
        {"diffuse mix of two maps and a cache", "GBuffer",
         "#define DIFFUSE_MAP\n#define DIFFUSE_MIX_MAP\n#define DIFFUSE_MIXMAP1\n#define "
         "DIFFUSE_MIXMAP1_MAP_CHANNEL_2\n"
         "#define DIFFUSE_MIXMAP2\n#define DIFFUSE_MIXCACHE\n"},
        {"specular level mix of colours", "GBuffer", "#define SPECULAR_LEVEL_MAP\n#define SPECULAR_LEVEL_MIX_MAP\n"},
        {"fresnel fall-off on reflection", "GBuffer",
         "#define REFLECTION_MAP\n#define REFLECTION_FALLOFF_MAP\n#define REFLECTION_FALLOFFMAP1\n"
         "#define REFLECTION_FALLOFFMAP1_SPHERICAL_TEX_COORD\n#define SPHERICAL_TEX_COORD\n#define "
         "REFLECTION_FRESNEL\n"},
        {"perpendicular fall-off on self-illumination", "GBuffer",
         "#define SELF_ILLUM_MAP\n#define SELF_ILLUM_FALLOFF_MAP\n#define SELF_ILLUM_FALLOFFMAP2\n"
         "#define SELF_ILLUM_PERPENDICULAR\n"},
        {"grouped cut planes, decals, ghost", "GBuffer",
         "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n#define DECALS\n#define MATERIAL_GHOST\n#define PICKED\n"},
        {"alpha, vertex colour, skinning", "GBuffer",
         "#define ALPHA\n#define VERTEX_COLOR\n#define SKINNING\n#define BUMP_MAP\n"},
        {"virtual texturing", "GBuffer",
         "#define VT_MODE\n#define VT_DIFFUSE_MAP\n#define VT_BUMP_MAP\n#define VT_BUMP_SECOND\n"},
        {"debug prefix", "GBuffer", "#define OX_DEBUG_MODE\n"},
        {"picking with an opacity mix", "Picking",
         "#define OPACITY_MAP\n#define OPACITY_MIX_MAP\n#define OPACITY_MIXMAP1\n#define SKINNING\n"},
        {"picking of alpha items", "Picking", "#define ALPHA\n#define NO_MAP_CHANNEL\n"},
        {"spot variance shadows", "spot", "#define SHADOW_MAP\n#define VSM\n#define FAR_ATTENUATION\n"},
        {"spot filtered shadows", "spot", "#define SHADOW_MAP\n#define CSM\n"},
        {"point jittered shadows", "point", "#define SHADOW_MAP\n#define CLASSIC\n"},
        {"point variance shadows", "point", "#define SHADOW_MAP\n#define VSM\n"},
        {"cascaded directional shadows", "directional",
         "#define SHADOW_MAP\n#define CASCADED_SHADOW_MAP\n#define CASCADE_NUMBER 4\n#define CSM\n"
         "#define OX_DEBUG_MODE\n#define OX_DEBUG_MODE_CASCADE\n"},
        {"directional axis attenuation", "directional", "#define DIRECTIONNAL\n#define FAR_ATTENUATION\n"},
        {"several lights at once", "point", "#define MULTI_LIGHT\n"},
        {"overlighting", "spot", "#define OX_DEBUG_MODE\n#define OX_DEBUG_OVERLIGHTING\n"},
        {"ambient with lighting data", "brdfAmbiantPass", dataCommands},
        {"edge highlight over the image", "edgeHighlight", dataCommands + "#define EH_BASIC\n"},
        {"edge highlight flat", "edgeHighlight", dataCommands + "#define EH_EDGE_AND_FLAT\n"},
        {"anti-aliasing with lighting data", "SmoothAA", dataCommands},
        {"classic anti-aliasing", "SmoothAA", "#define FXAA_CLASSIC\n"},
    };
    int index = 0;
    for (const SwitchRow& row : rows) {
        library.log.clear();
        const std::string name = std::string(row.base) + "Switches" + std::to_string(index++);
        const ox::oxShader* shader = manager.createShader(name, row.base, row.defines, 0);
        EXPECT_TRUE(usable(shader)) << "case " << row.name << "\n" << library.warnings();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderLibrary, LightAttenuationEdgesRenderWithoutNaN)
{
    ShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxPhongIlluminationModel phong;
    ox::oxLightingDataHelper lightingData(false);
    ox::LightingDataSource normals;
    normals.textureId = 1;
    normals.descriptors = {{"Normal", "rgb"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData({normals}));

    // Diffuse and specular off: the red channel is the attenuation.
    const LightPixelRow rows[] = {
        {"point without far attenuation", ox::oxLight::LT_POINT, {0, 0, 0}, {1, 2, -3}, {0, 2, 6, 0}, false, 0, 1.0f},
        {"point at the far start", ox::oxLight::LT_POINT, {0, 0, 0}, {0, 0, -2}, {0, 2, 6, 0}, true, 0, 1.0f},
        {"point half way", ox::oxLight::LT_POINT, {0, 0, 0}, {0, 0, -4}, {0, 2, 6, 0}, true, 0, 0.5f},
        {"point level with the light", ox::oxLight::LT_POINT, {0, 0, -5}, {4, 0, -5}, {0, 2, 6, 0}, true, 0, 0.5f},
        {"point at the far end", ox::oxLight::LT_POINT, {0, 0, 0}, {0, 0, -6}, {0, 2, 6, 0}, true, 0, -1.0f},
        {"point with equal ends, inside", ox::oxLight::LT_POINT, {0, 0, 0}, {0, 0, -3}, {0, 4, 4, 0}, true, 0, 1.0f},
        {"point with equal ends, outside", ox::oxLight::LT_POINT, {0, 0, 0}, {0, 0, -5}, {0, 4, 4, 0}, true, 0, -1.0f},
        {"point over the background", ox::oxLight::LT_POINT, {0, 0, 0}, {1, 1, 0}, {0, 2, 6, 0}, false, 0, -1.0f},
        {"point on its own position", ox::oxLight::LT_POINT, {0, 0, -2}, {0, 0, -2}, {0, 2, 6, 0}, false, 0, 1.0f},
        {"spot on its axis inside the cone",
         ox::oxLight::LT_SPOT,
         {0, 0, 0},
         {0, 0, -2},
         {0, 2, 6, 10},
         false,
         0.999f,
         1.0f},
        {"spot exactly at the cutoff", ox::oxLight::LT_SPOT, {0, 0, 0}, {0, 0, -2}, {0, 2, 6, 10}, false, 1.0f, -1.0f},
        {"spot with equal far ends", ox::oxLight::LT_SPOT, {0, 0, 0}, {0, 0, -2}, {0, 3, 3, 10}, true, 0.5f, -1.0f},
        {"directional over the background",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {0, 0, 0},
         {0, 2, 6, 0},
         false,
         0,
         1.0f},
    };
    ox::oxGLPrimitives primitives;
    FloatPixel target;
    FloatTexel normal({0, 0, 1, 0}, 1);
    for (const LightPixelRow& row : rows) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(row.type));
        light->setDiffuseUsed(false);
        light->setSpecularUsed(false);
        light->setFarOn(row.far ? 1.0f : 0.0f);
        const ox::oxShader* shader = manager.getLightBasedShader(light.get(), false, &phong, &lightingData);
        ASSERT_TRUE(usable(shader)) << "case " << row.name;
        FloatTexel position({row.position[0], row.position[1], row.position[2], 1}, 0);
        glUseProgram(shader->getProgId());
        glUniform1i(uniformAt(shader, "DepthMap"), 0);
        glUniform1i(uniformAt(shader, "LightingTexture0"), 1);
        glUniform2f(uniformAt(shader, "rviewport"), 1.0f, 1.0f);
        glUniform3f(uniformAt(shader, "uLight.LightPosition"), row.lightPosition[0], row.lightPosition[1],
                    row.lightPosition[2]);
        glUniform3f(uniformAt(shader, "uLight.LightDirection"), 0, 0, -1);
        glUniform3f(uniformAt(shader, "uLight.LightDiffuseColor"), 1, 1, 1);
        glUniform1f(uniformAt(shader, "uLight.LightIntensity"), 1);
        glUniform1f(uniformAt(shader, "uLight.SpotCosCutoff"), row.cosCutoff);
        glUniform1f(uniformAt(shader, "uLight.SpotExponentInv"), 1);
        glUniform4f(uniformAt(shader, "uLight.AttenuationData"), row.attenuation[0], row.attenuation[1],
                    row.attenuation[2], row.attenuation[3]);
        target.clear();
        drawScreen(shader, primitives);
        const std::array<float, 4> pixel = target.read();
        for (float channel : pixel)
            EXPECT_FALSE(std::isnan(channel)) << "case " << row.name;
        EXPECT_NEAR(pixel[0], row.expected, 1e-4) << "case " << row.name;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderLibrary, AmbientPassKeepsTheBackgroundAlpha)
{
    ShippedShaderLibrary library;
    ox::oxLightingDataHelper lightingData(false);
    ox::LightingDataSource colours;
    colours.textureId = 1;
    colours.descriptors = {{"Color", "rgb"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData({colours}));
    std::string defines;
    lightingData.addLightingDataShaderCommands(defines);
    const ox::oxShader* shader = library.manager.createShader("ambientBackground", "brdfAmbiantPass", defines, 0);
    ASSERT_TRUE(usable(shader)) << library.warnings();
    ox::oxGLPrimitives primitives;
    FloatPixel target;
    FloatTexel position({0.3f, 0.2f, 0.0f, 1}, 0);
    FloatTexel colour({0.25f, 0.5f, 0.75f, 1}, 1);
    glUseProgram(shader->getProgId());
    glUniform1i(uniformAt(shader, "DepthMap"), 0);
    glUniform1i(uniformAt(shader, "LightingTexture0"), 1);
    glUniform1i(uniformAt(shader, "CubeMap"), 2);
    glUniform1f(uniformAt(shader, "uBGAlpha"), 0.125f);
    target.clear();
    drawScreen(shader, primitives);
    const std::array<float, 4> pixel = target.read();
    EXPECT_NEAR(pixel[0], 0.25f, 1e-5);
    EXPECT_NEAR(pixel[1], 0.5f, 1e-5);
    EXPECT_NEAR(pixel[2], 0.75f, 1e-5);
    EXPECT_NEAR(pixel[3], 0.125f, 1e-5);
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderLibrary, CutPlanesDiscardByPlaneAndByGroup)
{
    ShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    // Every fragment of the quad lies at world z = 0; a plane z + w = 0
    // cuts it for w > 0.
    const CutPlaneRow rows[] = {
        {"on the plane", {{0.0f, 0}}, 0, -1, true},
        {"outside a plane of group 0", {{0.5f, 0}}, 0, -1, false},
        {"excluded plane", {{0.5f, 0}}, 1, -1, true},
        {"plane beyond the quantity", {{-0.5f, 0}, {0.5f, 0}}, 0, 1, true},
        {"group 1, outside the first only", {{0.5f, 1}, {-0.5f, 1}}, 0, -1, true},
        {"group 1, keeping plane first", {{-0.5f, 1}, {0.5f, 1}}, 0, -1, true},
        {"group 1, outside both", {{0.5f, 1}, {0.25f, 1}}, 0, -1, false},
        {"group 1 keeps, group 0 cuts", {{0.5f, 1}, {-0.5f, 1}, {0.5f, 0}}, 0, -1, false},
        {"group 1 keeps, group 2 cuts", {{0.5f, 1}, {-0.5f, 1}, {0.5f, 2}}, 0, -1, false},
    };
    const ox::oxShader* grouped =
        manager.createShader("GBufferGroupedCuts", "GBuffer", "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n", 0);
    const ox::oxShader* plain = manager.createShader("GBufferCuts", "GBuffer", "#define CUT_PLANES\n", 0);
    ASSERT_TRUE(usable(grouped)) << library.warnings();
    ASSERT_TRUE(usable(plain)) << library.warnings();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ox::oxGLPrimitives primitives;
    FloatPixel target;
    auto draw = [&](const ox::oxShader* shader, const CutPlaneRow& row) {
        glUseProgram(shader->getProgId());
        for (const char* matrix : {"TransMatrix", "ViewMatrix", "WorldMatrix", "InvTransViewMatrix"})
            glUniformMatrix4fv(uniformAt(shader, matrix), 1, GL_FALSE, identity);
        glUniform4f(uniformAt(shader, "specularMat"), 0, 0, 0, 0.5f);
        glUniform1i(uniformAt(shader, "ExcludedCutPlaneFlags"), row.excluded);
        for (std::size_t i = 0; i < row.planes.size(); ++i) {
            const std::string index = "[" + std::to_string(i) + "]";
            glUniform4f(uniformAt(shader, "CutPlaneEqs" + index), 0, 0, 1, row.planes[i].first);
            glUniform1i(uniformAt(shader, "CutPlaneId" + index), 1 << i);
            glUniform1i(uniformAt(shader, "CutPlaneGroupId" + index), row.planes[i].second);
        }
        glUniform1i(uniformAt(shader, "CutPlaneQty"), row.quantity < 0 ? int(row.planes.size()) : row.quantity);
        const GLint normal = glGetAttribLocation(shader->getProgId(), "vertexNormal");
        if (normal >= 0)
            glVertexAttrib3f(GLuint(normal), 0, 0, 1);
        target.clear();
        primitives.drawQuad(glGetAttribLocation(shader->getProgId(), "vertexPosition"), -1, 1, -1, 1, 0);
        return target.read()[3] == 0.5f;
    };
    for (const CutPlaneRow& row : rows)
        EXPECT_EQ(draw(grouped, row), row.survives) << "case " << row.name;
    // Without groups every plane cuts on its own.
    EXPECT_FALSE(draw(plain, rows[4])) << "ungrouped";
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
