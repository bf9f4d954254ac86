/*
 * Checks which shader the manager picks or derives for a light, and how long it remembers the
 * answer. A helper sets up a manager with four trivial base shaders, so that only names, defines
 * and caching matter, not the picture. The first test runs a table of light settings and compares
 * the variant's name and defines; the second walks one manager through remapping, clearing and
 * removal, where each step builds on the state left by the one before.
 */
#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/lighting/oxPhongIlluminationModel.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/lights/oxLight.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A manager whose light base shaders "directional", "point", "spot" and
// "customSpot" compile whatever defines are put in front of them.
class LightVariantShaders {
public:
    LightVariantShaders()
    {
        // The sources and the material file must be in place before parseAndAnalyzeXML reads them.
        // The materials name "light.vert" without a folder; the shader path "lv/" leads to
        // "lv/light.vert".
        files.set("lv/light.vert", "#version 130\nin vec3 vertexPosition;\n"
                                   "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n");
        files.set("lv/light.frag", "#version 130\nout vec4 oFinalColor;\n"
                                   "void main() { oFinalColor = vec4(1.0); }\n");
        std::vector<ox::oxMaterialInfo::Material> materials;
        for (const char* name : {"directional", "point", "spot", "customSpot"})
            materials.push_back(ox::test::oxTestShaderFiles::glslMaterial(name, "light.vert", "light.frag"));
        files.setMaterials("lights.xml", materials);
        manager.setShaderPath("lv/");
        manager.setGLSLCompilationCheckFlags(true, true, false);
        manager.parseAndAnalyzeXML("lights.xml");
    }

    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    // Declared last, so it is destroyed first, while the files and the log still exist.
    ox::oxShaderMgr manager;
};

struct LightVariantRow {
    const char* name;
    ox::oxLight::LightType type;
    // Runs after the test has switched diffuse, specular and far off, so a row turns on just what
    // it is about.
    std::function<void(ox::oxLight&)> setup;
    bool phong;
    bool lightingData;
    const char* variant; // empty: the base shader itself
    const char* defines; // the variant's defines before the model and lighting data
};

} // namespace

using GLLightVariants = ox::test::oxTestGL;

