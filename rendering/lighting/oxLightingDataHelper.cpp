/*
 * Generates GLSL accessor macros for a list of textures and later binds those textures for the
 * shader that uses them. computeShaderCodeFromLightingData stores the list, lets buildDescription
 * decide whether the text is out of date and writes the new text, which
 * addLightingDataShaderCommands hands on. The enable and disable calls then walk the stored list.
 * Sampler names, size names and used flags are parallel to that list, by source position, so all
 * of them must change together. The list must not change between an enable and its disable, or the
 * two walks would take different units.
 */
#include "rendering/lighting/oxLightingDataHelper.h"

#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"

#include <GL/glew.h>

#include <map>

namespace ox {

namespace {

// Every well-known channel gets an accessor, so that a shader compiles
// whatever its pass provides. Byte-wise order fixes the order of the defaults.
const std::map<std::string, std::string>& builtInChannels()
{
    static const std::map<std::string, std::string> table = {
        {"Color", "vec3"},    {"Depth", "float"}, {"ReconstructedDepth", "vec3"},
        {"Normal", "vec3"},   {"SI", "float"},    {"Shininess", "float"},
        {"Specular", "vec3"}, {"Flags", "float"}, {"OutTexture", "vec4"},
    };
    return table;
}

// Reads the digit of a vector type, so "vec3" gives 3. An unknown type gives 0, which would leave
// the default's constructor without arguments.
int componentCount(const std::string& type)
{
    if (type == "float")
        return 1;
    if (type.size() == 4 && type.compare(0, 3, "vec") == 0 && type[3] >= '2' && type[3] <= '4')
        return type[3] - '0';
    return 0;
}

} // namespace

oxLightingDataHelper::oxLightingDataHelper(bool checkUniforms) : mCheckUniforms(checkUniforms)
{}

// Also serves as the width check for swizzles: "rgb" has length 3 and gives "vec3". The empty
// result for 0 or more than 4 letters equals no built-in type, so such a swizzle is refused for
// the built-in channels.
std::string oxLightingDataHelper::DescriptorToShaderCode(uint64_t channelCount)
{
    switch (channelCount) {
    case 1: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    default: return std::string();
    }
}

bool oxLightingDataHelper::buildDescription(const std::vector<LightingDataSource>& sources)
{
    // Ids and sizes are taken even when the channels stay: binding uses them.
    mSources = sources;
    mScratch.clear();
    mScratchTextured.clear();
    // Records the channel text and the positions of the textured sources side by side; together
    // they decide whether the generated text still fits.
    for (std::size_t i = 0; i < mSources.size(); ++i) {
        const LightingDataSource& source = mSources[i];
        if (source.textureId == 0)
            continue;
        mScratchTextured.push_back(i);
        for (const LightingDataSource::Descriptor& descriptor : source.descriptors)
            mScratch.append(descriptor.name).append(descriptor.channels);
    }
    // A source without channels gaining or losing its texture moves the
    // sampler numbers of the sources after it, which the text embeds.
    const bool samplersMoved = !mScratch.empty() && mScratchTextured != mTextured;
    // A list without any channel gives an empty description, equal to the initial one. A first
    // call with such a list therefore returns false and generates nothing, not even the defaults.
    if (mScratch == mDescription && !samplersMoved) {
        mScratch.clear();
        // Positions added since the text was made get no sampler name, so
        // they are never bound to a sampler the text does not declare.
        resizeLightingTextureNames(mSources.size());
        return false;
    }
    // Every source counts as used until recomputeUniformsIfNeeded has asked a shader about the new
    // sampler names.
    mUsed.assign(mSources.size(), true);
    mDescription.swap(mScratch);
    mScratch.clear();
    mTextured.swap(mScratchTextured);
    mSamplerNames.clear();
    mSizeNames.clear();
    resizeLightingTextureNames(mSources.size());
    // Numbers run over textured sources while the arrays run over all of them. With three sources
    // and no texture in the middle one, mTextured is {0, 2}: source 0 gets LightingTexture0,
    // source 2 gets LightingTexture1 and source 1 keeps an empty name.
    for (std::size_t k = 0; k < mTextured.size(); ++k) {
        mSamplerNames[mTextured[k]] = "LightingTexture" + std::to_string(k);
        mSizeNames[mTextured[k]] = mSamplerNames[mTextured[k]] + "Size";
    }
    return true;
}

// Keeps the three arrays as long as mSources, because isBound indexes them by source position.
// Added entries get empty names, removed ones are cut from the end.
void oxLightingDataHelper::resizeLightingTextureNames(uint64_t count)
{
    mSamplerNames.resize(count);
    mSizeNames.resize(count);
    mUsed.resize(count, true);
}

bool oxLightingDataHelper::computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources)
{
    if (!buildDescription(sources))
        return false;
    // A working copy: each channel that a source supplies is struck out, and whatever is left at
    // the end gets a constant default.
    std::map<std::string, std::string> defaults = builtInChannels();
    std::string declare;
    std::string code;
    // Has to count as buildDescription does: one step per source with a texture, even if that
    // source has no channels. Otherwise the declared samplers and the names used for binding would
    // drift apart.
    int sampler = 0;
    for (const LightingDataSource& source : mSources) {
        if (source.textureId == 0)
            continue;
        const std::string texture = "LightingTexture" + std::to_string(sampler);
        declare += "uniform sampler2D " + texture + ";";
        if (mSendStorageSize)
            declare += "uniform vec2 " + texture + "Size;";
        for (const LightingDataSource::Descriptor& descriptor : source.descriptors) {
            if (descriptor.name.empty())
                continue;
            // A built-in name must match in width: "Depth" with the swizzle "rg" gives vec2
            // instead of float and is skipped. It stays in the table, so a later source of the
            // right width can still supply it. Names outside the table are accepted with whatever
            // swizzle they carry.
            auto known = defaults.find(descriptor.name);
            if (known != defaults.end()) {
                // A swizzle of the wrong width would break every use of the
                // accessor: the channel keeps its default instead.
                if (DescriptorToShaderCode(descriptor.channels.size()) != known->second)
                    continue;
                defaults.erase(known);
            } else if (builtInChannels().count(descriptor.name)) {
                // Given twice: the first one stands.
                continue;
            }
            // For Normal in the first texture the whole line reads "#define getNormal(pTexCoord)
            // (texture(LightingTexture0, pTexCoord).rgb)". The line break ends the macro and must
            // stay.
            const std::string read = "(texture(" + texture + ", pTexCoord)." + descriptor.channels + ")\n";
            if (descriptor.name == "OutTexture") {
                code += "#define getIn(pTexCoord) " + read;
                code += "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(" + texture +
                        ", pTexCoord, 0.0, pOffset)." + descriptor.channels + ")\n";
                // One texel, unfiltered: at texel centres it reads what getIn
                // reads, and llvmpipe fetches it for a fraction of a filtered read.
                code += "#define getInTexel(pTexel) (texelFetch(" + texture + ", pTexel, 0)." + descriptor.channels +
                        ")\n";
                if (mSendStorageSize)
                    code += "#define getInSize() (" + texture + "Size)\n";
            } else {
                code += "#define get" + descriptor.name + "(pTexCoord) " + read;
                if (mSendStorageSize)
                    code += "#define get" + descriptor.name + "Size() (" + texture + "Size)\n";
            }
        }
        ++sampler;
    }
    // Gives lines such as "#define getNormal(pTexCoord) (vec3(0.0,0.0,0.0))", so a shader may call
    // the accessor without knowing whether a texture stands behind it.
    for (const auto& [name, type] : defaults) {
        std::string zeros;
        for (int i = 0; i < componentCount(type); ++i)
            zeros += i == 0 ? "0.0" : ",0.0";
        code += "#define get" + name + "(pTexCoord) (" + type + "(" + zeros + "))\n";
        if (mSendStorageSize)
            code += "#define get" + name + "Size() (vec2(0.,0.))\n";
    }
    mShaderCode.swap(code);
    mDeclareCode.swap(declare);
    // The sampler names may have changed, so the next enable call has to look them up again.
    mUniformsDirty = true;
    return true;
}

