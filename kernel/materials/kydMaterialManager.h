#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydDMIInstancesListener.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/illustrate/IllustrateId.h"
#include "kernel/materials/MaterialDifference.h"
#include "kernel/materials/MaterialId.h"
#include "kernel/materials/MaterialLibrary.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace ox {
class oxGenericRenderingContext;
class oxGPUTextureBuffer;
class oxMaterialState;
class oxRttiInterface;
class oxSpatial;
class oxTextureState;
} // namespace ox

namespace kyd {

class kydMaterialInfo;
class oxDMIApplication;
class ThumbnailManager;

// The materials of the model, in two layers: the original materials (one per
// distinct shading collected from the loaded scene, id 1 the default
// material) and the view materials, what the active illustrate view shows.
// Each view keeps its changes as material differences, re-applied when it
// becomes active. The manager also holds the built-in library, the type
// names that tie materials to library entries, the GPU material table of
// the deferred renderer and the pulsing selection highlight. GUI thread only.
class KYD_KERNEL_API kydMaterialManager : public QObject,
                                          public kydDMIInstancesListener,
                                          public ox::oxGenericControllerInterface {
    Q_OBJECT
public:
    struct OriginalMaterial {
        int32_t type = -1;
        uint32_t thumbnailId = 0;
        uint32_t hash = 0;
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
        std::vector<oxDMInstanceId> instances;
        QString name;
    };

    struct Material {
        int32_t type = -1;
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
        uint32_t thumbnailId = 0;
        std::vector<oxDMInstanceId> instances;
        QString name;
    };

    using Differences = std::map<MaterialId, MaterialDifference>;
    // Signatures of one collection, by hash.
    using SignatureIndex = std::map<uint32_t, std::vector<std::pair<MaterialId, std::vector<unsigned char>>>>;
    using SeenObjects = std::set<const void*>;

    // noGpuTable: the engine is not the deferred one.
    kydMaterialManager(oxDMIApplication* application, bool noGpuTable, QObject* parent = nullptr);
    ~kydMaterialManager() override;

    oxDMIApplication* getApplication() const { return mApplication; }
    bool hasNoGpuTable() const { return mNoGpuTable; }

    // Life cycle.
    bool initializeMaterialManager();
    void initializeOnEngine(ThumbnailManager* manager, oxDMRenderer* renderer);
    // Keeps the default material (thumbnail to be renewed) and nothing else.
    void clearMaterialManager();
    void restoreOriginalMaterials();

    // Identifiers: the first id handed out is 2.
    MaterialId _getNextMaterialId();
    MaterialId getMaxMaterialId() const { return MaterialId(mIdCounter); }

    // Getters; an unknown id gives the neutral value.
    const MaterialLibrary& getMaterialLibrary() const { return mLibrary; }
    // The template of the default material, cloned where one is needed.
    const ox::oxPointer<ox::oxMaterialState>& getDefaultMaterialState() const { return mDefaultMaterial; }
    const ox::oxMaterialState* getDefaultMaterial() const { return mDefaultMaterial.get(); }
    void getViewMaterialIds(std::vector<MaterialId>& ids) const;
    QString getViewMaterialName(MaterialId id) const;
    // -2 for an unknown id.
    int getViewMaterialType(MaterialId id) const;
    unsigned int getViewMaterialThumbnail(MaterialId id) const;
    const Wm4::ColorRGB& getViewDiffuseColor(MaterialId id) const;
    const ox::oxMaterialState* getViewMaterialState(MaterialId id) const;
    const ox::oxTextureState* getViewTextureState(MaterialId id) const;
    bool getViewMaterialsFromId(MaterialId id, ox::oxMaterialState*& material, ox::oxTextureState*& texture) const;
    bool getOriginalMaterialsFromId(MaterialId id, ox::oxMaterialState*& material,
                                    ox::oxTextureState*& texture) const;
    bool getOriginalMaterialsFromInstanceId(oxDMInstanceId instance, ox::oxMaterialState*& material,
                                            ox::oxTextureState*& texture) const;
    MaterialId getViewMaterialIdFromInstance(const oxDMInstanceId& instance) const;
    const std::vector<oxDMInstanceId>& getViewDMInstancesFromMaterial(MaterialId id) const;
    const std::map<MaterialId, OriginalMaterial>& getOriginalMaterials() const { return mOriginalMaterials; }

    // Recolouring through the library.
    void changeColor(ox::oxMaterialState* state, int libraryIndex, const Wm4::ColorRGB& color) const;
    bool changeLibraryColor(ThumbnailManager* manager, unsigned int libraryIndex, const Wm4::ColorRGB& color);

    // Names "<name>-<type name>" on the material state and "..._T" on the
    // texture state. A type outside the registered names is written as the
    // unknown type, with a log record.
    static void RenameMaterials(const QString& name, int type, ox::oxMaterialState* material,
                                ox::oxTextureState* texture);
    // A name unique among the materials of map (excluded skipped): the
    // wanted name when free, else its base with the first free number of
    // two digits or more; empty when none is free.
    static QString UniqueName(const QString& wanted, const std::map<MaterialId, QString>& names,
                              MaterialId excluded);

    // Type names: the library identifiers in library order.
    void setMaterialTypes(const std::vector<QString>& names);
    // "3DTrelkUnknown": the type name of a material without type (-1).
    static const QString& GetUnknownMaterialType();
    static const std::vector<QString>& GetMaterialTypeNames();
    static void ClearMaterialTypeNames();
    bool getMaterialOffsetFromType(const QString& name, int& offset) const;

    // Collection of the loaded scene's materials; always completes.
    bool collectMaterials(ThumbnailManager* manager, ox::oxSpatial* root);
    // Equal signatures byte for byte (0.0 and -0.0 differ).
    static bool AreMaterialEquivalent(const ox::oxMaterialState* m1, const ox::oxTextureState* t1,
                                      const ox::oxMaterialState* m2, const ox::oxTextureState* t2);
    static bool CloneTextureState(const ox::oxTextureState* source, ox::oxRttiInterface*& copy);

    // Editing the view materials; each records its change in the active
    // view's differences. False changes nothing.
    bool _setViewMaterialForId(MaterialId id, ox::oxMaterialState* material, ox::oxTextureState* texture,
                               const QString& name, int type);
    bool _changeViewMaterialOfInstance(oxDMInstanceId instance, MaterialId id);
    bool _duplicateViewMaterial(MaterialId source, MaterialId id);
    bool _restoreViewMaterial(MaterialId id, ox::oxPointer<ox::oxMaterialState>& material,
                              ox::oxPointer<ox::oxTextureState>& texture, const QString& name, int type);
    // The default material cannot be deleted: its instances would have
    // nowhere to go.
    bool _deleteViewMaterial(MaterialId id);

    // Instance listener hooks: nothing to do.
    void onInstancesRemoved(const std::vector<oxDMInstanceId>&, const std::vector<oxDMComponentId>&) override {}
    void onInstancesRestored(const std::vector<oxDMInstanceId>&, const std::vector<oxDMComponentId>&) override {}

signals:
    void instanceMaterialChanged(oxDMInstanceId instance, MaterialId id);
    void materialInstanciated(MaterialId id);
    void materialDeleted(MaterialId id);
    void materialCleared();
    void materialNameChanged(const QString& name, MaterialId id);
    void materialThumbnailIdChanged(MaterialId id, int thumbnailId);

public slots:
    void onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId& previous);

