/*
 * Turns the state of a geometry into a shader-variant description: preprocessor defines, a
 * readable name, a compact key and a set of bits. updateObjectDescription gathers all four in one
 * local object, going through vertex layout, material, decals, skinning, picking and then the
 * textures, whose helpers append to the same object. The bits are stored before the transparency
 * class is worked out, because getMeshTransparency reads them from the member. The key is
 * positional text, so the order of the appends is part of its meaning.
 */
#include "scenegraph/geometry/oxGeometry.h"

#include "scenegraph/animation/oxController.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

namespace {

// The three texts a description is built of.
struct DescriptionTexts {
    std::string defines; // D
    std::string name;    // N
    std::string key;     // K
    uint32_t bits = 0;

    // The same define can be added more than once, for example by two textures without a map
    // channel. Identical redefinitions are legal for a C-style preprocessor.
    void define(const std::string& text) { defines += "#define " + text + "\n"; }
};

// Key characters of a sub-map: when not usable, then for channels 0 to 3.
struct SubMapKeys {
    const char* label;
    const char* name;
    const char* missing;      // absent
    const char* withoutImage; // present without an image
    const char* byChannel[4];
    // Whether the sub-map's texture coordinate mode is described as well, as one more digit in
    // name and key.
    bool spherical;
};

constexpr SubMapKeys kMixMap1{"MIXMAP1", "Map1", "3", "3", {"7", "4", "5", "6"}, false};
constexpr SubMapKeys kMixMap2{"MIXMAP2", "Map2", "1", "1", {"5", "2", "3", "4"}, false};
constexpr SubMapKeys kMixCache{"MIXCACHE", "Cache", "1", "1", {"5", "2", "3", "4"}, false};
constexpr SubMapKeys kFalloffMap1{"FALLOFFMAP1", "Map1", "9", "", {"d", "a", "b", "c"}, true};
constexpr SubMapKeys kFalloffMap2{"FALLOFFMAP2", "Map2", "5000", "5000", {"90", "60", "70", "80"}, true};

// Appends one input of a mix or falloff texture. With prefix DIFFUSE_, the second mix map on
// channel 2 defines DIFFUSE_MIXMAP2 and DIFFUSE_MIXMAP2_MAP_CHANNEL_1, adds Map21 to the name and
// 3 to the key. A map that is absent or has no image adds only its key text, with no define and no
// name.
void describeSubMap(DescriptionTexts& out, const std::string& prefix, const oxTexture* map, const SubMapKeys& keys)
{
    if (!map) {
        out.key += keys.missing;
        return;
    }
    if (!map->GetImage()) {
        out.key += keys.withoutImage;
        return;
    }
    const std::string label = prefix + keys.label;
    out.define(label);
    out.name += keys.name;
    const int channel = map->GetChannel();
    if (channel == 0) {
        out.define("NO_MAP_CHANNEL");
        out.define(label + "_NO_MAP_CHANNEL");
        out.name += "3";
    } else if (channel >= 1 && channel <= 3) {
        // Channels count from 1 and the shader's digits from 0, so channel 3 becomes digit 2.
        // Channel 0 stands for no map channel and is handled above.
        const std::string digit(1, char('0' + channel - 1));
        out.define(label + "_MAP_CHANNEL_" + digit);
        out.name += digit;
    }
    if (channel >= 0 && channel <= 3)
        out.key += keys.byChannel[channel];
    if (!keys.spherical)
        return;
    // A first falloff map on channel 1 with spherical coordinates ends up as a1 in the key and
    // Map101 in the name.
    if (map->GetTexCoordMode() == oxTexture::TCM_SPHERICAL) {
        out.define(label + "_SPHERICAL_TEX_COORD");
        out.name += "1";
        out.key += "1";
    } else {
        out.name += "0";
        out.key += "0";
    }
}

// The texture's own map channel.
void describeChannel(DescriptionTexts& out, const std::string& prefix, int channel)
{
    switch (channel) {
    case 0:
        out.define("NO_MAP_CHANNEL");
        out.define(prefix + "NO_MAP_CHANNEL");
        out.name += "3";
        out.key += "c0";
        break;
    case 1:
    case 2:
    case 3: {
        const std::string digit(1, char('0' + channel - 1));
        out.define(prefix + "MAP_CHANNEL_" + digit);
        out.name += digit;
        // Two key characters for each channel from 0 to 3, so channel 2 gives a0. Other channel
        // values add nothing.
        out.key += channel == 1 ? "90" : channel == 2 ? "a0" : "b0";
        break;
    }
    default: break;
    }
}

// The base type of a resident texture; the prefix of its defines changes
// only for the types of the table.
void describeType(DescriptionTexts& out, std::string& prefix, const oxTexture& texture)
{
    const int type = texture.getBaseTexType();
    if (!texture.isGPUResident()) {
        // A texture that is not resident gets no define, name or key text for its type, but an
        // opacity map still sets its bit, so the transparency class does not depend on residency.
        if (type == oxTexture::OPACITY)
            out.bits |= oxGeometry::DB_OPACITY_MAP;
        return;
    }
    switch (type) {
    case oxTexture::DIFFUSE:
        out.key += "9";
        out.define("DIFFUSE_MAP");
        out.name += "Diff";
        prefix = "DIFFUSE_";
        out.bits |= oxGeometry::DB_DIFFUSE_MAP;
        break;
    case oxTexture::SELF_ILLUM:
        out.key += "d";
        out.define("SELF_ILLUM_MAP");
        out.name += "Si";
        prefix = "SELF_ILLUM_";
        out.bits |= oxGeometry::DB_SELF_ILLUM_MAP;
        break;
    case oxTexture::SPECULAR:
        out.key += "a";
        out.define("SPECULAR_MAP");
        out.name += "Spec";
        prefix = "SPECULAR_";
        out.bits |= oxGeometry::DB_SPECULAR_MAP;
        break;
    case oxTexture::SPECULAR_LEVEL:
        out.key += "b";
        out.define("SPECULAR_LEVEL_MAP");
        out.name += "SpecLevel";
        prefix = "SPECULAR_LEVEL_";
        out.bits |= oxGeometry::DB_SPECULAR_LEVEL_MAP;
        break;
    case oxTexture::BUMP:
        out.key += "3";
        out.define("BUMP_MAP");
        out.name += "Bump";
        prefix = "BUMP_";
        out.bits |= oxGeometry::DB_BUMP_MAP;
        break;
    case oxTexture::REFLECTION:
        out.key += "c";
        // Reflection lookups need spherical coordinates, so the define comes with the type,
        // whatever the texture's coordinate mode.
        out.define("SPHERICAL_TEX_COORD");
        out.define("REFLECTION_MAP");
        out.name += "Reflec";
        prefix = "REFLECTION_";
        out.bits |= oxGeometry::DB_REFLECTION_MAP;
        break;
    case oxTexture::OPACITY:
        prefix = "OPACITY_";
        out.bits |= oxGeometry::DB_OPACITY_MAP;
        // Both cases define OPACITY_MAP; an alpha source also adds ALPHA_CHANNEL, its own bit and
        // a different key letter, which keeps the two variants apart.
        if (texture.GetAlphaSource() == oxTexture::AS_ALPHA) {
            out.key += "e";
            out.define("OPACITY_MAP");
            out.define("ALPHA_CHANNEL");
            out.name += "OpaAlphaChannel";
            out.name += "Opa";
            out.bits |= oxGeometry::DB_OPACITY_ALPHA_CHANNEL;
        } else {
            out.key += "f";
            out.define("OPACITY_MAP");
            out.name += "Opa";
        }
        break;
    case oxTexture::LIGHT:
        out.key += "6";
        out.define("LIGHT_MAP");
        out.name += "LightMap";
        prefix = "LIGHT_";
        out.bits |= oxGeometry::DB_LIGHT_MAP;
        break;
    default: break;
    }
}

void describeTexture(DescriptionTexts& out, std::string& prefix, const oxTexture& texture)
{
    // The type goes first because it sets the prefix used by the defines below. A resident plain
    // diffuse texture on channel 1 gives 9, d and 90, so 9d90 in the key.
    describeType(out, prefix, texture);
    switch (texture.getCompoundType()) {
    case oxTexture::CT_NONE: out.key += "d"; break;
    case oxTexture::CT_MIX:
        if (const auto* mix = dynamic_cast<const oxMixTexture*>(&texture)) {
            out.define(prefix + "MIX_MAP");
            out.name += "Mix";
            describeSubMap(out, prefix, mix->getMap1().get(), kMixMap1);
            describeSubMap(out, prefix, mix->getMap2().get(), kMixMap2);
            describeSubMap(out, prefix, mix->getMixMap().get(), kMixCache);
            // A mix is described by the channels of its inputs, so its own channel is skipped.
            // With both maps on channel 1 and no mix map, a diffuse mix gives the key 9421.
            return;
        }
        // Reached when the texture reports a mix but is not an oxMixTexture; it then gets a
        // generic digit and its own channel, like a plain texture.
        out.key += "7";
        break;
    case oxTexture::CT_FALLOFF:
        if (const auto* falloff = dynamic_cast<const oxFalloffTexture*>(&texture)) {
            out.define(prefix + "FALLOFF_MAP");
            out.define("SPHERICAL_TEX_COORD");
            out.name += "Falloff";
            if (falloff->getFalloffMode() == oxFalloffTexture::PERPENDICULAR) {
                out.define(prefix + "PERPENDICULAR");
                out.name += "Perp";
                out.key += "0";
            } else if (falloff->getFalloffMode() == oxFalloffTexture::FRESNEL) {
                out.define(prefix + "FRESNEL");
                out.name += "Fres";
                out.key += "1";
            }
            describeSubMap(out, prefix, falloff->getMap1().get(), kFalloffMap1);
            describeSubMap(out, prefix, falloff->getMap2().get(), kFalloffMap2);
            // As with a mix, the two inputs carry the channels and the falloff's own channel is
            // left out.
            return;
        }
        out.key += "8";
        break;
    case oxTexture::CT_VOLUME:
        out.key += "2";
        out.define(prefix + "3D");
        out.name += prefix + "3D";
        break;
    default: break;
    }
    describeChannel(out, prefix, texture.GetChannel());
}

} // namespace

