/*
 * Compiles the shipped shader programs and their variants on an OpenGL context and checks what
 * they draw against numbers worked out by hand or on the CPU. Each test builds its own shader
 * library; the first three stop at whether programs are usable, and the later ones draw into a
 * small float target and read pixels back. Most rendering tests are tables: a loop takes each
 * row's uniforms, textures or defines, draws, and compares the result. A discarded fragment leaves
 * the target's clear value, so the tables use -1 for it. Texture units are shared state: the image
 * classes bind on the unit they are given, and sampler uniforms set later must name the same unit.
 */
#include "rendering/testsupport/oxTestShippedShaderLibrary.h"

#include "rendering/device/oxGLPrimitives.h"
#include "rendering/lighting/oxBRDFIlluminationModel.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/lighting/oxPhongIlluminationModel.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestFloatTarget.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include "scenegraph/lights/oxLight.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The G-buffer channels as the lighting passes describe them.
std::vector<ox::LightingDataSource> gbufferSources()
{
    // The tests that call this compile programs but draw nothing, so the ids 1 to 4 need not name
    // real textures. The descriptors say which channels generated code can read, and one texture
    // carries two of them, such as a normal in rgb with the shininess in a.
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

// An RGBA32F image (rows bottom to top) bound on the unit, sampled nearest.
class FloatImage {
public:
    // texels must hold width x height entries, because glTexImage2D reads that many from the
    // pointer without knowing the vector's size. Entry y * width + x becomes texel (x, y): in a 3
    // x 3 image, entry 3 is the left texel of the middle row and entry 4 the centre.
    FloatImage(int width, int height, const std::vector<std::array<float, 4>>& texels, GLenum unit)
    {
        glGenTextures(1, &mName);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, mName);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data());
        // The default minification filter wants mipmaps. With level 0 alone the texture would
        // count as incomplete and could not be sampled properly, so the filter has to be set even
        // though nothing is minified.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // A lookup past the border returns the border texel instead of wrapping round to the
        // opposite side, which would bring in a neighbour from across the image.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The texture stays bound on its own unit; going back to unit 0 keeps a later
        // glBindTexture elsewhere from replacing it.
        glActiveTexture(GL_TEXTURE0);
    }
    // Deleting a texture also unbinds it from the units of the current context, so an image must
    // live until the draw that samples it is over, and the context must still be current here.
    ~FloatImage() { glDeleteTextures(1, &mName); }
    // Two objects holding the same name would both delete it, and the first to go would take the
    // texture away from the other.
    FloatImage(const FloatImage&) = delete;
    FloatImage& operator=(const FloatImage&) = delete;

private:
    GLuint mName = 0;
};

// A 1 x 1 RGBA32F texture bound on the unit.
class FloatTexel {
public:
    // The wrap mode can stay at its default, since with a single texel each coordinate lands on
    // the same value.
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
    // Needed where the lighting data helper binds the texture by its name; tests that point
    // samplers at fixed units by hand do without it.
    GLuint name() const { return mName; }

private:
    GLuint mName = 0;
};

// One light and one pixel lit by it, with the red value the pass has to write. far selects the
// variant with far attenuation, so the far start and far end count only when it is set; cosCutoff
// matters to the spot rows.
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

// excluded is a bit mask in which bit i takes plane i out, so 1 excludes the first plane. A plane
// of group 0 cuts on its own, while planes sharing a higher group cut only where the fragment is
// outside all of them.
struct CutPlaneRow {
    const char* name;
    std::vector<std::pair<float, int>> planes; // (offset w of the plane z + w = 0, group)
    int excluded;
    int quantity; // -1: every plane
    bool survives;
};

// One variant of a template and the single float of its output to look at: attachment picks the
// render target and channel the component within it. setup runs after the common uniforms have
// been set and may replace them.
struct GBufferPixelRow {
    const char* name;
    const char* base;
    std::string defines;
    std::function<void(const ox::oxShader*)> setup;
    int attachment;
    int channel;
    float expected; // -1: the fragment is discarded
};

// A 3 x 3 scene described by what differs from a flat surface: the turn of the left neighbour's
// normal, and whether the left or the centre texel is background. expected is the whole colour of
// the centre pixel.
struct EdgeRow {
    const char* name;
    float leftNormalDegrees;
    bool leftIsBackground;
    bool centreIsBackground;
    std::array<float, 4> expected;
};

// A template plus the preprocessor lines that switch parts of it on. Each define has to end with
// its own newline, because a directive runs to the end of its line.
struct SwitchRow {
    const char* name;
    const char* base;
    std::string defines;
};

} // namespace

using GLShaderLibrary = ox::test::oxTestGL;

