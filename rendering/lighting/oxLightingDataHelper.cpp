#include "rendering/lighting/oxLightingDataHelper.h"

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
    for (const LightingDataSource& source : mSources) {
        if (source.textureId == 0)
            continue;
        for (const LightingDataSource::Descriptor& descriptor : source.descriptors)
            mScratch.append(descriptor.name).append(descriptor.channels);
    }
    if (mScratch == mDescription) {
        mScratch.clear();
        return false;
    }
    mDescription.swap(mScratch);
    mScratch.clear();
    return true;
}

bool oxLightingDataHelper::computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources)
{
    if (!buildDescription(sources))
        return false;
    std::map<std::string, std::string> defaults = builtInChannels();
    std::string declare;
    std::string code;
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
            const std::string read = "(texture(" + texture + ", pTexCoord)." + descriptor.channels + ")\n";
            if (descriptor.name == "OutTexture") {
                code += "#define getIn(pTexCoord) " + read;
                code += "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(" + texture +
                        ", pTexCoord, 0.0, pOffset)." + descriptor.channels + ")\n";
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
    return true;
}

void oxLightingDataHelper::addLightingDataShaderCommands(std::string& defines) const
{
    if (mShaderCode.empty())
        return;
    defines += "#replace(LIGHTING_DATA_DECLARE_INTERFACE," + mDeclareCode + ")\n";
    defines += mShaderCode;
    defines += "#define LIGHTING_DATA\n";
}

} // namespace ox
