/*
 * Checks the text side of the lighting data helper, and the snippets of two illumination models,
 * by comparing strings without any GL calls. Each helper test passes lists of sources to a helper
 * and reads back the description, declarations, accessors or names that result. A helper carries
 * state from one list to the next, so the order of calls inside a test matters: the returned flag
 * tells whether new text was made compared with the list before.
 */
#include "rendering/lighting/oxBRDFIlluminationModel.h"
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/lighting/oxPhongIlluminationModel.h"

#include <gtest/gtest.h>

namespace {

using Source = ox::LightingDataSource;
using Descriptor = ox::LightingDataSource::Descriptor;

// All sources share the size 64 by 32. It never appears in the text, where a size is only a
// uniform name.
Source gbufferSource(uint32_t texture, std::vector<Descriptor> descriptors)
{
    Source source;
    source.textureId = texture;
    source.width = 64;
    source.height = 32;
    source.descriptors = std::move(descriptors);
    return source;
}

// The built-in defaults without Normal and Shininess, in the order the helper writes them; the
// first test puts the two real accessors in front.
const char* const kDefaultsAfterNormalAndShininess = "#define getColor(pTexCoord) (vec3(0.0,0.0,0.0))\n"
                                                     "#define getDepth(pTexCoord) (float(0.0))\n"
                                                     "#define getFlags(pTexCoord) (float(0.0))\n"
                                                     "#define getOutTexture(pTexCoord) (vec4(0.0,0.0,0.0,0.0))\n"
                                                     "#define getReconstructedDepth(pTexCoord) (vec3(0.0,0.0,0.0))\n"
                                                     "#define getSI(pTexCoord) (float(0.0))\n"
                                                     "#define getSpecular(pTexCoord) (vec3(0.0,0.0,0.0))\n";

} // namespace

TEST(LightingDataHelper, OneSourceGivesItsSamplerAccessorsAndTheRemainingDefaults)
{
    ox::oxLightingDataHelper helper(false);
    EXPECT_TRUE(helper.computeShaderCodeFromLightingData({gbufferSource(7, {{"Normal", "rgb"}, {"Shininess", "a"}})}));
    EXPECT_EQ(helper.getLightDataDescription(), "NormalrgbShininessa");
    // The declarations contain no line break, so they fit inside the one-line #replace command
    // checked below.
    EXPECT_EQ(helper.getLightDataDeclareShaderCode(), "uniform sampler2D LightingTexture0;");
    EXPECT_EQ(helper.getLightDataShaderCode(),
              std::string("#define getNormal(pTexCoord) (texture(LightingTexture0, pTexCoord).rgb)\n"
                          "#define getShininess(pTexCoord) (texture(LightingTexture0, pTexCoord).a)\n") +
                  kDefaultsAfterNormalAndShininess);

    // Existing commands stay in front and the helper's text is appended: first the declarations,
    // then the accessors, and LIGHTING_DATA last.
    std::string defines = "#define FAR_ATTENUATION\n";
    helper.addLightingDataShaderCommands(defines);
    EXPECT_EQ(defines, "#define FAR_ATTENUATION\n"
                       "#replace(LIGHTING_DATA_DECLARE_INTERFACE,uniform sampler2D LightingTexture0;)\n" +
                           helper.getLightDataShaderCode() + "#define LIGHTING_DATA\n");

    // New texture ids with the same channels keep the text; the ids are taken.
    EXPECT_FALSE(helper.computeShaderCodeFromLightingData({gbufferSource(9, {{"Normal", "rgb"}, {"Shininess", "a"}})}));
    // The ids are taken even though the call returned false, so a caller must not read false as
    // the list being ignored.
    EXPECT_EQ(helper.getSources().front().textureId, 9u);
    EXPECT_EQ(helper.getLightDataDescription(), "NormalrgbShininessa");
}

