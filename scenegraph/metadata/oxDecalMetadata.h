#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/metadata/oxMetadataInterface.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

// Up to ten decals of a spatial, run-time only: never written to a stream,
// so a spatial loses it across a save and reload.
class OX_SCENEGRAPH_API oxDecalMetadata : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 7;
    static constexpr int kMaxDecals = 10;

    // One decal as its producer fills it; copied whole.
    struct OX_SCENEGRAPH_API Decal {
        std::array<float, 17> fields{};
        int32_t kind = 0;
        std::string name;
        std::array<float, 16> firstBlock{};
        std::array<float, 16> secondBlock{};

        // Compares fields 1 to 6 and 13 to 14, the kind and the name only.
        bool operator==(const Decal& other) const;
        bool operator!=(const Decal& other) const { return !(*this == other); }
    };

    oxDecalMetadata();
    ~oxDecalMetadata() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // Appends below ten decals. When full, replaceWhenFull overwrites the
    // slots in turn, oldest first; otherwise the decal is dropped.
    void addDecal(const Decal& decal, bool replaceWhenFull);
    // Keeps the replacement turn where it stopped.
    void clearDecals() { mDecals.clear(); }
    int getDecalNumber() const { return int(mDecals.size()); }
    // index from 0 to getDecalNumber() - 1.
    Decal& getDecal(int index);
    const Decal& getDecal(int index) const;

    // Nothing is written or read; Register registers nothing.
    void Load(oxBaseStream& stream, oxLink* link) override;
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    // Replaces the target's decals, not its replacement turn.
    bool Clone(oxRttiInterface*& target) const override;

private:
    std::vector<Decal> mDecals;
    int32_t mNextReplaced = 0;
};

} // namespace ox