void oxLightingDataHelper::addLightingDataShaderCommands(std::string& defines) const
{
    if (mShaderCode.empty())
        return;
    // The declarations hold no line break and so fit into the one #replace line. The accessors are
    // directives themselves and are appended with a line each.
    defines += "#replace(LIGHTING_DATA_DECLARE_INTERFACE," + mDeclareCode + ")\n";
    defines += mShaderCode;
    defines += "#define LIGHTING_DATA\n";
}

// Asks the current shader once per generated text and keeps the answer until new text is made.
// Without a current shader the flag stays set and the question waits for the next call. OpenGL
// reports -1 for a uniform that the linked program does not use.
void oxLightingDataHelper::recomputeUniformsIfNeeded(oxShaderMgr* shaderMgr)
{
    if (!mCheckUniforms || !mUniformsDirty || !shaderMgr)
        return;
    const oxShader* shader = shaderMgr->getCurrent();
    if (!shader)
        return;
    for (std::size_t i = 0; i < mUsed.size(); ++i)
        mUsed[i] = !mSamplerNames[i].empty() && shader->getUniformLocation(mSamplerNames[i]) >= 0;
    mUniformsDirty = false;
}

// Both the enable and the disable walk go through this test, which is what makes them agree on the
// units taken.
bool oxLightingDataHelper::isBound(std::size_t source) const
{
    return mUsed[source] && mSources[source].textureId != 0 && !mSamplerNames[source].empty();
}

void oxLightingDataHelper::enableLightingDataUniforms(oxShaderMgr* shaderMgr, unsigned int& unit)
{
    recomputeUniformsIfNeeded(shaderMgr);
    const oxShader* shader = shaderMgr ? shaderMgr->getCurrent() : nullptr;
    for (std::size_t i = 0; i < mSources.size(); ++i) {
        if (!isBound(i))
            continue;
        const LightingDataSource& source = mSources[i];
        // Only bound sources take a unit: starting at 3 with two of three sources bound uses units
        // 3 and 4 and leaves 5 in the caller's counter. This also holds when no shader is current,
        // since the textures are bound all the same.
        const int32_t textureUnit = int32_t(unit++);
        glActiveTexture(GLenum(GL_TEXTURE0 + textureUnit));
        glBindTexture(GL_TEXTURE_2D, source.textureId);
        if (!shader)
            continue;
        shader->setUniformNameScalari(mSamplerNames[i].c_str(), &textureUnit, 1);
        if (mSendStorageSize) {
            const float size[2] = {float(source.width), float(source.height)};
            shader->setUniformNameVec2f(mSizeNames[i].c_str(), size, 1);
        }
    }
}

void oxLightingDataHelper::disableLightingDataUniforms(unsigned int& unit)
{
    for (std::size_t i = 0; i < mSources.size(); ++i) {
        if (!isBound(i))
            continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit++));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

} // namespace ox