// Compares the complete list of program names, so adding, renaming or removing a program in the
// description means updating the list as well.
TEST_F(GLShaderLibrary, EveryProgramOfTheDescriptionCompilesLinksAndValidates)
{
    ox::test::oxTestShippedShaderLibrary library;
    std::vector<std::string> names;
    for (const auto& [name, shader] : library.manager.getShaderMap()) {
        names.push_back(name);
        EXPECT_TRUE(ox::test::isUsableProgram(shader.get())) << name;
    }
    // The comparison depends on order. The names stand in byte order, capitals ahead of lower
    // case, which puts TriangleDensity before basicGeometry and SSAO before SmoothAA; a new name
    // has to go in at its sorted place.
    const std::vector<std::string> expected = {"Copy",
                                               "EarlyZPass",
                                               "EarlyZPassSkinning",
                                               "FinalPass",
                                               "GBuffer",
                                               "GBufferInstanced",
                                               "HbzFirstLevel",
                                               "HbzLastLevel",
                                               "HbzMidLevels",
                                               "OcclusionCulling",
                                               "OcclusionLightCulling",
                                               "Picking",
                                               "SSAO",
                                               "SmoothAA",
                                               "Stencil",
                                               "TriangleDensity",
                                               "basicGeometry",
                                               "brdfAmbiantPass",
                                               "composeSSAO",
                                               "composeSSAOIncr",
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
                                               "rasterPickPass",
                                               "rasterPickPass_cutplanes",
                                               "selectionCubes",
                                               "spot"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(library.warnings(), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Builds 3 light types x 3 models (one of them none) x lighting data present or not x switches all
// off or all on: 3 x 3 x 2 x 2 = 36 variants. Mixed switch settings are not tried.
TEST_F(GLShaderLibrary, LightVariantsCompileForEveryTypeModelAndSwitch)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxPhongIlluminationModel phong;
    const ox::oxBRDFIlluminationModel brdf;
    ox::oxLightingDataHelper lightingData(true);
    // An ASSERT, because the variants below are built from the generated code; failing here ends
    // the test at once.
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(gbufferSources()));

    int built = 0;
    // The models go through a vector of base pointers because &phong, &brdf and nullptr have three
    // different types, from which a braced list alone could not deduce one.
    for (const auto type : {ox::oxLight::LT_DIRECTIONAL, ox::oxLight::LT_POINT, ox::oxLight::LT_SPOT})
        for (const ox::oxIlluminationModelBuilderInterface* model :
             std::vector<const ox::oxIlluminationModelBuilderInterface*>{&phong, &brdf, nullptr})
            for (const bool withData : {true, false})
                for (const int switches : {0, 7}) {
                    ox::oxPointer<ox::oxLight> light(new ox::oxLight(type));
                    // The number is read as three bits: 1 for far attenuation, 2 for diffuse, 4
                    // for specular. So 0 clears all three and 7 sets them.
                    light->setFarOn(switches & 1 ? 1.0f : 0.0f);
                    light->setDiffuseUsed(switches & 2);
                    light->setSpecularUsed(switches & 4);
                    const ox::oxShader* shader =
                        manager.getLightBasedShader(light.get(), false, model, withData ? &lightingData : nullptr);
                    EXPECT_TRUE(ox::test::isUsableProgram(shader))
                        << "type " << type << " model " << (model ? model->getModelName() : "none") << " data "
                        << withData << " switches " << switches;
                    ++built;
                }
    EXPECT_EQ(built, 36);
    // A variant is stored under a name made of the light type, its switches, the model and the
    // lighting data description. Looking up the spot light with switches 7, the BRDF and data
    // checks that composition, not just that some program was built.
    EXPECT_NE(manager.get("spot_farAttenuation_DiffuseUsed_SpecularUsedBRDF" + lightingData.getLightDataDescription()),
              nullptr);
    EXPECT_EQ(library.warnings(), "");
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Each row adds a set of defines to a template and asks that the resulting program be usable.
// Nothing is drawn, so a passing row says nothing about the pixels it would give.
TEST_F(GLShaderLibrary, SwitchesOfTheTemplatesCompile)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    ox::oxLightingDataHelper lightingData(false);
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(gbufferSources()));
    std::string dataCommands;
    // The generated text becomes part of a row's defines. Rows with a define of their own append
    // it directly, so the text must end on a complete line.
    lightingData.addLightingDataShaderCommands(dataCommands);
    // The occlusion inputs, with storage sizes as the occlusion pass sends them.
    ox::oxLightingDataHelper occlusionData(false);
    occlusionData.sendTextureStorageSize(true);
    std::vector<ox::LightingDataSource> occlusionSources(3);
    const char* occlusionChannels[3] = {"Normal", "InstanceID", "ReconstructedDepth"};
    // Each texture carries one channel here, unlike the G-buffer sources, which pack two into
    // each.
    for (std::size_t i = 0; i < 3; ++i) {
        occlusionSources[i].textureId = uint32_t(i + 1);
        occlusionSources[i].descriptors = {{occlusionChannels[i], "rgb"}};
    }
    ASSERT_TRUE(occlusionData.computeShaderCodeFromLightingData(occlusionSources));
    std::string occlusionCommands;
    occlusionData.addLightingDataShaderCommands(occlusionCommands);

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
        {"occlusion with lighting data", "SSAO", dataCommands},
        {"occlusion with identifiers", "SSAO", occlusionCommands},
        {"shaded composition", "composeSSAO", dataCommands},
        {"engraved composition", "composeSSAOIncr", dataCommands},
    };
    int index = 0;
    for (const SwitchRow& row : rows) {
        // Keeps the failure text below to the current row's messages; it would otherwise repeat
        // what earlier rows logged.
        library.log.clear();
        // The index runs on across templates, giving names such as GBufferSwitches0 and
        // PickingSwitches12. The names must differ because the manager finds its shaders by name.
        const std::string name = std::string(row.base) + "Switches" + std::to_string(index++);
        const ox::oxShader* shader = manager.createShader(name, row.base, row.defines, 0);
        EXPECT_TRUE(ox::test::isUsableProgram(shader)) << "case " << row.name << "\n" << library.warnings();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Tries the attenuation where a formula could divide by zero or compare at a boundary. With far
// start 2 and far end 6, distance 4 gives (6 - 4) / (6 - 2) = 0.5 and distance 6 a discard. For a
// point light with both ends at 4 that divisor would be 0, yet distance 3 has to give 1 and
// distance 5 a discard. A spot pixel exactly at the cutoff cosine, 1 against 1, is outside. A
// pixel z of 0 marks background, which the point light skips and the directional light still
// covers.
TEST_F(GLShaderLibrary, LightAttenuationEdgesRenderWithoutNaN)
{
    ox::test::oxTestShippedShaderLibrary library;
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
        // 20 degrees off the axis: aperture 2 x 20 degrees, 0.198 rad past the hot
        // spot, fall-off 1 / 0.5 rad, times the cosine 0.9397.
        {"spot off its axis in the fall-off",
         ox::oxLight::LT_SPOT,
         {0, 0, 0},
         {0.72794f, 0, -2},
         {2, 2, 6, 0.5f},
         false,
         0.866f,
         0.56733f},
        {"spot exactly at the cutoff", ox::oxLight::LT_SPOT, {0, 0, 0}, {0, 0, -2}, {0, 2, 6, 10}, false, 1.0f, -1.0f},
        {"spot with equal far ends", ox::oxLight::LT_SPOT, {0, 0, 0}, {0, 0, -2}, {0, 3, 3, 10}, true, 0.5f, -1.0f},
        // Directional lights shine everywhere: hot spot and fall-off (here
        // 1 and 2, or the default 0) do not narrow them; far attenuation fades
        // them along their direction only (the light at z 5 shines down -z).
        {"directional over the background",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {0, 0, 0},
         {2, 2, 6, 0},
         false,
         0,
         1.0f},
        {"directional with the default fall-off of 0",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {0, 0, -2},
         {0, 2, 6, 0},
         false,
         0,
         1.0f},
        {"directional beside its hot spot",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {1.5f, 0, -2},
         {2, 2, 6, 1},
         false,
         0,
         1.0f},
        {"directional far beside its fall-off",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {0, 40, -2},
         {2, 2, 6, 1},
         false,
         0,
         1.0f},
        {"directional before its far start",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {30, 0, 4},
         {0, 2, 6, 0},
         true,
         0,
         1.0f},
        {"directional half way to its far end",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {30, 0, 1},
         {0, 2, 6, 0},
         true,
         0,
         0.5f},
        {"directional past its far end",
         ox::oxLight::LT_DIRECTIONAL,
         {0, 0, 5},
         {0, 30, -2},
         {0, 2, 6, 0},
         true,
         0,
         -1.0f},
    };
    ox::oxGLPrimitives primitives;
    ox::test::oxTestFloatTarget target;
    // One normal facing +z serves all the rows. It sits on unit 1, while each row's position
    // texture goes to unit 0, matching the two sampler uniforms set below.
    FloatTexel normal({0, 0, 1, 0}, 1);
    for (const LightPixelRow& row : rows) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(row.type));
        light->setDiffuseUsed(false);
        light->setSpecularUsed(false);
        light->setFarOn(row.far ? 1.0f : 0.0f);
        // The light's type and switches decide which variant is fetched, so they have to be set
        // before it is asked for.
        const ox::oxShader* shader = manager.getLightBasedShader(light.get(), false, &phong, &lightingData);
        ASSERT_TRUE(ox::test::isUsableProgram(shader)) << "case " << row.name;
        FloatTexel position({row.position[0], row.position[1], row.position[2], 1}, 0);
        // glUniform calls write to the program in use, so it has to be made current first. They
        // ignore a location of -1 without raising an error, which lets one list of uniforms serve
        // variants that lack some of them.
        glUseProgram(shader->getProgId());
        glUniform1i(ox::test::uniformAt(shader, "DepthMap"), 0);
        glUniform1i(ox::test::uniformAt(shader, "LightingTexture0"), 1);
        glUniform2f(ox::test::uniformAt(shader, "rviewport"), 1.0f, 1.0f);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightPosition"), row.lightPosition[0], row.lightPosition[1],
                    row.lightPosition[2]);
        // Directional rows measure distance along this vector. From the light at z 5 to a pixel at
        // z 1 is 4, half way between 2 and 6, so the result is 0.5 although the pixel lies 30 to
        // the side. For the spot rows it is the cone's axis.
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightDirection"), 0, 0, -1);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightDiffuseColor"), 1, 1, 1);
        glUniform1f(ox::test::uniformAt(shader, "uLight.LightIntensity"), 1);
        glUniform1f(ox::test::uniformAt(shader, "uLight.SpotCosCutoff"), row.cosCutoff);
        glUniform1f(ox::test::uniformAt(shader, "uLight.SpotExponentInv"), 1);
        // The order is fall-off, far start, far end, hot spot. For the spot off its axis, fall-off
        // 2 and hot spot 0.5 lead to (1 - 0.198 x 2) x 0.9397, about 0.567.
        glUniform4f(ox::test::uniformAt(shader, "uLight.AttenuationData"), row.attenuation[0], row.attenuation[1],
                    row.attenuation[2], row.attenuation[3]);
        // Clearing before each draw keeps a discarded fragment from showing the value of the row
        // before.
        target.clear();
        ox::test::drawScreen(shader, primitives);
        const std::array<float, 4> pixel = target.read();
        // Red alone is compared with a number below, so a NaN in another channel would go
        // unnoticed without this loop.
        for (float channel : pixel)
            EXPECT_FALSE(std::isnan(channel)) << "case " << row.name;
        EXPECT_NEAR(pixel[0], row.expected, 1e-4) << "case " << row.name;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Position z 0 makes the pixel background: its colour must come through unchanged and its alpha