TEST(LightingDataHelper, NothingIsGeneratedUntilASourceHasATexture)
{
    ox::oxLightingDataHelper helper(true);
    // False here means that there is still no text, and adding commands then leaves the string as
    // it was, without even LIGHTING_DATA.
    EXPECT_FALSE(helper.computeShaderCodeFromLightingData({gbufferSource(0, {{"Normal", "rgb"}})}));
    EXPECT_EQ(helper.getLightDataDescription(), "");
    std::string defines = "kept";
    helper.addLightingDataShaderCommands(defines);
    EXPECT_EQ(defines, "kept");

    // Once text exists, a list without textures leaves no samplers and every default.
    ASSERT_TRUE(helper.computeShaderCodeFromLightingData({gbufferSource(3, {{"Color", "rgb"}})}));
    EXPECT_TRUE(helper.computeShaderCodeFromLightingData({gbufferSource(0, {{"Color", "rgb"}})}));
    EXPECT_EQ(helper.getLightDataDeclareShaderCode(), "");
    const std::string& code = helper.getLightDataShaderCode();
    std::size_t defaults = 0;
    // Counts macros by their common prefix, moving one character past each hit so the search goes
    // on. Storage sizes are off, so each of the nine built-in channels gives one macro.
    for (std::size_t at = code.find("#define get"); at != std::string::npos; at = code.find("#define get", at + 1))
        ++defaults;
    EXPECT_EQ(defaults, 9u);
    EXPECT_EQ(code.find("LightingTexture"), std::string::npos);
    defines.clear();
    helper.addLightingDataShaderCommands(defines);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
    // empty second argument removes the interface word from the shader.
    EXPECT_EQ(defines.rfind("#replace(LIGHTING_DATA_DECLARE_INTERFACE,)\n", 0), 0u);
    EXPECT_NE(defines.find("#define LIGHTING_DATA\n"), std::string::npos);
}

TEST(LightingDataHelper, ChannelsOfTheWrongWidthKeepTheirDefaultAndUnknownNamesPass)
{
    ox::oxLightingDataHelper helper(false);
    // Normal needs three components and gets one, so it falls back. Velocity is not a built-in
    // channel, so its two components are accepted as given. The unnamed channel yields no
    // accessor.
    ASSERT_TRUE(
        helper.computeShaderCodeFromLightingData({gbufferSource(1, {{"Normal", "a"}, {"", "rgb"}, {"Velocity", "rg"}}),
                                                  gbufferSource(2, {{"OutTexture", "rgba"}})}));
    const std::string& code = helper.getLightDataShaderCode();
    EXPECT_NE(code.find("#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))\n"), std::string::npos) << code;
    EXPECT_NE(code.find("#define getVelocity(pTexCoord) (texture(LightingTexture0, pTexCoord).rg)\n"),
              std::string::npos);
    EXPECT_NE(code.find("#define getIn(pTexCoord) (texture(LightingTexture1, pTexCoord).rgba)\n"
                        "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(LightingTexture1, pTexCoord, "
                        "0.0, pOffset).rgba)\n"
                        "#define getInTexel(pTexel) (texelFetch(LightingTexture1, pTexel, 0).rgba)\n"),
              std::string::npos);
    // An OutTexture source is read through the getIn family, and then not even the default
    // getOutTexture is written.
    EXPECT_EQ(code.find("getOutTexture"), std::string::npos);
    EXPECT_EQ(helper.getLightDataDeclareShaderCode(),
              "uniform sampler2D LightingTexture0;uniform sampler2D LightingTexture1;");
    // The description joins name and swizzle of each channel, rejected and unnamed ones included:
    // Normal and a, then a bare rgb, then Velocity and rg, then OutTexture and rgba.
    EXPECT_EQ(helper.getLightDataDescription(), "NormalargbVelocityrgOutTexturergba");

    // A channel given twice keeps its first reading: a second macro of the
    // same name would not compile.
    ox::oxLightingDataHelper twice(false);
    ASSERT_TRUE(twice.computeShaderCodeFromLightingData({gbufferSource(1, {{"Color", "rgb"}, {"Color", "gba"}})}));
    // The inner search finds the first getColor and the outer one starts just behind it, so no
    // match means the name occurs once.
    EXPECT_EQ(twice.getLightDataShaderCode().find("getColor", twice.getLightDataShaderCode().find("getColor") + 1),
              std::string::npos);
}

TEST(LightingDataHelper, StorageSizesAddUniformsAndSizeAccessors)
{
    ox::oxLightingDataHelper helper(false);
    // The switch is set before the text is computed, since it changes both the declarations and
    // the accessors.
    helper.sendTextureStorageSize(true);
    ASSERT_TRUE(helper.computeShaderCodeFromLightingData({gbufferSource(4, {{"OutTexture", "rgba"}, {"SI", "b"}})}));
    EXPECT_EQ(helper.getLightDataDeclareShaderCode(),
              "uniform sampler2D LightingTexture0;uniform vec2 LightingTexture0Size;");
    const std::string& code = helper.getLightDataShaderCode();
    EXPECT_NE(code.find("#define getInSize() (LightingTexture0Size)\n"), std::string::npos);
    EXPECT_NE(code.find("#define getSISize() (LightingTexture0Size)\n"), std::string::npos);
    // A channel without a source still gets a size accessor, of zero, so shader code can call it
    // in either case.
    EXPECT_NE(code.find("#define getColorSize() (vec2(0.,0.))\n"), std::string::npos);
}

