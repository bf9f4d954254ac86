/*
 * Checks the shader text that a lighting data helper makes from a list of texture sources, and the
 * GL state it leaves when those textures are bound for a shader. The text test compares each row's
 * strings letter for letter and then compiles them into a probe shader, so a row passes only if
 * its text is both as expected and valid GLSL. The binding tests compute text, build a variant
 * from it, make that variant current, bind from a unit counter, ask GL what it holds, and unbind
 * from the same starting unit. Each test ends by checking that no GL error is left.
 */
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using DataSource = ox::LightingDataSource;

// An id of 0 stands for a source without a texture. Where only text is made, any other number will
// do, such as the 7 of the first row, because nothing is bound there. The size matters only where
// size uniforms are read back from GL, hence the zero defaults.
DataSource dataSource(uint32_t texture, std::vector<DataSource::Descriptor> descriptors, uint32_t width = 0,
                      uint32_t height = 0)
{
    DataSource source;
    source.textureId = texture;
    source.width = width;
    source.height = height;
    source.descriptors = std::move(descriptors);
    return source;
}

// A manager with one base shader, "lightingProbe", that reads every built-in
// channel through the accessors (getIn instead of getOutTexture where the
// input image is given, and the size accessors when they exist), so that a
// variant compiles only when the generated text is valid GLSL.
class LightingProbeShaders {
public:
    LightingProbeShaders()
    {
        // The names carry the ld/ folder while the material below gives them without it; the
        // shader path set on the manager joins the two.
        files.set("ld/probe.vert", "#version 130\nin vec3 vertexPosition;\n"
                                   "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n");
        // All uses of generated text sit behind LIGHTING_DATA, which the helper's commands define,
        // so the base shader needs none of them. The interface word is swapped for the sampler
        // declarations by the #replace command in the same text. The sums add accessors of one
        // expected width, so a vector of another width fails to compile.
        files.set("ld/probe.frag", "#version 130\n"
                                   "#extension GL_EXT_gpu_shader4 : enable\n"
                                   "#ifdef LIGHTING_DATA\n"
                                   "LIGHTING_DATA_DECLARE_INTERFACE\n"
                                   "#endif\n"
                                   "out vec4 oFinalColor;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec2 t = gl_FragCoord.xy;\n"
                                   "    oFinalColor = vec4(0.0);\n"
                                   "#ifdef LIGHTING_DATA\n"
                                   "    oFinalColor.rgb = getColor(t) + getNormal(t) + getSpecular(t)\n"
                                   "        + getReconstructedDepth(t);\n"
                                   "    oFinalColor.a = getDepth(t) + getFlags(t) + getSI(t) + getShininess(t);\n"
                                   "#ifdef getIn\n"
                                   "    oFinalColor += getIn(t) + getInOffset(t, ivec2(1, 0)) + getInTexel(ivec2(t));\n"
                                   "#else\n"
                                   "    oFinalColor += getOutTexture(t);\n"
                                   "#endif\n"
                                   "#ifdef getColorSize\n"
                                   "    oFinalColor.xy += getColorSize() + getNormalSize() + getShininessSize();\n"
                                   "#endif\n"
                                   "#ifdef getInSize\n"
                                   "    oFinalColor.xy += getInSize();\n"
                                   "#endif\n"
                                   "#endif\n"
                                   "}\n");
        files.setMaterials("probe.xml",
                           {ox::test::oxTestShaderFiles::glslMaterial("lightingProbe", "probe.vert", "probe.frag")});
        // The path is set before the XML is parsed, since the material found there names its
        // sources relative to it.
        manager.setShaderPath("ld/");
        manager.setGLSLCompilationCheckFlags(true, true, false);
        manager.parseAndAnalyzeXML("probe.xml");
    }

    // The probe with the helper's text; null when it does not compile.
    ox::oxShader* variant(const std::string& name, const ox::oxLightingDataHelper& helper)
    {
        // The commands start empty, so the variant is the base shader plus the helper's text and
        // nothing else.
        std::string commands;
        helper.addLightingDataShaderCommands(commands);
        ox::oxShader* shader = manager.createShader(name, "lightingProbe", commands, 0);
        // A shader object can come back without a usable program. The id 0xFFFFFFFF is taken as
        // that case and turned into null, so callers have a single thing to check.
        return shader && shader->getProgId() != 0xFFFFFFFFu ? shader : nullptr;
    }

