#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <map>
#include <string>

namespace ox {

// Metadata with which a node picks other shaders for itself: it maps base
// shader names to item shader names. The shader manager consults it when a
// pass asks for a shader on behalf of a renderable.
class OX_RENDERING_API oxShaderMetadata : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 1;

    oxShaderMetadata() : oxMetadataInterface(MetadataTypeId) {}
    ~oxShaderMetadata() override = default;
    OX_NO_CONTROLLERS_NO_NAME()

    // An existing mapping of the base name stays.
    void registerShader(const std::string& baseName, const std::string& itemName);
    // The empty text for a name that is not mapped.
    const std::string& getItemShaderName(const std::string& baseName) const;
    const std::map<std::string, std::string>& getShaderNames() const { return mShaderNames; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    bool PostLink() override { return true; }
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::map<std::string, std::string> mShaderNames;
    std::string mEmpty;
};

} // namespace ox
