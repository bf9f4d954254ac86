/*
 * Places default lights around a bounding sphere, gathers lights and materials from a scene tree,
 * and converts colours to text or from a scalar. The gathering methods hand a functor to
 * oxSceneGraphVisitor, which fills the caller's container. Material use is found in two steps:
 * searchSpecifiedMaterials fills the map from one subtree, then countMaterialsOccurences counts
 * uses of those same states elsewhere. The default lights are found again by their node names, so
 * creation and update must build identical names.
 */
#include "scenegraph/states/oxMaterialStateUtils.h"

#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/states/oxMaterialState.h"

#include <cmath>
#include <cstdio>

namespace ox {

namespace {

// Offsets each axis by ten radii. For a unit sphere at the origin, light 1 is at (10, 10, 10),
// light 2 at (10, 10, -10) and light 3 at (-10, -10, 10). A zero radius puts them all at the
// centre.
Wm4::Vector3<float> defaultLightPosition(const Wm4::Sphere3<float>& sphere, int light)
{
    const float k = 10.0f * sphere.Radius;
    const Wm4::Vector3<float>& c = sphere.Center;
    switch (light) {
    case 1: return Wm4::Vector3<float>(c.X() + k, c.Y() + k, c.Z() + k);
    case 2: return Wm4::Vector3<float>(c.X() + k, c.Y() + k, c.Z() - k);
    default: return Wm4::Vector3<float>(c.X() - k, c.Y() - k, c.Z() + k);
    }
}

// The pattern must consume exactly one int. Text beyond 255 characters is cut off.
std::string numbered(const char* pattern, int i)
{
    char text[256];
    std::snprintf(text, sizeof(text), pattern, i);
    return text;
}

class GetAllLightsFunctor : public oxSceneGraphVisitor::Functor {
public:
    GetAllLightsFunctor(std::vector<oxLight*>& lights, bool includeIgnored)
        : mLights(lights), mIncludeIgnored(includeIgnored)
    {}
    // Decides whether the visitor takes an object; with mIncludeIgnored set, the ignored flag is
    // not even asked for.
    bool acceptObject(oxSpatial* spatial) override { return mIncludeIgnored || !spatial->isIgnored(); }
    void onObject(oxSpatial* spatial) override
    {
        // The type test makes the downcast valid. Nothing is filtered out, so a light shared by
        // two nodes is listed twice.
        if (spatial->IsDerived(oxLightNode::TYPE))
            mLights.push_back(static_cast<oxLightNode*>(spatial)->GetLight());
    }

private:
    std::vector<oxLight*>& mLights;
    bool mIncludeIgnored;
};

class SearchSpecifiedMaterialsFunctor : public oxSceneGraphVisitor::Functor {
public:
    explicit SearchSpecifiedMaterialsFunctor(oxMaterialStateUtils::MaterialMap& materials) : mMaterials(materials) {}
    void onObject(oxSpatial* spatial) override
    {
        if (!spatial->IsDerived(oxBaseGeometry::TYPE))
            return;
        auto* geometry = static_cast<oxBaseGeometry*>(spatial);
        // Geometries without a material state add no entry, so a null key never gets into the map
        // from here.
        if (oxMaterialState* material = geometry->editMaterialState(true))
            mMaterials[material].mGeometries.push_back(geometry);
    }

private:
    oxMaterialStateUtils::MaterialMap& mMaterials;
};

// Truncates instead of rounding: 0.5 gives 127, and only a full 1.0 reaches 255.
int channel255(float value)
{
    return int(value * 255.0f);
}

} // namespace

std::vector<oxLight*> oxMaterialStateUtils::CreateDefaultLights(const Wm4::Sphere3<float>& sphere, oxNode* parent)
{
    std::vector<oxLight*> lights;
    for (int i = 1; i <= 3; ++i) {
        // Local references hold the light and its node until the parent has taken the node.
        oxPointer<oxLight> light = new oxLight(oxLight::LT_POINT);
        light->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.1f));
        light->setDiffuse(Wm4::ColorRGB(0.8f, 0.8f, 0.8f));
        light->setPosition(defaultLightPosition(sphere, i));
        light->setFarOn(0.0f);
        light->setCastShadow(false);
        light->setSpecular(Wm4::ColorRGB(0.7f, 0.7f, 0.7f));
        oxPointer<oxLightNode> node = new oxLightNode(light);
        light->SetName(numbered("Default light #%d", i));
        // UpdateDefaultLightsPositions looks up this exact text; changing it in one place would
        // leave the lights where they are.
        node->SetName(numbered("Default light Node #%d", i));
        if (parent)
            parent->attachChild(node);
        lights.push_back(light.get());
    }
    return lights;
}

void oxMaterialStateUtils::UpdateDefaultLightsPositions(const Wm4::Sphere3<float>& sphere, oxNode* root)
{
    if (!root)
        return;
    for (int i = 1; i <= 3; ++i) {
        oxObject* found = root->GetObjectByName(numbered("Default light Node #%d", i));
        // A missing node, or another kind of object under that name, is skipped and the remaining
        // numbers are still tried.
        if (!found || !found->IsDerived(oxLightNode::TYPE))
            continue;
        auto* node = static_cast<oxLightNode*>(found);
        const Wm4::Vector3<float> position = defaultLightPosition(sphere, i);
        // A default light node that lost its light still moves.
        if (oxLight* light = node->GetLight())
            light->setPosition(position);
        node->setDirty(0, true, false);
        // The node's local translation gets the same point as the light's own position.
        node->editLocalTransform(false).SetTranslate(position);
    }
}

