#pragma once

#include "kernel/database/ComponentData.h"
#include "kernel/database/DMUChunkVector.h"
#include "kernel/database/InstanceData.h"
#include "kernel/document/ProjectVersion.h"
#include "kernel/illustrate/IllustrateExportSettings.h"
#include "kernel/kydKernelApi.h"
#include "kernel/loading/kydDMCache.h"

#include "scenegraph/core/oxPointer.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QFile;

namespace ox {
class oxImage;
class oxNode;
class oxObject;
class oxProgressNotifierInterface;
} // namespace ox

namespace kyd {

class IllustrateData;
class oxDMIApplication;
class oxDMManager;
class oxQStream;

// One entry of a project document's index: a section's type, absolute
// offset and size. A new entry has type 6 (none).
struct KYD_KERNEL_API kydTableEntry {
    uint32_t type = 6;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// A project document: a 32-byte text header with type and version, an index
// of at most 240 sections, and the sections (scene, model database with its
// converted files, JPEG screenshot, action states with the model frame,
// illustrate views, their export settings). Holds one document's data
// between gathering and writing, or between reading and importing; one
// thread uses it at a time.
//
// Readers trust nothing they read: the header's version, the index's count
// and every entry's extent are checked before a section is touched, and the
// sections read through streams capped at their entry's size.
class KYD_KERNEL_API kydDocument {
public:
    enum kydDocumentError : int32_t {
        OX_DOC_OK = 0,
        OX_DOC_READ_ERROR = 1,
        OX_DOC_UNSUPPORTED_VERSION = 2,
        OX_DOC_BAD_INDEX = 3,
        OX_DOC_MISSING_SECTION = 4,
        OX_DOC_NODE_NOT_STORED = 6,
        OX_DOC_BAD_SECTION = 7,
        OX_DOC_INCONSISTENT_DATABASE = 8,
        OX_DOC_WRONG_CONTENT = 10,
        // The header is not a document type followed by " V" and a version:
        // the file is not a project document at all.
        OX_DOC_NOT_A_DOCUMENT = 11,
    };

    enum SectionType : uint32_t {
        SECTION_3D = 0,
        SECTION_DATABASE = 1,
        SECTION_SCREENSHOT = 2,
        SECTION_ACTIONS = 3,
        SECTION_ILLUSTRATE = 4,
        SECTION_EXPORT_SETTINGS = 5,
        SECTION_NONE = 6,
    };

    static constexpr uint32_t kHeaderSize = 32;
    static constexpr uint32_t kMaxEntries = 240;
    static constexpr uint32_t kEntrySize = 20;
    static const char* const kDocumentType;   // "OX 3dTRELK"
    static const char* const kAssemblyRoots;  // "__#ASSEMBLY_ROOTS#__"

    using ComponentTable = DMUChunkVector<ComponentData>;
    using InstanceTable = DMUChunkVector<InstanceData>;
    using ActionStates = QList<QPair<QString, QString>>;

    kydDocument();
    kydDocument(const kydDocument&) = delete;
    kydDocument& operator=(const kydDocument&) = delete;
    virtual ~kydDocument();

    // Empties everything but the export settings.
    virtual void clearDocument();

    void setDocumentType(const std::string& type) { mDocumentType = type; }
    const std::string& getDocumentType() const { return mDocumentType; }
    void setVersion(int major, int minor) { mVersion = ProjectVersion(major, minor); }
    ProjectVersion getVersion() const { return mVersion; }
    // Ignored when the scene library cannot write that version.
    void setOxCoreVersion(char major, char minor);
    const std::vector<kydTableEntry>& getIndexTable() const { return mIndex; }
    std::vector<kydTableEntry>& editIndexTable() { return mIndex; }

    void setSaveNodeInfo(const ox::oxPointer<ox::oxNode>& node);
    void setScreenshotInfo(const ox::oxPointer<ox::oxImage>& image);
    void setLoadNodeInfo(const std::string& utf8FileName);
    const std::string& getLoadNodeInfo() const { return mLoadNodeFileName; }
    // Read ids are shifted by the ids the manager's database handed out last;
    // without a manager they are those of an empty database.
    void setDatabaseInfo(const oxDMManager* manager);