// must be uBGAlpha. The value 0.125 differs from the alpha 1 of both textures, so an alpha taken
// from either would show.
TEST_F(GLShaderLibrary, AmbientPassKeepsTheBackgroundAlpha)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxLightingDataHelper lightingData(false);
    ox::LightingDataSource colours;
    colours.textureId = 1;
    colours.descriptors = {{"Color", "rgb"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData({colours}));
    std::string defines;
    lightingData.addLightingDataShaderCommands(defines);
    const ox::oxShader* shader = library.manager.createShader("ambientBackground", "brdfAmbiantPass", defines, 0);
    ASSERT_TRUE(ox::test::isUsableProgram(shader)) << library.warnings();
    ox::oxGLPrimitives primitives;
    ox::test::oxTestFloatTarget target;
    FloatTexel position({0.3f, 0.2f, 0.0f, 1}, 0);
    FloatTexel colour({0.25f, 0.5f, 0.75f, 1}, 1);
    glUseProgram(shader->getProgId());
    glUniform1i(ox::test::uniformAt(shader, "DepthMap"), 0);
    glUniform1i(ox::test::uniformAt(shader, "LightingTexture0"), 1);
    // Left at its default of 0, the cube sampler would share unit 0 with the 2D sampler DepthMap,
    // and OpenGL refuses to draw when samplers of different types use the same unit.
    glUniform1i(ox::test::uniformAt(shader, "CubeMap"), 2);
    glUniform1f(ox::test::uniformAt(shader, "uBGAlpha"), 0.125f);
    target.clear();
    ox::test::drawScreen(shader, primitives);
    const std::array<float, 4> pixel = target.read();
    EXPECT_NEAR(pixel[0], 0.25f, 1e-5);
    EXPECT_NEAR(pixel[1], 0.5f, 1e-5);
    EXPECT_NEAR(pixel[2], 0.75f, 1e-5);
    EXPECT_NEAR(pixel[3], 0.125f, 1e-5);
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// A surviving fragment writes the shininess 0.5 into alpha and a cut one leaves the clear value
// there, which draw() turns into a bool. The rows establish that the order of planes within a
// group does not matter, and that one cutting group is enough even when another group keeps the
// fragment.
TEST_F(GLShaderLibrary, CutPlanesDiscardByPlaneAndByGroup)
{
    ox::test::oxTestShippedShaderLibrary library;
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
        // Eight groups of planes exist (eight quarters cut at once): the last
        // one is a group like the others, not a plane that cuts alone.
        {"group 8, outside the first only", {{0.5f, 8}, {-0.5f, 8}}, 0, -1, true},
        {"group 8, outside both", {{0.5f, 8}, {0.25f, 8}}, 0, -1, false},
        {"group 8 keeps, group 7 cuts", {{0.5f, 8}, {-0.5f, 8}, {0.5f, 7}, {0.25f, 7}}, 0, -1, false},
    };
    const ox::oxShader* grouped =
        manager.createShader("GBufferGroupedCuts", "GBuffer", "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n", 0);
    // The counterpart without groups. The row with offsets 0.5 and -0.5 in group 1 survives the
    // grouped program because it is inside the second plane; here the first plane is enough to cut
    // it.
    const ox::oxShader* plain = manager.createShader("GBufferCuts", "GBuffer", "#define CUT_PLANES\n", 0);
    ASSERT_TRUE(ox::test::isUsableProgram(grouped)) << library.warnings();
    ASSERT_TRUE(ox::test::isUsableProgram(plain)) << library.warnings();
    // With identity matrices the quad's corners at -1 and 1 are clip coordinates that cover the
    // target, and its z of 0 is the world z the planes are tested against.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ox::oxGLPrimitives primitives;
    ox::test::oxTestFloatTarget target;
    auto draw = [&](const ox::oxShader* shader, const CutPlaneRow& row) {
        glUseProgram(shader->getProgId());
        for (const char* matrix : {"TransMatrix", "ViewMatrix", "WorldMatrix", "InvTransViewMatrix"})
            glUniformMatrix4fv(ox::test::uniformAt(shader, matrix), 1, GL_FALSE, identity);
        glUniform4f(ox::test::uniformAt(shader, "specularMat"), 0, 0, 0, 0.5f);
        glUniform1i(ox::test::uniformAt(shader, "ExcludedCutPlaneFlags"), row.excluded);
        // Uniforms keep their values in a program from row to row, so after a row of three planes
        // the third entry is still filled when a row of two runs. CutPlaneQty is what keeps such
        // leftovers out.
        for (std::size_t i = 0; i < row.planes.size(); ++i) {
            const std::string index = "[" + std::to_string(i) + "]";
            // Plane (0, 0, 1, w) evaluates to 1 x 0 + w = w on the quad. So 0.5 cuts, -0.5 keeps,
            // and 0 lies on the plane and keeps.
            glUniform4f(ox::test::uniformAt(shader, "CutPlaneEqs" + index), 0, 0, 1, row.planes[i].first);
            // Each plane has a bit of its own for ExcludedCutPlaneFlags to name: plane 0 has 1,
            // plane 1 has 2, plane 2 has 4.
            glUniform1i(ox::test::uniformAt(shader, "CutPlaneId" + index), 1 << i);
            glUniform1i(ox::test::uniformAt(shader, "CutPlaneGroupId" + index), row.planes[i].second);
        }
        glUniform1i(ox::test::uniformAt(shader, "CutPlaneQty"),
                    row.quantity < 0 ? int(row.planes.size()) : row.quantity);
        // drawQuad is given the position attribute alone, so the normal comes from the attribute's
        // constant value. An attribute the linked program does not use has location -1, which must
        // not reach glVertexAttrib.
        const GLint normal = glGetAttribLocation(shader->getProgId(), "vertexNormal");
        if (normal >= 0)
            glVertexAttrib3f(GLuint(normal), 0, 0, 1);
        target.clear();
        primitives.drawQuad(glGetAttribLocation(shader->getProgId(), "vertexPosition"), -1, 1, -1, 1, 0);
        // 0.5 is exact in binary and passes through a float target unchanged, so == is enough.
        return target.read()[3] == 0.5f;
    };
    for (const CutPlaneRow& row : rows)
        EXPECT_EQ(draw(grouped, row), row.survives) << "case " << row.name;
    // Without groups every plane cuts on its own.
    EXPECT_FALSE(draw(plain, rows[4])) << "ungrouped";
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Renders one pixel per row and reads one float of it. With blend amount 0.6, diffuse red 0.2 and
// vertex red 1 mix to 0.2 x 0.4 + 1 x 0.6 = 0.68. Pairs of rows enclose a switch point: blend
// amounts 0.5 and 0.6 for the change of normal, opacity means 0.14 and 0.5 for the discard.
TEST_F(GLShaderLibrary, GBufferAndPickingSwitchesRenderTheirEdges)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    // The returned callback runs long after set1f has returned, so name and value are captured by
    // copy; references would dangle.
    auto set1f = [](const char* name, float value) {
        return [=](const ox::oxShader* shader) { glUniform1f(ox::test::uniformAt(shader, name), value); };
    };
    // Serves as the decal texture and as the normal map of the opacity rows, both of which sample
    // unit 5. Unit 3 is left for the opacity texture.
    FloatTexel white({1, 1, 1, 1}, 5);
    // Held outside the callbacks so that the texture outlives setup and is still there when the
    // row is drawn. The next opacity row binds its new texel on unit 3 before the old one is
    // deleted, and that deletion does not disturb the new binding.
    std::unique_ptr<FloatTexel> opacityTexel;
    auto opacity = [&opacityTexel](float mean) {
        return [&opacityTexel, mean](const ox::oxShader* shader) {
            opacityTexel = std::make_unique<FloatTexel>(std::array<float, 4>{mean, mean, mean, 1}, 3);
            glUniform1i(ox::test::uniformAt(shader, "OpacityMap"), 3);
            glUniform1i(ox::test::uniformAt(shader, "NormalMap"), 5);
            glUniform1f(ox::test::uniformAt(shader, "OpacityAmount"), 1);
        };
    };
    // Decal `inside` projects the fragment into its texture, the others off it.
    auto decals = [](int inside) {
        return [=](const ox::oxShader* shader) {
            // Eleven decals are announced. Index 9, the tenth, must turn red into the white
            // texture's 1, while index 10 must leave it at the diffuse 0.2: the shader applies ten
            // at most.
            glUniform1f(ox::test::uniformAt(shader, "DecalNumber"), 11);
            for (int i = 0; i < 11; ++i) {
                // The matrix is column-major. With its first three columns zero, the last column
                // is the result for any position whose w is 1: coordinate 0.5 for the chosen
                // decal, in the middle of the texture, and 2 for the others, outside the range 0
                // to 1.
                float matrix[16] = {};
                const float at = i == inside ? 0.5f : 2.0f;
                matrix[12] = at;
                matrix[13] = at;
                matrix[14] = 0.5f;
                matrix[15] = 1;
                const std::string decal = "decalList[" + std::to_string(i) + "].";
                glUniformMatrix4fv(ox::test::uniformAt(shader, decal + "ToTextureMatrix"), 1, GL_FALSE, matrix);
                glUniform1i(ox::test::uniformAt(shader, decal + "decalTexture"), 5);
            }
        };
    };
    // In the GBuffer rows, attachment 0 holds the normal in rgb and the shininess in alpha,
    // attachment 1 the flags in alpha, and attachment 2 the colour in rgb and the
    // self-illumination in alpha. In the Picking rows, attachment 0 holds the object id, whose red
    // is 0.25.
    const GBufferPixelRow rows[] = {
        {"opacity mean 0.5 stays in the G-buffer", "GBuffer", "#define OPACITY_MAP\n", opacity(0.5f), 0, 3, 0.5f},
        {"opacity mean 0.14 leaves the G-buffer", "GBuffer", "#define OPACITY_MAP\n", opacity(0.14f), 0, 3, -1},
        {"opacity mean 0.5 is picked", "Picking", "#define OPACITY_MAP\n", opacity(0.5f), 0, 0, 0.25f},
        {"opacity mean 0.14 is not picked", "Picking", "#define OPACITY_MAP\n", opacity(0.14f), 0, 0, -1},
        {"alpha below 1 leaves the G-buffer", "GBuffer", "#define ALPHA\n",
         [](const ox::oxShader* shader) {
             glUniform4f(ox::test::uniformAt(shader, "diffuseMat"), 0.2f, 0.4f, 0.6f, 0.99f);
         },
         0, 3, -1},
        {"vertex colour 0.5 keeps the surface normal", "GBuffer", "#define VERTEX_COLOR\n",
         set1f("VertexColorBlendAmount", 0.5f), 0, 2, -1},
        {"vertex colour 0.6 faces the camera", "GBuffer", "#define VERTEX_COLOR\n",
         set1f("VertexColorBlendAmount", 0.6f), 0, 2, 1},
        {"vertex colour blends the colour", "GBuffer", "#define VERTEX_COLOR\n", set1f("VertexColorBlendAmount", 0.6f),
         2, 0, 0.68f},
        {"the tenth decal is applied", "GBuffer", "#define DECALS\n", decals(9), 2, 0, 1},
        {"the eleventh decal is never applied", "GBuffer", "#define DECALS\n", decals(10), 2, 0, 0.2f},
        {"glow and picked flags", "GBuffer", "#define PICKED\n", set1f("glow", 12.0f), 1, 3, 6},
        {"no glow bit", "GBuffer", "", set1f("glow", 3.0f), 1, 3, 0},
        {"ghost shininess", "GBuffer", "#define MATERIAL_GHOST\n", set1f("glow", 0), 0, 3, 60},
        {"self-illumination from the emissive colour", "GBuffer", "",
         [](const ox::oxShader* shader) {
             glUniform4f(ox::test::uniformAt(shader, "emissiveMat"), 0.3f, 0.3f, 0.3f, 1);
         },
         2, 3, 0.297f},
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ox::oxGLPrimitives primitives;
    // The rows read attachments 0 to 2, hence three colour outputs.
    ox::test::oxTestFloatTarget target(1, 1, 3);
    int index = 0;
    for (const GBufferPixelRow& row : rows) {
        // Each row gets a program of its own, so uniforms set by one row's setup cannot reach
        // another.
        const ox::oxShader* shader =
            manager.createShader(std::string(row.base) + "Pixel" + std::to_string(index++), row.base, row.defines, 0);
        ASSERT_TRUE(ox::test::isUsableProgram(shader)) << "case " << row.name << "\n" << library.warnings();
        const GLuint program = shader->getProgId();
        glUseProgram(program);
        for (const char* matrix : {"TransMatrix", "ViewMatrix", "WorldMatrix", "InvTransViewMatrix"})
            glUniformMatrix4fv(ox::test::uniformAt(shader, matrix), 1, GL_FALSE, identity);
        glUniform4f(ox::test::uniformAt(shader, "diffuseMat"), 0.2f, 0.4f, 0.6f, 1);
        glUniform4f(ox::test::uniformAt(shader, "specularMat"), 0, 0, 0, 0.5f);
        glUniform4f(ox::test::uniformAt(shader, "emissiveMat"), 0, 0, 0, 0);
        glUniform4f(ox::test::uniformAt(shader, "ObjectId"), 0.25f, 0.5f, 0.75f, 1);
        glUniform2f(ox::test::uniformAt(shader, "rviewport"), 1, 1);
        // Has to follow the defaults above: the alpha row replaces diffuseMat and the emissive row
        // emissiveMat, and in the other order the defaults would overwrite them.
        row.setup(shader);
        // These constant attribute values belong to the context rather than the program, and
        // locations can differ between programs, so they are set again for each row. Spelling out
        // std::pair in the first element fixes the type of the whole list.
        for (const auto& [attribute, value] : {std::pair{"vertexNormal", std::array<float, 4>{0, 0, 1, 0}},
                                               {"vertexTCoord0", {0.5f, 0.5f, 0, 0}},
                                               {"vertexColor0", {1, 0, 0, 1}}})
            if (const GLint location = glGetAttribLocation(program, attribute); location >= 0)
                glVertexAttrib4fv(GLuint(location), value.data());
        target.clear();
        primitives.drawQuad(glGetAttribLocation(program, "vertexPosition"), -1, 1, -1, 1, 0);
        EXPECT_NEAR(target.read(0, 0, row.attachment)[std::size_t(row.channel)], row.expected, 1e-5)
            << "case " << row.name;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The threshold is enclosed from both sides: the cosine between the centre's normal and the turned
// one is 0.875 at 29 degrees and 0.857 at 31, around cos 30 = 0.866. A surface pixel beside
// background gets the edge colour, while a background pixel beside the surface keeps the image, so
// the outline falls on the surface side.
TEST_F(GLShaderLibrary, EdgeHighlightFindsFacesMeetingAtThirtyDegrees)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxLightingDataHelper lightingData(false);
    std::vector<ox::LightingDataSource> sources(3);
    sources[0].textureId = 1;
    sources[0].descriptors = {{"ReconstructedDepth", "rgb"}};
    sources[1].textureId = 2;
    sources[1].descriptors = {{"Normal", "rgb"}};
    sources[2].textureId = 3;
    sources[2].descriptors = {{"OutTexture", "rgba"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(sources));
    std::string defines;
    lightingData.addLightingDataShaderCommands(defines);
    const ox::oxShader* shader =
        library.manager.createShader("edgeHighlightBasic", "edgeHighlight", defines + "#define EH_BASIC\n", 0);
    ASSERT_TRUE(ox::test::isUsableProgram(shader)) << library.warnings();

    const std::array<float, 4> edge = {1, 0, 0, 1};
    const std::array<float, 4> image = {0, 0, 1, 1};
    const EdgeRow rows[] = {
        {"flat", 0, false, false, image},
        {"29 degrees", 29, false, false, image},
        {"31 degrees", 31, false, false, edge},
        {"background neighbour", 0, true, false, edge},
        {"background centre", 0, false, true, image},
    };
    ox::oxGLPrimitives primitives;
    ox::test::oxTestFloatTarget target(3, 3);
    for (const EdgeRow& row : rows) {
        // A plane facing the eye at depth 5, 0.1 apart per texel; the left
        // neighbour's normal turned about y.
        std::vector<std::array<float, 4>> positions, normals, colours(9, image);
        // y runs in the outer loop so that the push order matches the row order in which
        // FloatImage uploads its texels.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                positions.push_back({0.1f * float(x), 0.1f * float(y), -5, 1});
                normals.push_back({0, 0, -1, 0});
            }
        const float angle = row.leftNormalDegrees * 3.14159265f / 180.0f;
        // Entry 3 is the left neighbour of the centre, entry 4. At 0 degrees this gives (0, 0,
        // -1), the same normal as in the rest of the plane.
        normals[3] = {std::sin(angle), 0, -std::cos(angle), 0};
        // A z of 0 stands for background, as in the light tests; the rest of the plane is at -5.
        if (row.leftIsBackground)
            positions[3][2] = 0;
        if (row.centreIsBackground)
            positions[4][2] = 0;
        FloatImage positionImage(3, 3, positions, 1);
        FloatImage normalImage(3, 3, normals, 2);
        FloatImage colourImage(3, 3, colours, 3);
        glUseProgram(shader->getProgId());
        // Sampler i belongs to sources[i]: positions, normals, then the image, on units 1 to 3 as
        // bound just above. Reordering the sources means changing the units of the images too.
        for (int i = 0; i < 3; ++i)
            glUniform1i(ox::test::uniformAt(shader, "LightingTexture" + std::to_string(i)), i + 1);
        // One third is the width of a texel in texture coordinates, the step from the centre to
        // its neighbours.
        glUniform2f(ox::test::uniformAt(shader, "viewportInv"), 1.0f / 3, 1.0f / 3);
        glUniform2f(ox::test::uniformAt(shader, "nearFar"), 1, 100);
        glUniform1f(ox::test::uniformAt(shader, "pixelViewSizeAtNear"), 1);
        glUniform3f(ox::test::uniformAt(shader, "edgeColor"), 1, 0, 0);
        target.clear();
        ox::test::drawScreen(shader, primitives);
        const std::array<float, 4> centre = target.read(1, 1);
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(centre[c], row.expected[c], 1e-5) << "case " << row.name << " channel " << c;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// The dash pattern follows the position in the window, where a hundredth is two of the 200 pixels.
// Pixel 2 lies at 0.0125, in the second hundredth, and is off; pixel 100 lies at 0.5025, in the
// 51st, and is on again.
TEST_F(GLShaderLibrary, DashesAlternateEveryHundredthOfTheWindow)
{
    ox::test::oxTestShippedShaderLibrary library;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The line runs across the whole of clip space. In a target one pixel high, y 0 is the middle
    // of the row, which keeps the line clear of a pixel border.
    const float line[6] = {-1, 0, 0, 1, 0, 0};
    // 200 pixels span the window: the dash parameter of pixel i is
    // (i + 0.5) / 200, so two pixels on, two off.
    ox::test::oxTestFloatTarget target(200, 1);
    // Read as the depth of the scene: 1 is the far plane, behind the line, whose z of 0 becomes
    // depth 0.5.
    FloatTexel background({1, 1, 1, 1}, 0);
    struct DashRow {
        const char* program;
        std::vector<int> on;
        std::vector<int> off;
    };
    // Pixels 2, 3 and 102 are gaps for linesDash and drawn for linesDashDepth, which is how the
    // solid line is told from a dashed one.
    const DashRow rows[] = {
        {"linesDash", {0, 1, 4, 5, 100, 101}, {2, 3, 6, 7, 102, 103}},
        // Over the background the line is visible, hence solid.
        {"linesDashDepth", {0, 1, 2, 3, 102}, {}},
        {"lines", {0, 2, 3, 199}, {}},
    };
    for (const DashRow& row : rows) {
        const ox::oxShader* shader = library.manager.get(row.program);
        ASSERT_TRUE(ox::test::isUsableProgram(shader)) << row.program;
        const GLuint program = shader->getProgId();
        glUseProgram(program);
        for (const char* matrix : {"TransMatrix", "TransNearMatrix", "MVMatrix"})
            glUniformMatrix4fv(ox::test::uniformAt(shader, matrix), 1, GL_FALSE, identity);
        // Green is the channel inspected: 0.25 where the line is drawn and the clear value -1 in
        // the gaps.
        glUniform3f(ox::test::uniformAt(shader, "edgeColor"), 0.5f, 0.25f, 1);
        glUniform1i(ox::test::uniformAt(shader, "DepthTexture"), 0);
        target.clear();
        const GLint position = glGetAttribLocation(program, "vertexPosition");
        // A missing attribute has location -1, which the casts below would turn into a huge index.
        ASSERT_GE(position, 0);
        glEnableVertexAttribArray(GLuint(position));
        // With no buffer object bound, the vertices are read straight from line when the draw call
        // runs. A buffer bound to GL_ARRAY_BUFFER at this moment would turn the address into an
        // offset within it.
        glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, line);
        glDrawArrays(GL_LINES, 0, 2);
        // Left enabled, the attribute would go on pointing at this test's local array after it is
        // gone, and a later draw could read from there.
        glDisableVertexAttribArray(GLuint(position));
        for (int x : row.on)
            EXPECT_EQ(target.read(x, 0)[1], 0.25f) << row.program << " pixel " << x;
        for (int x : row.off)
            EXPECT_EQ(target.read(x, 0)[1], -1.0f) << row.program << " pixel " << x;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

// Covers shininess 0, where pow(n.h, 0) would be 1 and give Phong a full highlight; its alpha has
// to be 0 instead. Phong's red is 1 although the surface colour is 0.5, because that variant
// leaves the surface colour out.
TEST_F(GLShaderLibrary, IlluminationModelsWithZeroShininess)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxPhongIlluminationModel phong;
    const ox::oxBRDFIlluminationModel brdf;
    ox::oxLightingDataHelper lightingData(false);
    std::vector<ox::LightingDataSource> sources(3);
    sources[0].textureId = 1;
    sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
    sources[1].textureId = 2;
    sources[1].descriptors = {{"Color", "rgb"}, {"SI", "a"}};
    sources[2].textureId = 3;
    sources[2].descriptors = {{"Specular", "rgb"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(sources));
    // The BRDF reds are sums of diffuse and specular. At shininess 0, D is 4 / 8 = 0.5 and the red
    // 0.4 + 0.5 x 0.2 = 0.5; at shininess 20, D is 10 / 8 = 1.25 and the red 0.4 + 1.25 x 0.2 =
    // 0.65.
    struct ModelRow {
        const char* name;
        const ox::oxIlluminationModelBuilderInterface* model;
        float shininess;
        float red;
        float alpha;
    };
    // Light, eye and normal in a line: n.l = n.v = n.h = h.v = 1, so the
    // Fresnel term is the specular colour 0.2 and the visibility term 1. BRDF
    // diffuse: colour 0.5 x (1 - 0.6 x 0.33333) = 0.4; specular: D x 0.2 with
    // D = (g + 2) / 8, glossiness g = 2 at shininess 0 and 8 at shininess 20.
    const ModelRow rows[] = {
        {"phong, shininess 0", &phong, 0, 1, 0},
        {"phong, shininess 10", &phong, 10, 1, 1},
        {"brdf, shininess 0", &brdf, 0, 0.5f, 1},
        {"brdf, shininess 20", &brdf, 20, 0.65f, 1},
    };
    ox::test::oxTestFloatTarget target;
    // The eye is at the origin of view space and the light is put there too, so from (0, 0, -2)
    // both lie along +z, the direction of the normal.
    FloatTexel position({0, 0, -2, 1}, 0);
    FloatTexel colour({0.5f, 0.5f, 0.5f, 0}, 2);
    FloatTexel specular({0.2f, 0.2f, 0.2f, 0}, 3);
    ox::oxGLPrimitives primitives;
    for (const ModelRow& row : rows) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(ox::oxLight::LT_POINT));
        light->setDiffuseUsed(true);
        light->setSpecularUsed(true);
        light->setFarOn(0);
        const ox::oxShader* shader = manager.getLightBasedShader(light.get(), false, row.model, &lightingData);
        ASSERT_TRUE(ox::test::isUsableProgram(shader)) << "case " << row.name;
        // Shininess travels in the alpha of the normal texture, so this texture is remade for each
        // row while the other three stay bound.
        FloatTexel normal({0, 0, 1, row.shininess}, 1);
        glUseProgram(shader->getProgId());
        glUniform1i(ox::test::uniformAt(shader, "DepthMap"), 0);
        glUniform1i(ox::test::uniformAt(shader, "LightingTexture0"), 1);
        glUniform1i(ox::test::uniformAt(shader, "LightingTexture1"), 2);
        glUniform1i(ox::test::uniformAt(shader, "LightingTexture2"), 3);
        glUniform2f(ox::test::uniformAt(shader, "rviewport"), 1.0f, 1.0f);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightPosition"), 0, 0, 0);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightDiffuseColor"), 1, 1, 1);
        glUniform1f(ox::test::uniformAt(shader, "uLight.LightIntensity"), 1);
        target.clear();
        ox::test::drawScreen(shader, primitives);
        const std::array<float, 4> pixel = target.read();
        EXPECT_NEAR(pixel[0], row.red, 1e-4) << "case " << row.name;
        EXPECT_NEAR(pixel[3], row.alpha, 1e-4) << "case " << row.name;
    }
    glUseProgram(0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// Vector arithmetic for the CPU references below. They share no code with the shaders, so an error
// in a shader's formula shows up as a difference.
struct LitVec {
    float x, y, z;
};
LitVec operator+(LitVec a, LitVec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
LitVec operator-(LitVec a, LitVec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
LitVec operator*(LitVec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
// Multiplies component by component, as tinting one colour by another needs; the scalar product is
// litDot.
LitVec operator*(LitVec a, LitVec b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
float litDot(LitVec a, LitVec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Needs a vector of non-zero length: a zero one would divide by 0 and fill the result with NaN.
LitVec litNormalize(LitVec a)
{
    return a * (1.0f / std::sqrt(litDot(a, a)));
}

// The G-buffer of one pixel and a point light without far attenuation.
struct LitPixel {
    // The test below fills the members by position, and six of them share a type, so reordering
    // them would swap values without a compile error. Positions are in view space with the eye at
    // the origin.
    LitVec position, normal, specular, colour, light, lightColour;
    float shininess, intensity;
};

// What the two templates give for the pixel: Phong's diffuse colour with the
// specular term in alpha, the BRDF's colour with alpha 1.
std::array<float, 4> phongReference(const LitPixel& p, bool diffuseUsed, bool specularUsed)
{
    const LitVec l = litNormalize(p.light - p.position);
    // With diffuse off the factor is 1, not 0, so the light colour passes unshaded. The
    // attenuation test relies on this when it reads the attenuation from red with diffuse switched
    // off.
    const float diffuse = diffuseUsed ? std::max(litDot(l, p.normal), 0.0f) : 1.0f;
    float specular = 0;
    // Shininess 0 means no highlight. Without this condition pow(x, 0) would return 1 whatever x
    // is, the strongest highlight possible.
    if (specularUsed && p.shininess > 0) {
        // The eye is at the origin, so the negated position points from the pixel to the eye, and
        // h lies half way between that and the light direction.
        const LitVec h = litNormalize(l + litNormalize(p.position * -1.0f));
        specular = std::min(std::pow(std::max(litDot(p.normal, h), 0.0f), p.shininess), 1.0f);
    }
    // p.colour and p.specular stay out of the Phong result, which is why its rows expect one bound
    // texture.
    const LitVec c = p.lightColour * (diffuse * p.intensity);
    return {c.x, c.y, c.z, specular * p.intensity};
}

std::array<float, 4> brdfReference(const LitPixel& p, bool diffuseUsed, bool specularUsed)
{
    const float pi = 3.1415926535f;
    const LitVec l = litNormalize(p.light - p.position);
    const LitVec v = litNormalize(p.position * -1.0f);
    const LitVec h = litNormalize(l + v);
    // h bisects the angle between l and v, so it is at most 90 degrees from v and the product
    // needs no clamp against negative values.
    const float hv = litDot(h, v);
    const float nh = std::clamp(litDot(p.normal, h), 0.0f, 1.0f);
    const float nl = std::clamp(litDot(l, p.normal), 0.0f, 1.0f);
    const float nv = std::clamp(litDot(p.normal, v), 0.0f, 1.0f);
    // Schlick's approximation of the Fresnel term: the plain specular colour at hv = 1, rising to
    // white at hv = 0.
    const LitVec fresnel = p.specular + (LitVec{1, 1, 1} - p.specular) * std::pow(1.0f - hv, 5.0f);
    // Glossiness grows in powers of two: shininess 0 gives 2^1 = 2 and shininess 20 gives 2^3 = 8.
    // It stays positive, which keeps the square root below valid.
    const float g = std::exp2(p.shininess * 0.1f + 1.0f);
    const float d = (g + 2.0f) / 8.0f * std::pow(nh, g);
    // For g = 2 the root is that of pi, about 1.77, and alpha is 0.56. As alpha lies between 0 and
    // 1, neither factor of the divisor below reaches 0 even at nl = 0 or nv = 0; at nl = nv = 1
    // both are 1, and so is the visibility.
    const float alpha = 1.0f / std::sqrt(pi / 4.0f * g + pi / 2.0f);
    const float visibility = 1.0f / ((nl * (1 - alpha) + alpha) * (nv * (1 - alpha) + alpha));
    // Diffuse light gets what the mean specular colour does not reflect: (0.3, 0.2, 0.1) leaves 1
    // - 0.6 x 0.33333 = 0.8.
    const float energy = 1.0f - (p.specular.x + p.specular.y + p.specular.z) * 0.33333f;
    LitVec c{0, 0, 0};
    // A term that is off adds nothing here, unlike Phong's factor of 1. Both terms carry nl, so a
    // surface facing away ends up black, and the intensity is applied once to their sum.
    if (diffuseUsed)
        c = c + p.lightColour * p.colour * (nl * energy);
    if (specularUsed)
        c = c + fresnel * (nl * d * visibility);
    c = c * p.intensity;
    return {c.x, c.y, c.z, 1.0f};
}

} // namespace

// Lets the helper bind the textures instead of pointing samplers at units by hand, and compares
// all four channels with the CPU formulas. Light, eye and normal point in different directions and
// the colours differ per channel, so a swapped channel or a dropped term changes the result.
TEST_F(GLShaderLibrary, IlluminationModelsMatchTheirFormulasThroughBoundLightingData)
{
    ox::test::oxTestShippedShaderLibrary library;
    ox::oxShaderMgr& manager = library.manager;
    const ox::oxPhongIlluminationModel phongModel;
    const ox::oxBRDFIlluminationModel brdfModel;
    // Pointers to the common base, because the conditional expression that picks a model below
    // could not combine pointers to two different model classes.
    const ox::oxIlluminationModelBuilderInterface* const phong = &phongModel;
    const ox::oxIlluminationModelBuilderInterface* const brdf = &brdfModel;
    const LitPixel lit{{0.5f, -0.3f, -2.0f},
                       litNormalize({0.3f, 0.2f, 1.0f}),
                       {0.3f, 0.2f, 0.1f},
                       {0.6f, 0.5f, 0.4f},
                       {1.0f, 1.0f, 0.0f},
                       {0.8f, 0.6f, 0.4f},
                       12.0f,
                       0.7f};
    LitPixel away = lit;
    // The normal is the reverse of the light direction, so n.l is -1 and n.h is negative as well.
    // Both are clamped to 0 and each model must give black; the BRDF keeps its alpha of 1.
    away.normal = litNormalize(lit.position - lit.light);
    struct ModelRow {
        const char* name;
        bool brdfModel;
        bool diffuse;
        bool specular;
        LitPixel pixel;
        unsigned int samplers; // the inputs the variant reads, which alone are bound
    };
    // Phong reads only normals and shininess; the BRDF reads colours only
    // for its diffuse term.
    const ModelRow rows[] = {
        {"phong, diffuse and specular", false, true, true, lit, 1},
        {"phong, specular only", false, false, true, lit, 1},
        {"phong, diffuse only", false, true, false, lit, 1},
        {"brdf, diffuse and specular", true, true, true, lit, 3},
        {"brdf, diffuse only", true, true, false, lit, 3},
        {"brdf, specular only", true, false, true, lit, 2},
        {"brdf, facing away from the light", true, true, true, away, 3},
        {"phong, facing away from the light", false, true, true, away, 1},
    };
    ox::test::oxTestFloatTarget target;
    ox::oxGLPrimitives primitives;
    FloatTexel position({lit.position.x, lit.position.y, lit.position.z, 1}, 0);
    FloatTexel colour({lit.colour.x, lit.colour.y, lit.colour.z, 0}, 2);
    FloatTexel specular({lit.specular.x, lit.specular.y, lit.specular.z, 0}, 3);
    for (const ModelRow& row : rows) {
        const LitPixel& p = row.pixel;
        FloatTexel normal({p.normal.x, p.normal.y, p.normal.z, p.shininess}, 1);
        ox::oxLightingDataHelper lightingData(true);
        std::vector<ox::LightingDataSource> sources(3);
        // These must be real texture names, since the helper binds them itself. The helper is set
        // up anew in each row because the normal texture is new as well.
        sources[0].textureId = normal.name();
        sources[0].descriptors = {{"Normal", "rgb"}, {"Shininess", "a"}};
        sources[1].textureId = colour.name();
        sources[1].descriptors = {{"Color", "rgb"}};
        sources[2].textureId = specular.name();
        sources[2].descriptors = {{"Specular", "rgb"}};
        ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData(sources));
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(ox::oxLight::LT_POINT));
        light->setDiffuseUsed(row.diffuse);
        light->setSpecularUsed(row.specular);
        light->setFarOn(0);
        ox::oxShader* shader =
            manager.getLightBasedShader(light.get(), false, row.brdfModel ? brdf : phong, &lightingData);
        ASSERT_TRUE(ox::test::isUsableProgram(shader)) << "case " << row.name;
        manager.use(shader);
        // The program must be current before the helper and the glUniform calls below set values
        // in it.
        manager.activateCurrent();
        // Unit 0 holds the positions; the helper takes the next ones.
        unsigned int unit = 1;
        // unit goes in as the first free one and comes back just past the last one used. For the
        // BRDF with specular only, normals and specular take two units and the colours none, so it
        // ends at 1 + 2 = 3.
        lightingData.enableLightingDataUniforms(&manager, unit);
        EXPECT_EQ(unit, 1 + row.samplers) << "case " << row.name;
        glUniform1i(ox::test::uniformAt(shader, "DepthMap"), 0);
        glUniform2f(ox::test::uniformAt(shader, "rviewport"), 1.0f, 1.0f);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightPosition"), p.light.x, p.light.y, p.light.z);
        glUniform3f(ox::test::uniformAt(shader, "uLight.LightDiffuseColor"), p.lightColour.x, p.lightColour.y,
                    p.lightColour.z);
        glUniform1f(ox::test::uniformAt(shader, "uLight.LightIntensity"), p.intensity);
        target.clear();
        ox::test::drawScreen(shader, primitives);
        const std::array<float, 4> pixel = target.read();
        const std::array<float, 4> expected =
            row.brdfModel ? brdfReference(p, row.diffuse, row.specular) : phongReference(p, row.diffuse, row.specular);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(pixel[std::size_t(c)], expected[std::size_t(c)], 2e-4)
                << "case " << row.name << ", channel " << c;
        // Starts again at the unit first handed to the enabling call, so that both calls work from
        // the same range.
        unit = 1;
        lightingData.disableLightingDataUniforms(unit);
        manager.desactivateCurrent();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