TEST(LightingDataHelper, ChannelTypesAndIlluminationModels)
{
    // Indexed by the number of components. Only 1 to 4 have a GLSL type; 0 and 5 check that counts
    // outside that range give an empty string.
    const char* const types[] = {"", "float", "vec2", "vec3", "vec4", ""};
    for (uint64_t count = 0; count < 6; ++count)
        EXPECT_EQ(ox::oxLightingDataHelper::DescriptorToShaderCode(count), types[count]) << count;

    const ox::oxPhongIlluminationModel phong;
    const ox::oxBRDFIlluminationModel brdf;
    EXPECT_EQ(phong.getModelName(), "PHONG");
    EXPECT_EQ(brdf.getModelName(), "BRDF");
    // The blank before the line break is part of the expected text, as whole strings are compared.
    EXPECT_EQ(phong.getShaderCode(), "#define ILLUMINATION_MODEL\n"
                                     "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/Phong.inc\") \n");
    EXPECT_EQ(brdf.getShaderCode(),
              "#define ILLUMINATION_MODEL\n"
              "#replace(ILLUMINATION_TEMPLATE,#include \"DeferredShading/Light/BRDF/brdf.inc\") \n");
}

TEST(LightingDataHelper, SamplerNamesFollowTheTextAsTheListChanges)
{
    using Names = std::vector<std::string>;
    ox::oxLightingDataHelper helper(true);
    ASSERT_TRUE(helper.computeShaderCodeFromLightingData(
        {gbufferSource(0, {}), gbufferSource(5, {{"Normal", "rgb"}}), gbufferSource(6, {{"Color", "rgb"}})}));
    // The lists run parallel to the sources, with an empty name for one without a texture. The
    // first source is skipped, so the source with id 5 gets number 0.
    EXPECT_EQ(helper.getSamplerNames(), (Names{"", "LightingTexture0", "LightingTexture1"}));
    // Size names are filled in as well, although this helper was not asked to send storage sizes.
    EXPECT_EQ(helper.getSizeNames(), (Names{"", "LightingTexture0Size", "LightingTexture1Size"}));

    // Extra sources without a texture leave the text; they get no name, so
    // they are never bound to a sampler the text does not declare.
    EXPECT_FALSE(helper.computeShaderCodeFromLightingData({gbufferSource(0, {}), gbufferSource(5, {{"Normal", "rgb"}}),
                                                           gbufferSource(6, {{"Color", "rgb"}}),
                                                           gbufferSource(0, {{"SI", "r"}})}));
    EXPECT_EQ(helper.getSamplerNames(), (Names{"", "LightingTexture0", "LightingTexture1", ""}));
    EXPECT_EQ(helper.getUsedSources().size(), 4u);

    // A source without channels that gains a texture moves the samplers after
    // it: same description, new text.
    EXPECT_TRUE(helper.computeShaderCodeFromLightingData(
        {gbufferSource(4, {}), gbufferSource(5, {{"Normal", "rgb"}}), gbufferSource(6, {{"Color", "rgb"}})}));
    // The description cannot show this change, because a source without channels adds nothing to
    // it. Normal moved from LightingTexture0 to LightingTexture1, so keeping the old text would
    // read the wrong texture.
    EXPECT_EQ(helper.getLightDataDescription(), "NormalrgbColorrgb");
    EXPECT_EQ(helper.getSamplerNames(), (Names{"LightingTexture0", "LightingTexture1", "LightingTexture2"}));
    EXPECT_NE(helper.getLightDataShaderCode().find("texture(LightingTexture1, pTexCoord).rgb"), std::string::npos);

    // Without channels anywhere nothing is made, whatever has a texture.
    ox::oxLightingDataHelper bare(false);
    EXPECT_FALSE(bare.computeShaderCodeFromLightingData({gbufferSource(4, {})}));
    EXPECT_EQ(bare.getLightDataShaderCode(), "");
}