    // Gathering, on the GUI thread.
    void getActionsSates(oxDMIApplication* application);
    void getDatabaseInfo(const oxDMManager* manager);
    void getCacheInfo(oxDMManager* manager);
    void getIllustrateDatas(oxDMIApplication* application);
    void getIllustrateExportSettings(oxDMIApplication* application);

    // Writing, on a work thread; false stops the save.
    [[nodiscard]] bool saveHeader(QFile& file);
    [[nodiscard]] bool saveIndex(QFile& file);
    [[nodiscard]] bool save3dDatabase(QFile& file, ox::oxProgressNotifierInterface* progress);
    // The last save3dDatabase failed because the scene could not be encoded
    // (a mesh that could not be compressed, say), not because the file
    // refused the bytes.
    bool sceneNotEncoded() const { return mSceneNotEncoded; }
    // The bytes save3dDatabase will write, the scene prepared as it does
    // (so nothing may change the scene between the two); false when it
    // would fail before writing, with the stream's reason in sceneRefusal.
    [[nodiscard]] bool measure3dDatabase(uint64_t& bytes);
    // Consumes the document's tables: a second save writes an empty database.
    // A failure the stream refused leaves its reason in databaseRefusal.
    [[nodiscard]] bool saveDMDatabase(QFile& file);
    // Why a load would refuse the database section of the gathered tables,
    // in words for the user; empty when it would read it back.
    [[nodiscard]] std::string databaseSaveRefusal() const;
    // The bytes of the database section: as the last saveDMDatabase sized
    // it, or, before one, as it would size it now.
    [[nodiscard]] uint64_t databaseBytes();
    // The system's error number of the write that failed the last
    // save3dDatabase or saveDMDatabase, 0 when none did.
    int sceneWriteError() const { return mSceneWriteError; }
    int databaseWriteError() const { return mDatabaseWriteError; }
    [[nodiscard]] bool saveScreenshot(QFile& file);
    [[nodiscard]] bool saveActionsState(QFile& file);
    [[nodiscard]] bool saveIllustrateData(QFile& file);
    [[nodiscard]] bool saveIllustrateExportSettings(QFile& file);
    // Writes the final index over the placeholder.
    [[nodiscard]] bool endSave(QFile& file);

    // Reading, on a work thread; the first non-zero result stops the load.
    [[nodiscard]] kydDocumentError readHeader(QFile& file);
    [[nodiscard]] kydDocumentError readIndex(QFile& file);
    [[nodiscard]] kydDocumentError read3dDatabase(QFile& file, ox::oxProgressNotifierInterface* progress);
    // Documents below 2.8 hold the old XML database (kydLegacyDMDatabase).
    [[nodiscard]] kydDocumentError readDMDatabase(QFile& file);
    // Why the last read3dDatabase or readDMDatabase refused its section (or
    // the last measure or save of it refused to write it), in words for the
    // user; empty when the reader gave no reason.
    const std::string& sceneRefusal() const { return mSceneRefusal; }
    // Why the last read3dDatabase kept the scene it read only in memory (a
    // kydCacheFolderProblem kind, NONE when the cache took it), and the
    // system's error number then.
    int sceneNotCached() const { return mSceneNotCached; }
    int sceneNotCachedError() const { return mSceneNotCachedError; }
    const std::string& databaseRefusal() const { return mDatabaseRefusal; }
    [[nodiscard]] kydDocumentError readActionsState(QFile& file);
    [[nodiscard]] kydDocumentError readIllustrateData(QFile& file);
    [[nodiscard]] kydDocumentError readIllustrateExportSettings(QFile& file);

    // Importing, on the GUI thread, after a successful read.
    [[nodiscard]] bool importDB(oxDMManager* manager);
    [[nodiscard]] bool import3d(oxDMManager* manager);
    [[nodiscard]] bool importCache(oxDMManager* manager);
    bool importActionsState(oxDMIApplication* application);
    bool importIllustrateDatas(oxDMIApplication* application);
    bool importIllustrateExportSettings(oxDMIApplication* application);