    // The GPU material table, the highlight material and the selection pulse
    // (kydMaterialManagerGpu.cpp).
public:
    // Two RGBA texels per material: diffuse and self-illumination, then
    // specular (times its level) and shininess. Slot 0 is never written: the
    // shaders draw ids up to 0 with the highlight, so a material there
    // would glow. Null before the first frame and with the software engine.
    const ox::oxGPUTextureBuffer* getGPUTextureBuffer() const { return mGpuTable.get(); }
    // Slots of the table; 0 before it exists. It grows by whole rows when a
    // larger id is written.
    unsigned int getMaxGPUMaterial() const { return mGpuCapacity; }
    int getPixelsPerMaterial() const { return 2; }
    // Only once the table exists.
    int getMaterialsPerRow() const;
    // Selected geometry is drawn with it; its colours follow the pulse.
    ox::oxMaterialState* getHighlightMaterial() const;
    // The pulse the highlight is drawn with: its end while one is drawn.
    float getPulse() const { return mDrawnPulseEnd >= 0 ? PulseEnd(mDrawnPulseEnd) : mPulse; }
    // The two ends of the pulse (0.90 and 1.00): the highlight at any pulse
    // lies between its pictures at these, by the pulse's share of the way.
    static float PulseEnd(int end) { return end == 0 ? 0.90f : 1.00f; }
    // While a frame draws the highlight at one end (0 or 1) for a picture of
    // its own; -1 goes back to the pulse. The highlight material follows.
    void drawPulseEnd(int end);
    bool getPulseEnabled() const { return mPulseEnabled; }
    // Off freezes the highlight half-way (screenshots must not catch it mid-pulse).
    void setPulseEnabled(bool enabled);
    // Once per frame: makes (or grows) the table, uploads it after a change,
    // advances the pulse and keeps the view redrawing while something is
    // selected, unless the computer saves its battery.
    void updateController(ox::oxGenericRenderingContext* context) override;
    void clearController() override {}
    // The pulse asks for a frame at most this often (25 a second): its
    // brightest channel moves by at most 0.5 x 0.05 x 2 pi / 1024 of full
    // scale a millisecond, under 1.6 of 255 steps between two such frames,
    // where the 15 ms frame timer would draw 66 frames a second for it.
    static constexpr int64_t kPulseFrameInterval = 40;
    // At most this share of one processor goes to the pulse's frames: each
    // one costs what showing a frame costs (the copy to the window of the
    // whole view), whatever the selection, and the pulse is paced so that
    // the last one's cost over the time to the next stays within it.
    static constexpr double kPulseProcessorShare = 0.04;
    // The longest wait between two frames of the pulse, however dear they
    // are: a view that draws nothing for 250 ms rests, and gives back the
    // pictures the pulse's frames are made from.
    static constexpr int64_t kLongestPulseFrameInterval = 225;
    // The processor time of the whole process in microseconds (all its
    // threads: the rasteriser's draw in threads of its own).
    void setProcessorClock(std::function<int64_t()> clock) { mProcessorClock = std::move(clock); }
    // Writes the slot of id (kept until the table exists) and marks the table
    // for the next frame's upload; id 0 is ignored.
    void setGPUMaterial(MaterialId id, const ox::oxMaterialState* state);
    void markGPUTableDirty() { mGpuTableDirty = true; }
    static const Wm4::ColorRGB& HighlightColor();

private:
    struct GpuTableDeleter {
        void operator()(ox::oxGPUTextureBuffer* table) const;
    };
    void createMaterialTexture();
    int64_t processorMicroseconds() const;
    void growMaterialTexture();
    void copySlotsToTable();

