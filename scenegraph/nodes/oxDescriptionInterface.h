#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ox {

// Description of the shader variant an object is drawn with: definitions,
// variant name, description bits and a hash id, a small dense number per
// distinct identifier text. Ids are handed out in first-seen order and never
// reused within a process, even across ClearHashes. The id table is
// process-wide and unlocked: descriptions are built on the scene-editing thread.
class OX_SCENEGRAPH_API oxDescriptionInterface {
public:
    oxDescriptionInterface(const oxDescriptionInterface& other);
    oxDescriptionInterface& operator=(const oxDescriptionInterface& other);
    virtual ~oxDescriptionInterface();

    virtual void updateObjectDescription() {}

    // Empty until a description sets them.
    const std::string& getCustomDefines() const;
    const std::string& getCustomName() const;
    uint32_t getDescription() const { return mDescription; }
    uint32_t getHashId() const { return mHashId; }

    // Looks the identifier up (creating the table when needed) and stores its id.
    void buildIdentifier(const std::string& identifier);
    bool Clone(oxDescriptionInterface*& target) const;

    static void CreateHashes();
    static void ClearHashes();
    static bool HasHashes() { return mHashDescription != nullptr; }

protected:
    oxDescriptionInterface();
    // Empty texts on an object that has none store nothing: the texts are
    // made when a renderer first describes the object, never while a scene
    // loads.
    void setCustomTexts(std::string defines, std::string name);

    uint32_t mDescription = 0;
    uint32_t mHashId = 0;

private:
    struct CustomTexts;
    std::unique_ptr<CustomTexts> mCustom;

    static std::unique_ptr<std::map<std::string, uint32_t>> mHashDescription;
    static uint32_t mCurrentIndex;
};

} // namespace ox