    // Joins the records logged since the last clear, debug ones left out, so that a failed
    // assertion can print why a variant did not compile.
    std::string warnings() const
    {
        std::string text;
        for (const auto& record : log.records())
            if (record.type != ox::oxLogType::DEBUG)
                text += record.text + "\n";
        return text;
    }

    // Members are built in this order and destroyed in reverse, so the log and the files exist
    // before the manager and outlive it.
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    ox::oxShaderMgr manager;
};

// 2D textures of distinct sizes, deleted with the object.
class DataTextures {
public:
    // Texture i is 2 << i wide and 1 << i high, so three of them are 2x1, 4x2 and 8x4. No pixels
    // are uploaded, as the tests look at names and bindings and never at texels. A current GL
    // context is needed here and again in the destructor.
    explicit DataTextures(int count)
    {
        mNames.resize(std::size_t(count));
        glGenTextures(count, mNames.data());
        for (int i = 0; i < count; ++i) {
            glBindTexture(GL_TEXTURE_2D, mNames[std::size_t(i)]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2 << i, 1 << i, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~DataTextures() { glDeleteTextures(GLsizei(mNames.size()), mNames.data()); }
    // A copy would hold the same GL names, and both destructors would delete them.
    DataTextures(const DataTextures&) = delete;
    DataTextures& operator=(const DataTextures&) = delete;
    uint32_t operator[](std::size_t i) const { return mNames[i]; }

private:
    std::vector<GLuint> mNames;
};

// The 2D binding belongs to the active unit, so the unit is selected before the query. Unit 0 is
// active again afterwards, whatever was active before. A result of 0 means that nothing is bound.
uint32_t boundOnUnit(unsigned int unit)
{
    GLint name = 0;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    glActiveTexture(GL_TEXTURE0);
    return uint32_t(name);
}

// Gives the texture unit stored in a sampler uniform, or -1 when the linked program has no active
// uniform of that name. The linker drops uniforms that do not affect the output, so -1 also covers
// a sampler that is declared but not read.
GLint samplerUnit(const ox::oxShader* shader, const char* name)
{
    GLint unit = -1;
    const GLint location = glGetUniformLocation(shader->getProgId(), name);
    if (location >= 0)
        glGetUniformiv(shader->getProgId(), location, &unit);
    return unit;
}

// Starts from -1 in both parts, which no texture size can equal, so an inactive uniform shows up
// as a mismatch instead of passing as zero.
std::array<float, 2> uniformVec2(const ox::oxShader* shader, const char* name)
{
    std::array<float, 2> value{-1.0f, -1.0f};
    const GLint location = glGetUniformLocation(shader->getProgId(), name);
    if (location >= 0)
        glGetUniformfv(shader->getProgId(), location, value.data());
    return value;
}

// The nine built-in channels in the order the helper writes their defaults. Rows whose sources
// give no usable reading expect exactly this text; the order matters because whole strings are
// compared.
const char* const kEveryDefault = "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n"
                                  "#define getDepth(pTexCoord) (float(0.0))\n"
                                  "#define getFlags(pTexCoord) (float(0.0))\n"
                                  "#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))\n"
                                  "#define getOutTexture(pTexCoord) (vec4(0.0,0.0,0.0,0.0))\n"
                                  "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n"
                                  "#define getSI(pTexCoord) (float(0.0))\n"
                                  "#define getShininess(pTexCoord) (float(0.0))\n"
                                  "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n";

// One case of the text test. The three expected strings are the description, the sampler and size
// declarations, and the accessor macros.
struct GeneratedTextRow {
    const char* name;
    std::vector<DataSource> before; // an earlier list, when the case needs one
    std::vector<DataSource> sources;
    bool storageSizes;
    const char* description;
    const char* declarations;
    std::string accessors;
};

} // namespace

using GLLightingDataText = ox::test::oxTestGL;

TEST_F(GLLightingDataText, GeneratedTextsAreExactAndCompile)
{
    // Accessors come first, in the order of the sources and of the channels in each, followed by
    // defaults for the built-in channels that got none. In the first row Normal and Shininess lead
    // and seven defaults follow. In the last row the source with id 0 takes no sampler number, so
    // Normal reads LightingTexture1 and Specular falls back to its default.
    const GeneratedTextRow rows[] = {
        {"normal and shininess of one texture",
         {},
         {dataSource(7, {{"Normal", "rgb"}, {"Shininess", "a"}})},
         false,
         "NormalrgbShininessa",
         "uniform sampler2D LightingTexture0;",
         "#define getNormal(pTexCoord) (texture(LightingTexture0, pTexCoord).rgb)\n"
         "#define getShininess(pTexCoord) (texture(LightingTexture0, pTexCoord).a)\n"
         "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getDepth(pTexCoord) (float(0.0))\n"
         "#define getFlags(pTexCoord) (float(0.0))\n"
         "#define getOutTexture(pTexCoord) (vec4(0.0,0.0,0.0,0.0))\n"
         "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getSI(pTexCoord) (float(0.0))\n"
         "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n"},
        {"a swizzle of the wrong width keeps the default",
         {},
         {dataSource(1, {{"Normal", "a"}})},
         false,
         "Normala",
         "uniform sampler2D LightingTexture0;",
         kEveryDefault},
        {"textures gone after text was made",
         {dataSource(3, {{"Color", "rgb"}})},
         {dataSource(0, {{"Color", "rgb"}})},
         false,
         "",
         "",
         kEveryDefault},
        {"input image and storage sizes",
         {},
         {dataSource(4, {{"OutTexture", "rgba"}, {"SI", "b"}})},
         true,
         "OutTexturergbaSIb",
         "uniform sampler2D LightingTexture0;uniform vec2 LightingTexture0Size;",
         "#define getIn(pTexCoord) (texture(LightingTexture0, pTexCoord).rgba)\n"
         "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(LightingTexture0, pTexCoord, 0.0, "
         "pOffset).rgba)\n"
         "#define getInTexel(pTexel) (texelFetch(LightingTexture0, pTexel, 0).rgba)\n"
         "#define getInSize() (LightingTexture0Size)\n"
         "#define getSI(pTexCoord) (texture(LightingTexture0, pTexCoord).b)\n"
         "#define getSISize() (LightingTexture0Size)\n"
         "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getColorSize() (vec2(0.,0.))\n"
         "#define getDepth(pTexCoord) (float(0.0))\n"
         "#define getDepthSize() (vec2(0.,0.))\n"
         "#define getFlags(pTexCoord) (float(0.0))\n"
         "#define getFlagsSize() (vec2(0.,0.))\n"
         "#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getNormalSize() (vec2(0.,0.))\n"
         "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getReconstructedDepthSize() (vec2(0.,0.))\n"
         "#define getShininess(pTexCoord) (float(0.0))\n"
         "#define getShininessSize() (vec2(0.,0.))\n"
         "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getSpecularSize() (vec2(0.,0.))\n"},
        {"samplers are numbered over the sources with a texture",
         {},
         {dataSource(1, {{"Color", "rgb"}}), dataSource(0, {{"Specular", "rgb"}}),
          dataSource(2, {{"Normal", "rgb"}, {"Velocity", "rg"}})},
         false,
         "ColorrgbNormalrgbVelocityrg",
         "uniform sampler2D LightingTexture0;uniform sampler2D LightingTexture1;",
         "#define getColor(pTexCoord) (texture(LightingTexture0, pTexCoord).rgb)\n"
         "#define getNormal(pTexCoord) (texture(LightingTexture1, pTexCoord).rgb)\n"
         "#define getVelocity(pTexCoord) (texture(LightingTexture1, pTexCoord).rg)\n"
         "#define getDepth(pTexCoord) (float(0.0))\n"
         "#define getFlags(pTexCoord) (float(0.0))\n"
         "#define getOutTexture(pTexCoord) (vec4(0.0,0.0,0.0,0.0))\n"
         "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n"
         "#define getSI(pTexCoord) (float(0.0))\n"
         "#define getShininess(pTexCoord) (float(0.0))\n"
         "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n"},
    };
    // One manager serves all rows, so the variants need names of their own; the index gives
    // probe0, probe1 and so on.
    LightingProbeShaders shaders;
    int index = 0;
    for (const GeneratedTextRow& row : rows) {
        // The helper keeps its text between calls, so a fresh one per row stops one case from
        // leaking into the next.
        ox::oxLightingDataHelper helper(false);
        helper.sendTextureStorageSize(row.storageSizes);
        // A list without textures makes text only if there was some before. The earlier list
        // provides it, so the row with id 0 after id 3 returns true and ends with defaults alone.
        if (!row.before.empty()) {
            ASSERT_TRUE(helper.computeShaderCodeFromLightingData(row.before)) << "case " << row.name;
        }
        EXPECT_TRUE(helper.computeShaderCodeFromLightingData(row.sources)) << "case " << row.name;
        EXPECT_EQ(helper.getLightDataDescription(), row.description) << "case " << row.name;
        EXPECT_EQ(helper.getLightDataDeclareShaderCode(), row.declarations) << "case " << row.name;
        EXPECT_EQ(helper.getLightDataShaderCode(), row.accessors) << "case " << row.name;
        // Clearing the log first keeps the messages of earlier rows out of this row's failure
        // output.
        shaders.log.clear();
        EXPECT_NE(shaders.variant("probe" + std::to_string(index++), helper), nullptr) << "case " << row.name << "\n"
                                                                                       << shaders.warnings();
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

using GLLightingDataBinding = ox::test::oxTestGL;

TEST_F(GLLightingDataBinding, SourcesTakeConsecutiveUnitsFromTheCounterAndUnbindTheSame)
{
    LightingProbeShaders shaders;
    DataTextures textures(3);
    ox::oxLightingDataHelper helper(false);
    helper.sendTextureStorageSize(true);
    // The sizes repeat those of the textures made above, so the size uniforms are checked against
    // three different pairs and a mix-up between sources would show.
    std::vector<DataSource> sources = {dataSource(textures[0], {{"Color", "rgb"}}, 2, 1),
                                       dataSource(textures[1], {{"Normal", "rgb"}}, 4, 2),
                                       dataSource(textures[2], {{"Shininess", "a"}}, 8, 4)};
    ASSERT_TRUE(helper.computeShaderCodeFromLightingData(sources));
    ox::oxShader* shader = shaders.variant("probeBinding", helper);
    ASSERT_NE(shader, nullptr) << shaders.warnings();
    // The variant must be current before binding, because the helper sets the samplers and sizes
    // on the manager's current shader.
    shaders.manager.use(shader);
    shaders.manager.activateCurrent();

    // The counter is passed by reference and moves on by one for each bound source. Starting at 2,
    // three sources take units 2, 3 and 4 and leave it at 5 for whoever binds next.
    unsigned int unit = 2;
    helper.enableLightingDataUniforms(&shaders.manager, unit);
    EXPECT_EQ(unit, 5u);
    const char* const samplers[] = {"LightingTexture0", "LightingTexture1", "LightingTexture2"};
    const char* const sizes[] = {"LightingTexture0Size", "LightingTexture1Size", "LightingTexture2Size"};
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(samplerUnit(shader, samplers[i]), GLint(2 + i)) << samplers[i];
        EXPECT_EQ(boundOnUnit(2 + i), textures[i]) << samplers[i];
        const std::array<float, 2> expected{float(sources[i].width), float(sources[i].height)};
        EXPECT_EQ(uniformVec2(shader, sizes[i]), expected) << sizes[i];
    }
    // Unbinding walks the same units again, so the counter has to go back to the value it had
    // before binding; a different start would clear other units.
    unit = 2;
    helper.disableLightingDataUniforms(unit);
    EXPECT_EQ(unit, 5u);
    for (unsigned int u = 2; u < 5; ++u)
        EXPECT_EQ(boundOnUnit(u), 0u) << "unit " << u;

    // New ids with the same channels keep the text and bind the new textures.
    std::swap(sources[0].textureId, sources[2].textureId);
    EXPECT_FALSE(helper.computeShaderCodeFromLightingData(sources));
    unit = 0;
    helper.enableLightingDataUniforms(&shaders.manager, unit);
    // The first source now carries the third texture and the other way round, while unit order
    // still follows the list.
    EXPECT_EQ(boundOnUnit(0), textures[2]);
    EXPECT_EQ(boundOnUnit(2), textures[0]);
    unit = 0;
    helper.disableLightingDataUniforms(unit);
    shaders.manager.desactivateCurrent();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLLightingDataBinding, OnlySamplersTheShaderUsesAreBoundUnderTheNamesOfTheText)
{
    LightingProbeShaders shaders;
    DataTextures textures(3);
    // The middle source has no texture: the last one is LightingTexture1 in
    // the text, and binding must set that sampler, not LightingTexture2.
    // The probe never reads Velocity, so with the uniform check the first
    // source's sampler is inactive and stays unbound.
    const std::vector<DataSource> sources = {dataSource(textures[0], {{"Velocity", "rg"}}),
                                             dataSource(0, {{"Specular", "rgb"}}),
                                             dataSource(textures[2], {{"Normal", "rgb"}})};
    // The flag decides whether sources are tested against the uniforms of the current shader. Both
    // helpers get the same list and so the same text, which lets one variant serve both.
    ox::oxLightingDataHelper checked(true);
    ox::oxLightingDataHelper unchecked(false);
    ASSERT_TRUE(checked.computeShaderCodeFromLightingData(sources));
    ASSERT_TRUE(unchecked.computeShaderCodeFromLightingData(sources));
    ox::oxShader* shader = shaders.variant("probeMixed", checked);
    ASSERT_NE(shader, nullptr) << shaders.warnings();

    // No current shader: nothing to check against, every source binds and
    // the check waits for a shader.
    shaders.manager.desactivateCurrent();
    ASSERT_EQ(shaders.manager.getCurrent(), nullptr);
    // Two of the three sources have a texture, so the counter ends at 2 although all three are
    // marked as used.
    unsigned int unit = 0;
    checked.enableLightingDataUniforms(&shaders.manager, unit);
    EXPECT_EQ(unit, 2u);
    unit = 0;
    checked.disableLightingDataUniforms(unit);
    EXPECT_EQ(checked.getUsedSources(), (std::vector<bool>{true, true, true}));

    shaders.manager.use(shader);
    shaders.manager.activateCurrent();
    // With a current shader the check applies. Velocity is skipped because its sampler is inactive
    // and Specular because it has no texture, so only Normal takes a unit and the counter goes
    // from 0 to 1.
    unit = 0;
    checked.enableLightingDataUniforms(&shaders.manager, unit);
    EXPECT_EQ(unit, 1u);
    EXPECT_EQ(checked.getUsedSources(), (std::vector<bool>{false, false, true}));
    // Normal sits on unit 0 but its sampler is still called LightingTexture1: names follow the
    // text, units follow what is really bound.
    EXPECT_EQ(samplerUnit(shader, "LightingTexture1"), 0);
    EXPECT_EQ(boundOnUnit(0), textures[2]);
    unit = 0;
    checked.disableLightingDataUniforms(unit);
    EXPECT_EQ(unit, 1u);
    EXPECT_EQ(boundOnUnit(0), 0u);

    // Without the check, Velocity takes unit 3 even though the shader has no active sampler for
    // it, and Normal moves to unit 4.
    unit = 3;
    unchecked.enableLightingDataUniforms(&shaders.manager, unit);
    EXPECT_EQ(unit, 5u);
    EXPECT_EQ(samplerUnit(shader, "LightingTexture1"), 4);
    EXPECT_EQ(boundOnUnit(3), textures[0]);
    EXPECT_EQ(boundOnUnit(4), textures[2]);
    unit = 3;
    unchecked.disableLightingDataUniforms(unit);
    shaders.manager.desactivateCurrent();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
