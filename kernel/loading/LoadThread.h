#pragma once

#include "kernel/kydKernelApi.h"
#include "kernel/loading/WorkThread.h"
#include "kernel/loading/kydLoadMessages.h"
#include "kernel/loading/kydTesselationInfos.h"

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxPointer.h"

#include <QtCore/QString>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace ox {
class oxCaoMeshDriver;
class oxImage;
class oxMaterialState;
class oxProgressNotifierInterface;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMManager;

// The model manager's converter: reads one file per job through the I/O
// manager's mesh drivers (CAD files with the job's tessellation settings),
// writes the scene into the cache of converted files and hands it to the
// manager. The job is written while the thread is idle; result, messages and
// the flags are read once it is idle again.
class KYD_KERNEL_API LoadThread : public WorkThread {
public:
    explicit LoadThread(oxDMManager* manager);
    ~LoadThread() override;

    void startLoad(const std::list<QString>& files, uint64_t fileTime, const QString& cacheFile,
                   const kydTesselationInfos& tessellation, ox::oxProgressNotifierInterface* progress,
                   bool loadHiddenObjects);
    void takeMessages(std::vector<QString>& out);
    void setDefaultMaterial(ox::oxMaterialState* material);
    void clearImageCatalog();
    // Not owned; set once at start-up.
    void setCadDriver(ox::oxCaoMeshDriver* driver) { mCadDriver = driver; }
    ox::oxCaoMeshDriver* getCadDriver() const { return mCadDriver; }

    // Empties the messages, then runs the translator registered for the
    // driver's type name, if any. What the driver left out on purpose
    // (kydLoadNoteFilter) goes to the log, one line per kind, and not to the
    // messages the user is shown.
    void translateMessages(const std::vector<ox::oxErrorMessage>& records, const std::string& driverTypeName);
    [[nodiscard]] static bool readTessellationFile(const QString& path, kydTesselationInfos& out);
    // The lower-case extension that decides the route; a numbered file
    // (part.prt.3) gives the extension before the number.
    static std::string LoadExtension(const QString& file);

    // The last job, for the manager once the thread is idle.
    int getResult() const { return mResult; }
    bool isCadSettingsUsed() const { return mCadSettingsUsed; }
    const std::list<QString>& getFiles() const { return mFiles; }
    const QString& getCurrentFile() const { return mCurrentFile; }
    uint64_t getFileTime() const { return mFileTime; }

protected:
    void runImplementation() override;

private:
    friend class oxDMManager;

    int loadFile(const QString& file, const QString& cacheFile, const QString& tessellationFile);
    // The result of a scene the cache did not take, error the system's error
    // number of the write: a scene the stream refuses fails the load with the
    // stream's reason; one refused by a folder that cannot be written or a
    // full disk is loaded without its converted file, with a message saying
    // what is wrong with the folder; any other refusal fails the load with
    // the system's reason. Nothing written of it is left behind.
    int keepWithoutCache(const ox::oxPointer<ox::oxSpatial>& scene, const QString& cacheFile,
                         const QString& tessellationFile, int error);

    uint64_t mFileTime = 0;
    std::map<std::string, kydLoadTranslator> mTranslators;
    std::map<std::string, kydLoadNoteFilter> mNoteFilters;
    ox::oxPointer<ox::oxMaterialState> mDefaultMaterial;
    std::list<QString> mFiles;
    QString mCurrentFile;
    QString mCacheFile;
    int mResult = 0;
    kydTesselationInfos mTesselation;
    ox::oxCaoMeshDriver* mCadDriver = nullptr;
    ox::oxProgressNotifierInterface* mProgress = nullptr;
    oxDMManager* mManager;
    ox::oxCatalog<ox::oxImage> mImageCatalog;
    std::vector<QString> mMessages;
    bool mCadSettingsUsed = false;
    bool mLoadHiddenObjects = false;
};

} // namespace kyd