TEST_F(GLLightVariants, NamesAndDefinesFollowTheLightModelAndLightingData)
{
    LightVariantShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    const ox::oxPhongIlluminationModel phong;
    ox::oxLightingDataHelper lightingData(false);
    ox::LightingDataSource source;
    // The id need not name a real texture: the test looks at names and defines and draws nothing.
    source.textureId = 5;
    source.descriptors = {{"Normal", "rgb"}};
    ASSERT_TRUE(lightingData.computeShaderCodeFromLightingData({source}));
    // The expected text comes from the helper itself, so the test checks where it is placed in the
    // defines, not its wording.
    std::string dataCommands;
    lightingData.addLightingDataShaderCommands(dataCommands);

    // A variant's name is the base name, then "cascaded", the switches, the model and the lighting
    // data: "spot" + "_DiffuseUsed" + "_SpecularUsed" + "PHONG" + "Normalrgb". Cascading shows in
    // the name but adds no define. The NaN row pins the far test as "not equal to 0", since NaN is
    // not greater than 0 either.
    const LightVariantRow rows[] = {
        {"cascaded directional, far, diffuse", ox::oxLight::LT_DIRECTIONAL,
         [](ox::oxLight& l) {
             l.setIsCascaded(true);
             l.setFarOn(1.0f);
             l.setDiffuseUsed(true);
         },
         false, false, "directionalcascaded_farAttenuation_DiffuseUsed",
         "#define FAR_ATTENUATION\n#define DIFFUSE_USED\n"},
        {"plain point is the base shader", ox::oxLight::LT_POINT, [](ox::oxLight&) {}, false, false, "", ""},
        {"point with a model", ox::oxLight::LT_POINT, [](ox::oxLight&) {}, true, false, "pointPHONG", ""},
        {"cascades count for directional lights only", ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) { l.setIsCascaded(true); }, false, false, "", ""},
        {"NaN far switch is on", ox::oxLight::LT_SPOT, [](ox::oxLight& l) { l.setFarOn(std::nanf("")); }, false, false,
         "spot_farAttenuation", "#define FAR_ATTENUATION\n"},
        {"everything", ox::oxLight::LT_SPOT,
         [](ox::oxLight& l) {
             l.setDiffuseUsed(true);
             l.setSpecularUsed(true);
         },
         true, true, "spot_DiffuseUsed_SpecularUsedPHONGNormalrgb", "#define DIFFUSE_USED\n#define SPECULAR_USED\n"},
    };
    for (const LightVariantRow& row : rows) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(row.type));
        // Lights are made with diffuse and specular on.
        light->setDiffuseUsed(false);
        light->setSpecularUsed(false);
        light->setFarOn(0.0f);
        row.setup(*light);
        ox::oxShader* shader = manager.getLightBasedShader(light.get(), false, row.phong ? &phong : nullptr,
                                                           row.lightingData ? &lightingData : nullptr);
        ASSERT_NE(shader, nullptr) << "case " << row.name;
        EXPECT_NE(shader->getProgId(), 0xFFFFFFFFu) << "case " << row.name;
        // With nothing switched on no variant is made: the shader has no parent and is found under
        // its own name.
        if (std::string(row.variant).empty()) {
            EXPECT_EQ(shader->getParentName(), "") << "case " << row.name;
            EXPECT_EQ(manager.get(shader->getShaderName()), shader) << "case " << row.name;
        } else {
            EXPECT_EQ(manager.get(row.variant), shader) << "case " << row.name;
            // The order counts: switches first, then lighting data, then the model's code.
            const std::string expected = std::string(row.defines) + (row.lightingData ? dataCommands : "") +
                                         (row.phong ? phong.getShaderCode() : "");
            EXPECT_EQ(shader->getAdditionalInfo(), expected) << "case " << row.name;
        }
        // This request differs in every argument but the light and still gets the same shader. The
        // light alone finds the cached entry, so a new model or new lighting data has no effect
        // until the cache is cleared.
        EXPECT_EQ(manager.getLightBasedShader(light.get(), true, nullptr, nullptr), shader)
            << "case " << row.name << ": cached for the light";
    }
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLLightVariants, CacheHoldsNullsUntilClearedAndForgetsRemovedShaders)
{
    LightVariantShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    auto plainLight = [](ox::oxLight::LightType type) {
        ox::oxPointer<ox::oxLight> light(new ox::oxLight(type));
        light->setDiffuseUsed(false);
        light->setSpecularUsed(false);
        light->setFarOn(0.0f);
        return light;
    };
    ox::oxPointer<ox::oxLight> ambient = plainLight(ox::oxLight::LT_AMBIENT);
    EXPECT_EQ(manager.getLightBasedShader(ambient.get(), false, nullptr, nullptr), nullptr);
    // No clearing comes between the null above and the next request, so the new name must take
    // effect at once.
    manager.setLightShaderFromType(ox::oxLight::LT_AMBIENT, "point");
    EXPECT_EQ(manager.getLightBasedShader(ambient.get(), false, nullptr, nullptr), manager.get("point"))
        << "a type without a name is not cached";

    ox::oxPointer<ox::oxLight> spot = plainLight(ox::oxLight::LT_SPOT);
    spot->setDiffuseUsed(true);
    // Unlike a type without a name, a name that leads to no shader leaves a cached null, which a
    // later, valid name does not replace.
    manager.setLightShaderFromType(ox::oxLight::LT_SPOT, "absent");
    EXPECT_EQ(manager.getLightBasedShader(spot.get(), false, nullptr, nullptr), nullptr);
    manager.setLightShaderFromType(ox::oxLight::LT_SPOT, "customSpot");
    EXPECT_EQ(manager.getLightBasedShader(spot.get(), false, nullptr, nullptr), nullptr) << "null is cached";
    // One reference is the test's own pointer and the other the cache's; clearing brings the count
    // from 2 back to 1.
    EXPECT_EQ(spot->GetReferences(), 2) << "the cache holds the light";
    manager.clearLightBasedShaders();
    EXPECT_EQ(spot->GetReferences(), 1);
    ox::oxShader* variant = manager.getLightBasedShader(spot.get(), false, nullptr, nullptr);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant, manager.get("customSpot_DiffuseUsed"));

    // Removing the variant removes it from the cache: the next request
    // derives again instead of returning a deleted shader.
    manager.cleanCustomMap(true);
    // The base shader is gone along with its variant, so the request that follows has nothing to
    // derive from and gives null.
    EXPECT_EQ(manager.get("customSpot"), nullptr);
    EXPECT_EQ(manager.getLightBasedShader(spot.get(), false, nullptr, nullptr), nullptr);
    // That null is cached again and would hide the switch to "spot", which cleanCustomMap has left
    // in place.
    manager.clearLightBasedShaders();
    manager.setLightShaderFromType(ox::oxLight::LT_SPOT, "spot");
    ASSERT_NE(manager.getLightBasedShader(spot.get(), false, nullptr, nullptr), nullptr);
    // The cache is not cleared by hand here: destroying the map must itself drop the entry, or the
    // next request would return a dangling pointer.
    manager.destroyShaderMap();
    EXPECT_EQ(manager.getLightBasedShader(spot.get(), false, nullptr, nullptr), nullptr);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