void oxMaterialStateUtils::GetAllLights(oxSpatial* start, std::vector<oxLight*>& lights, bool includeIgnored)
{
    // Cleared before the null test, so a null start yields an empty list and not the previous
    // result.
    lights.clear();
    if (!start)
        return;
    GetAllLightsFunctor functor(lights, includeIgnored);
    oxSceneGraphVisitor(functor).apply(start);
}

void oxMaterialStateUtils::searchSpecifiedMaterials(oxSpatial* start, MaterialMap& materials)
{
    if (!start)
        return;
    // The map is not cleared, so several subtrees can be gathered into one map by repeated calls.
    SearchSpecifiedMaterialsFunctor functor(materials);
    oxSceneGraphVisitor(functor).apply(start);
}

void oxMaterialStateUtils::countMaterialsOccurences(const oxSpatial* excluded, oxSpatial* start, MaterialMap& materials)
{
    // An explicit stack: scene trees may be deep.
    std::vector<oxSpatial*> pending;
    if (start)
        pending.push_back(start);
    while (!pending.empty()) {
        oxSpatial* spatial = pending.back();
        pending.pop_back();
        // Skipped before its children are pushed, which leaves out the whole subtree. A null
        // excluded matches nothing, since null is never pushed.
        if (spatial == excluded)
            continue;
        if (spatial->IsDerived(oxBaseGeometry::TYPE)) {
            auto* geometry = static_cast<oxBaseGeometry*>(spatial);
            // Looks up without inserting, so states that the search did not find stay out of the
            // map. Counts add up over repeated calls.
            auto entry = materials.find(geometry->editMaterialState(true));
            if (entry != materials.end())
                ++entry->second.mCount;
        }
        if (spatial->IsDerived(oxNode::TYPE)) {
            auto* node = static_cast<oxNode*>(spatial);
            // Pushed last to first, so that the first child is popped first and the walk stays
            // pre-order.
            for (int i = node->getNbChildren() - 1; i >= 0; --i)
                if (oxSpatial* child = node->getChild(i))
                    pending.push_back(child);
        }
    }
}

void oxMaterialStateUtils::oxColorToHexFormat(const Wm4::ColorRGB& color, std::string& text)
{
    char buffer[16];
    // The mask limits a channel to two digits, so the text is six characters long. For example,
    // (1, 0.5, 0) gives FF7F00.
    std::snprintf(buffer, sizeof(buffer), "%02X%02X%02X", unsigned(channel255(color.R()) & 0xFF),
                  unsigned(channel255(color.G()) & 0xFF), unsigned(channel255(color.B()) & 0xFF));
    text = buffer;
}

std::string oxMaterialStateUtils::oxColorToHtmlTag(const Wm4::ColorRGB& color)
{
    std::string hex;
    oxColorToHexFormat(color, hex);
    return "#" + hex;
}

std::string oxMaterialStateUtils::oxColorToHtmlTag(const Wm4::ColorRGBA& color)
{
    // Alpha is dropped, as the tag has just three channels.
    return oxColorToHtmlTag(Wm4::ColorRGB(color.R(), color.G(), color.B()));
}

std::string oxMaterialStateUtils::oxColorToHtmlFontTag(const Wm4::ColorRGB& color)
{
    std::string hex;
    oxColorToHexFormat(color, hex);
    return "<font color='#" + hex + "'>#" + hex + "</font>";
}

float oxMaterialStateUtils::ConvertColorToLuminance(const Wm4::ColorRGB& color)
{
    // The weights add up to 1, so white gives 1 and a grey gives its own level; pure green gives
    // 0.59.
    return 0.3f * color.R() + 0.59f * color.G() + 0.11f * color.B();
}

Wm4::ColorRGB oxMaterialStateUtils::ConvertToColorRGB(double value)
{
    // One unit of value spans 240 degrees, or four sectors of 60. For 0.375, h is 1.5: sector 1
    // with fraction 0.5, which gives (0.5, 1, 0).
    const double h = value * 240.0 / 60.0;
    const double floored = std::floor(h);
    // Values far outside the ramp (or not numbers) cannot name a sector.
    if (!(std::fabs(floored) < 1e9))
        return Wm4::ColorRGB(1.0f, 0.0f, 0.724f);
    // The guard above keeps the cast within int. The remainder takes the sign of its operand, so
    // -0.25 gives sector -1 and ends in the default case.
    const int sector = int(floored) % 6;
    // The fraction within the sector, so that the ramp repeats past 1.5
    // instead of leaving [0, 1].
    const float f = float(h - floored);
    switch (sector) {
    case 0: return Wm4::ColorRGB(1.0f, f, 0.0f);
    case 1: return Wm4::ColorRGB(1.0f - f, 1.0f, 0.0f);
    case 2: return Wm4::ColorRGB(0.0f, 1.0f, f);
    case 3: return Wm4::ColorRGB(0.0f, 1.0f - f, 1.0f);
    case 4: return Wm4::ColorRGB(f, 0.0f, 1.0f);
    case 5: return Wm4::ColorRGB(1.0f, 0.0f, 1.0f - f);
    default: return Wm4::ColorRGB(1.0f, 0.0f, 0.724f);
    }
}

Wm4::ColorRGBA oxMaterialStateUtils::ConvertToColor(double value)
{
    const Wm4::ColorRGB color = ConvertToColorRGB(value);
    return Wm4::ColorRGBA(color.R(), color.G(), color.B(), 1.0f);
}

Wm4::ColorRGBA oxMaterialStateUtils::ConvertToColorRGBA(double value)
{
    return ConvertToColor(value);
}

} // namespace ox
