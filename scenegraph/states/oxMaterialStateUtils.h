#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4ColorRGBA.h"
#include "platform/wm4/Wm4Sphere3.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ox {

class oxBaseGeometry;
class oxLight;
class oxMaterialState;
class oxNode;
class oxSpatial;

// Default lights, light and material gathering, and colour conversions.
class OX_SCENEGRAPH_API oxMaterialStateUtils {
public:
    // One material state of a search: how often it is used elsewhere, and the
    // geometries of the searched subtree that use it.
    struct _MtlStateProperties {
        int32_t mCount = 0;
        std::vector<oxBaseGeometry*> mGeometries;
    };
    using MaterialMap = std::map<oxMaterialState*, _MtlStateProperties>;

    oxMaterialStateUtils() = default;
    oxMaterialStateUtils(const oxMaterialStateUtils&) = default;
    oxMaterialStateUtils& operator=(const oxMaterialStateUtils&) = default;
    virtual ~oxMaterialStateUtils() = default;

    // Three point lights around the sphere, each under a light node attached
    // to parent ("Default light #i", "Default light Node #i"). The result
    // holds no references: parent keeps them.
    static std::vector<oxLight*> CreateDefaultLights(const Wm4::Sphere3<float>& sphere, oxNode* parent);
    // Moves the default lights found under root to the sphere's positions.
    static void UpdateDefaultLightsPositions(const Wm4::Sphere3<float>& sphere, oxNode* root);
    // The lights of every light node under start, pre-order; below an ignored
    // node only with includeIgnored.
    static void GetAllLights(oxSpatial* start, std::vector<oxLight*>& lights, bool includeIgnored);

    // The material states of the geometries under start, each with the
    // geometries that use it (count 0); every geometry is marked
    // material-dirty.
    static void searchSpecifiedMaterials(oxSpatial* start, MaterialMap& materials);
    // Counts the uses of the states already in the map by the geometries
    // under start, outside the excluded subtree.
    static void countMaterialsOccurences(const oxSpatial* excluded, oxSpatial* start, MaterialMap& materials);

    static void oxColorToHexFormat(const Wm4::ColorRGB& color, std::string& text);
    static std::string oxColorToHtmlTag(const Wm4::ColorRGB& color);
    static std::string oxColorToHtmlTag(const Wm4::ColorRGBA& color);
    static std::string oxColorToHtmlFontTag(const Wm4::ColorRGB& color);
    static float ConvertColorToLuminance(const Wm4::ColorRGB& color);
    // A hue ramp: red at 0 through yellow, green and cyan to blue at 1.
    static Wm4::ColorRGB ConvertToColorRGB(double value);
    static Wm4::ColorRGBA ConvertToColor(double value);
    static Wm4::ColorRGBA ConvertToColorRGBA(double value);
};

} // namespace ox
