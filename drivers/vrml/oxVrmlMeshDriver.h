#pragma once

#include "drivers/vrml/oxVrmlDriverApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxCoreMeshDriver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox {

class oxCamera;
class oxMaterialState;
class oxSpatial;

namespace vrml {
class VrmlLoader;
class VrmlSaveContext;
} // namespace vrml

// Reads VRML97 files, plain or gzip-compressed, into one scene root, and
// writes a subtree back as VRML97 with hidden appearance and geometry
// libraries. One driver serves one load or save at a time: its loader and
// save context hold the state of the running operation.
class OX_VRMLDRIVER_API oxVrmlMeshDriver : public oxCoreMeshDriver {
public:
    // Which suffixes of one base name are taken ("Part", "Part_|0", ...):
    // every one from 0 up to nextFreeSuffix, and those in usedSuffixes. A
    // name repeated a hundred thousand times then keeps one counter rather
    // than a tree of a hundred thousand suffixes.
    struct tItemSuffix {
        std::set<int64_t> usedSuffixes;
        int64_t nextFreeSuffix = 0;
        bool baseUsed = false;
        bool isUsed(int64_t suffix) const
        {
            return (suffix >= 0 && suffix < nextFreeSuffix) || usedSuffixes.count(suffix) != 0;
        }
    };
    // Hashed: a scene of many distinct names looks each one up once or twice.
    using tUsedNames = std::unordered_map<std::string, tItemSuffix>;
    // An object renamed after a load; final when its name needs no suffix.
    struct tItemToInsert {
        oxObject* object = nullptr;
        mutable bool final = false;
        bool operator<(const tItemToInsert& other) const { return object < other.object; }
    };
    // The objects met by one renaming, each once, in order of meeting. A
    // scene holds hundreds of thousands: they are kept in flat arrays, with
    // an open-addressing table of their addresses to find one met before.
    class OX_VRMLDRIVER_API tItemsToInsert {
    public:
        // The entry of object: added (not final) when met for the first time.
        tItemToInsert& insert(oxObject* object, bool& added);
        bool contains(const oxObject* object) const;
        // Room for count objects at once, so that a large scene's tables
        // never grow (every growth touches fresh memory).
        void reserve(size_t count);
        size_t size() const { return mItems.size(); }
        const std::vector<tItemToInsert>& items() const { return mItems; }

    private:
        size_t slotOf(const oxObject* object) const;

        std::vector<tItemToInsert> mItems;
        std::vector<uint32_t> mSlots; // entry number + 1; 0 is a free slot
    };

    oxVrmlMeshDriver();
    ~oxVrmlMeshDriver() override;
    oxVrmlMeshDriver(const oxVrmlMeshDriver&) = delete;
    oxVrmlMeshDriver& operator=(const oxVrmlMeshDriver&) = delete;

    // VRML is read from files only: false, nothing changes.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    // On success appends the scene root (or nothing when the file's only
    // top-level node is no spatial); the options and images are not used.
    [[nodiscard]] bool loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  oxCatalog<oxImage>& images) override;
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;
    // Writes the one spatial of objects; a failed or cancelled save leaves an
    // earlier file of that name as it was.
    [[nodiscard]] bool saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                                  oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                                  bool append) override;

    bool isForceCompression() const { return mForceCompression; }
    void setForceCompression(bool force) { mForceCompression = force; }
    // Loads and saves copy it; it must not be null while they run.
    oxMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
    void setDefaultMaterial(oxMaterialState* material);
    bool shouldLoadShapeAsNode() const { return mLoadShapeAsNode; }
    void setLoadShapeAsNode(bool asNode) { mLoadShapeAsNode = asNode; }
    bool shouldRemoveMeshTransformIfPossible() const;
    void setRemoveMeshTransformIfPossible(bool remove);
    bool shouldWriteTextures() const;
    void setWriteTexturesEnabled(bool write);
    void setSpatialNamingScheme(const std::string& scheme);
    void setMaterialNamingScheme(const std::string& scheme);

    // A new material holding a copy of source's values and the name.
    static oxPointer<oxMaterialState> createMaterial(const std::string& name, const oxMaterialState* source);

    // The camera as "camera.position", "camera.direction", "camera.up" and
    // "camera.right" texts ("x;y;z", 6 significant digits, C locale).
    static void CameraToDriverOptions(const oxCamera* camera, oxVariantMapImpl& options);
    // Null when no camera key holds three numbers.
    static oxPointer<oxCamera> DriverOptionsToCamera(const oxVariantMapImpl& options);

    // Names: a base with an optional suffix "_|n"; the first holder keeps a
    // name, later ones get the smallest free suffix.
    static void BuildCorrectId(std::string& id);
    // True when name stays as it is; out receives the name, or its base when
    // a second pass must give it a suffix.
    static bool GetUniqueName(const std::string& name, tUsedNames& used, std::vector<char>& scratch,
                              std::string& out);
    // name with a fresh suffix; empty when name was never registered.
    static std::string GetUniqueNameSet(const std::string& name, tUsedNames& used, std::vector<char>& scratch);
    // scratch holds the NUL-terminated base.
    static std::string CreateName(std::vector<char>& scratch, int64_t number);
    static void RenameObject(oxObject* object, const std::string& name, tUsedNames& used,
                             std::vector<char>& scratch, tItemsToInsert& items);
    static void RenameObjects(tUsedNames& used, std::vector<char>& scratch, const tItemsToInsert& items);
    void renameSpatialsAndMaterials(oxSpatial* root) const;

protected:
    // Hooks of subclasses: the node an Inline url becomes, and the object a
    // USE of an already placed node becomes (the caller takes the reference).
    virtual oxSpatial* addXRefComponent(const std::string& utf8Path) const;
    virtual oxSpatial* instanciateComponent(const oxSpatial* spatial) const;
    // The copy a USE of a placed node gets: nodes and geometry objects are
    // new, buffers and render states shared. Null when it cannot be cloned.
    oxSpatial* copyNode(const oxSpatial* spatial) const;

private:
    friend class vrml::VrmlLoader;

    void renameItemRecurse(oxSpatial* spatial, tUsedNames& used, std::vector<char>& scratch,
                           tItemsToInsert& items) const;
    [[nodiscard]] bool saveScene(oxSpatial* root, const std::string& utf8Name, bool forceCompression,
                                 const oxCamera* camera, const oxMaterialState* defaultMaterial,
                                 oxProgressNotifierInterface* notifier) const;

    std::unique_ptr<vrml::VrmlSaveContext> mSaveContext;
    std::unique_ptr<vrml::VrmlLoader> mLoader;
    oxPointer<oxMaterialState> mDefaultMaterial;
    bool mForceCompression = false;
    bool mLoadShapeAsNode = false;
};

} // namespace ox