    // Naming and type registry.
    void registerOldMaterialTypes();
    void registerCurrentMaterialTypes();

    // Collection (kydMaterialManagerCollect.cpp).
    bool collectMaterialsImpl(ThumbnailManager* manager, ox::oxSpatial* spatial, SignatureIndex& index,
                              SeenObjects& seen);
    bool collectNodeMaterials(ThumbnailManager* manager, ox::oxSpatial* spatial, SignatureIndex& index,
                              SeenObjects& seen);
    static bool AddMaterial(MaterialId id, ox::oxPointer<ox::oxMaterialState>& material,
                            ox::oxPointer<ox::oxTextureState>& texture, unsigned int hash, SignatureIndex& index,
                            SeenObjects& seen);
    MaterialId instanciateMaterial(ThumbnailManager* manager, ox::oxMaterialState* material,
                                   ox::oxTextureState* texture, const QString& name, int type, unsigned int hash,
                                   MaterialId id, std::map<MaterialId, OriginalMaterial>& map);
    void instanciateDefaultMaterial(ThumbnailManager* manager, ox::oxMaterialState* material,
                                    ox::oxTextureState* texture, const QString& name);
    void addDMInstanceToMaterial(oxDMInstanceId instance, MaterialId id);
    uint32_t requestThumbnail(ThumbnailManager* manager, ox::oxMaterialState* material,
                              ox::oxTextureState* texture, uint32_t id) const;
    static QString DefaultMaterialName();
    ox::oxPointer<ox::oxMaterialState> cloneDefaultMaterial() const;

    // View materials (kydMaterialManagerView.cpp).
    Differences* getMaterialDifferences(const IllustrateId& id) const;
    Differences* getActiveMaterialDifferences() const;
    void setMaterialsFromOriginalMaterials();
    void setMaterialsView(ThumbnailManager* manager, Differences* differences);
    void changeViewMaterial(oxDMInstanceId instance, MaterialId from, MaterialId to, Material& fromMaterial,
                            Material& toMaterial, Differences* differences);
    void setInstanceViewMaterial(oxDMInstanceId instance, MaterialId id);
    void applyMaterialToInstance(oxDMInstanceId instance, const Material& material) const;
    // Makes view material id and records it in the active view; the record, if any.
    MaterialDifference* addViewMaterial(MaterialId id, const ox::oxPointer<ox::oxMaterialState>& material,
                                        const ox::oxPointer<ox::oxTextureState>& texture, const QString& name,
                                        int type);
    ThumbnailManager* thumbnailManager() const;

    oxDMIApplication* mApplication;
    uint32_t mIdCounter = 1;
    ox::oxPointer<ox::oxMaterialState> mDefaultMaterial;
    std::map<MaterialId, OriginalMaterial> mOriginalMaterials;
    DMUChunkVector<MaterialId> mInstanceOriginalMaterials;
    DMUChunkVector<MaterialId> mInstanceViewMaterials;
    std::map<QString, int> mTypeNames;
    std::map<MaterialId, Material> mViewMaterials;
    MaterialLibrary mLibrary;
    bool mNoGpuTable;

    std::unique_ptr<ox::oxGPUTextureBuffer, GpuTableDeleter> mGpuTable;
    // The slots as written, 8 floats each: kept apart from the table so that
    // slots written before the table exists, or past its size, are not lost.
    std::vector<float> mGpuSlots;
    uint32_t mGpuCapacity = 0;
    bool mGpuTableDirty = false;
    int32_t mPulsePhase = 0;
    // Milliseconds since the pulse last asked for a frame, up to the interval.
    int64_t mSincePulseFrame = kPulseFrameInterval;
    float mPulse = 0.0f;
    bool mPulseEnabled = true;
    int mDrawnPulseEnd = -1;
    int64_t mPulseFrameInterval = kPulseFrameInterval;
    // The processor clock as the last pulse frame was asked for, -1 once its
    // cost has been taken.
    int64_t mPulseFrameStart = -1;
    std::function<int64_t()> mProcessorClock;
    // Made on first use, so that this header needs no material definition.
    mutable ox::oxPointer<ox::oxMaterialState> mHighlightMaterial;
};

} // namespace kyd