    // What a read left in the document.
    const ox::oxPointer<ox::oxNode>& getNode() const { return mNode; }
    const ActionStates& getActionStates() const { return mActionStates; }
    void setActionStates(const ActionStates& states) { mActionStates = states; }
    const float* getFrame() const { return mFrame; }
    void setFrame(const float frame[9]);
    const kydCacheItems& getCacheItems() const { return mContents->files; }
    kydCacheItems& editCacheItems() { return mContents->files; }
    const ComponentTable& getComponents() const { return mContents->components; }
    const InstanceTable& getInstances() const { return mContents->instances; }
    ComponentTable& editComponents() { return mContents->components; }
    InstanceTable& editInstances() { return mContents->instances; }
    const std::vector<IllustrateData*>& getViews() const { return mContents->views; }
    const IllustrateExportSettings& getExportSettings() const { return mContents->exportSettings; }
    uint32_t getStartComponentId() const { return mStartComponentId; }
    uint32_t getStartInstanceId() const { return mStartInstanceId; }

private:
    struct Contents {
        kydCacheItems files;
        ComponentTable components;
        InstanceTable instances;
        std::vector<IllustrateData*> views;
        IllustrateExportSettings exportSettings;
    };

    // The first entry of the type; null when none.
    kydTableEntry* findEntry(uint32_t type);
    // Seeks to the section of the type: 0, 4 when absent (0 when optional).
    kydDocumentError seekSection(QFile& file, uint32_t type, bool optional, const kydTableEntry*& entry);
    // Readies the scene for its section: false when there is none.
    bool prepareScene();
    bool hasIllustrateSections() const { return mVersion >= ProjectVersion(3, 0); }
    // Starts an entry at the file's position; ends it, false on a file error.
    static bool beginSection(QFile& file, kydTableEntry& entry);
    static bool endSection(QFile& file, kydTableEntry& entry);
    // How a section's stream ended: failed, and then the error number of the
    // write the file refused (0 when the stream refused its data, for the
    // reason given).
    struct StreamEnd {
        bool failed = false;
        int writeError = 0;
        std::string refusal;
    };
    // Writes object as the section's one top-level object at the document's
    // stream version; end tells a stream failure from a file error.
    bool saveStreamSection(QFile& file, kydTableEntry& entry, ox::oxObject* object,
                           ox::oxProgressNotifierInterface* progress, StreamEnd& end);
    // Loads the section of the type into stream; found is false for an
    // absent optional section. A load that fails gives failure.
    kydDocumentError loadStreamSection(QFile& file, uint32_t type, bool optional, oxQStream& stream, bool& found,
                                       kydDocumentError failure, ox::oxProgressNotifierInterface* progress);

    std::vector<kydTableEntry> mIndex;
    ProjectVersion mVersion;
    signed char mStreamMajor;
    signed char mStreamMinor;
    std::string mDocumentType;
    std::unique_ptr<Contents> mContents;
    ox::oxPointer<ox::oxNode> mNode;
    ox::oxPointer<ox::oxImage> mScreenshot;
    std::string mLoadNodeFileName;
    bool mSceneNotEncoded = false;
    int mSceneWriteError = 0;
    int mSceneNotCached = 0;
    int mSceneNotCachedError = 0;
    int mDatabaseWriteError = 0;
    // The database section's bytes as its last save sized them; -1 before.
    int64_t mDatabaseBytes = -1;
    // Each written by the thread that reads its section.
    std::string mSceneRefusal;
    std::string mDatabaseRefusal;
    ActionStates mActionStates;
    float mFrame[9];
    uint32_t mStartComponentId = 0;
    uint32_t mStartInstanceId = 0;
    // Frees the instance table a save consumed: a million records take about
    // as long to free as to write, and nothing waits for them.
    std::thread mRelease;
};

} // namespace kyd