oxGeometry::SkinningTest oxGeometry::msSkinningTest = nullptr;

oxGeometry::TransparencyType oxGeometry::getMeshTransparency() const
{
    const bool opacityMap = (mDescription & DB_OPACITY_MAP) != 0;
    const bool materialAlpha = (mDescription & DB_MATERIAL_ALPHA) != 0;
    if (!opacityMap)
        return materialAlpha ? TT_BLENDED_ALPHA : TT_OPAQUE;
    // An opacity map is a cut-out only while discard is set and the material is fully opaque. With
    // a material alpha of 0.5 the same mesh counts as blended, whatever the discard flag says.
    return isDiscard() && !materialAlpha ? TT_CUTOUT : TT_BLENDED_MAP;
}

void oxGeometry::updateObjectDescription()
{
    DescriptionTexts out;
    out.name = "custom";
    // A static empty layout gives the reference something that outlives the call when there is no
    // vertex buffer.
    static const oxAttributes kNoLayout;
    const oxAttributes& layout = getVertexBuffer() ? getVertexBuffer()->GetAttributes() : kNoLayout;

    if (layout.GetMaxColors() > 0 && layout.GetColorChannels(0) >= 1) {
        out.define("VERTEX_COLOR");
        out.name += "VertexColor";
        out.key += "1";
    } else {
        out.key += "0";
    }

    // Without a material the mesh counts as opaque and without glow. Glow sets a bit only and
    // leaves the defines, name and key alone.
    const oxMaterialState* material = getMaterialState();
    if (material && material->getAlpha() < 1.0f) {
        out.bits |= DB_MATERIAL_ALPHA;
        out.key += "1";
    } else {
        out.key += "0";
    }
    if (material && material->getGlow())
        out.bits |= DB_GLOW;

    if (findMetadata(kDecalMetadataType)) {
        out.bits |= DB_DECALS;
        out.define("DECALS");
        out.name += "decals";
        out.key += "1";
    } else {
        out.key += "0";
    }

    const struct {
        bool present;
        uint32_t bit;
    } channels[7] = {
        {layout.GetPositionChannels() >= 1, DB_POSITION},
        {layout.GetNormalChannels() >= 1, DB_NORMAL},
        {layout.GetTangentChannels() >= 1, DB_TANGENT},
        {layout.GetBitangentChannels() >= 1, DB_BITANGENT},
        {layout.GetMaxTCoords() > 0 && layout.GetTCoordChannels(0) >= 1, DB_TCOORD0},
        {layout.GetMaxTCoords() > 1 && layout.GetTCoordChannels(1) >= 1, DB_TCOORD1},
        {layout.GetMaxTCoords() > 2 && layout.GetTCoordChannels(2) >= 1, DB_TCOORD2},
    };
    // Always adds seven digits, in table order. A layout with only positions, normals and the
    // first texture coordinates gives 1100100.
    for (const auto& channel : channels) {
        out.key += channel.present ? "1" : "0";
        if (channel.present)
            out.bits |= channel.bit;
    }

    bool skinned = false;
    // Without an installed test nothing is skinned. The loop ends at the first controller that
    // passes, so later ones are not asked.
    if (msSkinningTest)
        for (int i = 0; i < GetControllerQuantity() && !skinned; ++i)
            if (const oxController* controller = GetController(i))
                skinned = msSkinningTest(*controller);
    if (skinned) {
        out.bits |= DB_SKINNING;
        out.define("SKINNING");
        out.name += "Skinning";
        out.key += "1";
    } else {
        out.key += "0";
    }

    if (isPicked()) {
        out.bits |= DB_PICKED;
        out.define("PICKED");
        out.name += "Picked";
        out.key += "1";
    } else {
        out.key += "0";
    }

    const oxTextureState* textures = getTextureState();
    const unsigned count = textures ? textures->getNbTexture() : 0;
    // Declared outside the loop because describeType changes it only for some textures; otherwise
    // the previous value carries over.
    std::string prefix;
    for (unsigned i = 0; i < count; ++i)
        if (const oxTexture* texture = textures->getTexture(i))
            describeTexture(out, prefix, *texture);
    // Pads the unused slots up to ten with four characters each, the length of a plain texture's
    // entry. A geometry without textures has 12 digits, 40 zeros and the final transparency digit,
    // 53 in all.
    for (unsigned i = count; i < 10; ++i)
        out.key += "0000";

    // Must come before getMeshTransparency, which would otherwise judge the mesh by its previous
    // bits.
    mDescription = out.bits;
    const TransparencyType transparency = getMeshTransparency();
    if (transparency == TT_BLENDED_MAP || transparency == TT_BLENDED_ALPHA) {
        out.define("ALPHA");
        out.name += "Alpha";
        out.key += "1";
    } else {
        out.key += "0";
    }

    setCustomTexts(std::move(out.defines), std::move(out.name));
    // The identifier is built while the key text is still here; the lines below move it into the
    // member.
    buildIdentifier(out.key);
    if (mDescriptionKey)
        *mDescriptionKey = std::move(out.key);
    else
        mDescriptionKey = std::make_unique<std::string>(std::move(out.key));
}

} // namespace ox
