#pragma once

#include "kernel/document/kydDocument.h"
#include "kernel/document/kydFileIdentity.h"
#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"

#include <QtCore/QString>

#include <functional>
#include <string>

namespace ox {
class oxImage;
class oxNode;
class oxProgressNotifierInterface;
} // namespace ox

namespace kyd {

class oxDMIApplication;
class oxDMManager;

// The save and load of a whole project document, in the order the GUI's
// document handler runs them: gathering and importing on the GUI thread,
// writing and reading on a work thread.
//
// A save never destroys the previous document: it writes a temporary file
// beside the target, flushes it to disk, and renames it over the target only
// once the index is final. On any failure the target is untouched and the
// temporary file is gone.
class KYD_KERNEL_API kydDocumentFile {
public:
    // The steps of a save, in the order they run.
    enum SaveStep : int {
        SAVE_OPEN,
        SAVE_HEADER,
        SAVE_INDEX,
        SAVE_3D,
        SAVE_DATABASE,
        SAVE_SCREENSHOT,
        SAVE_ACTIONS,
        SAVE_ILLUSTRATE,
        SAVE_EXPORT_SETTINGS,
        SAVE_END,
        // Flushed to disk and renamed over the target.
        SAVE_COMMIT,
        SAVE_DONE,
    };
    // The steps of a load, in the order they run.
    enum LoadStep : int {
        LOAD_OPEN,
        LOAD_HEADER,
        LOAD_TYPE,
        LOAD_INDEX,
        LOAD_3D,
        LOAD_DATABASE,
        LOAD_ACTIONS,
        LOAD_ILLUSTRATE,
        LOAD_EXPORT_SETTINGS,
        LOAD_DONE,
    };
    // What a caller learns of a save beyond success: the step that failed
    // and the system's error number then (0 when it gave none), or that the
    // caller stopped it.
    struct SaveOutcome {
        SaveStep failed = SAVE_DONE;
        int systemError = 0;
        bool cancelled = false;
        // The scene could not be encoded (systemError is then 0): nothing
        // of it was refused by the disk.
        bool sceneNotEncoded = false;
        // Why a section was refused, in words for the user: before anything
        // was written, what a load would refuse (the step is then that of
        // the section); or what its stream refused to encode. Empty otherwise.
        std::string refusal;
        // The refusal came before anything was written.
        bool refusedBeforeWriting = false;
        // After a write the disk refused for lack of space: the bytes the
        // document takes at least (its scene and database sections, index
        // and header). 0 otherwise.
        uint64_t neededBytes = 0;
        // The file that took the target's place, as this save left it.
        kydFileIdentity written;
        bool succeeded() const { return failed == SAVE_DONE; }
    };
    struct LoadOutcome {
        LoadStep failed = LOAD_DONE;
        kydDocument::kydDocumentError error = kydDocument::OX_DOC_OK;
        bool cancelled = false;
        // Why the section's reader refused the document, in words for the
        // user; empty when it gave no reason.
        std::string refusal;
        // The scene was read but the cache did not take its copy: the
        // kydCacheFolderProblem kind (NONE when it did) and the system's
        // error number. The document opens all the same.
        int sceneNotCached = 0;
        int sceneNotCachedError = 0;
        // The file as it was opened for the read.
        kydFileIdentity read;
        bool succeeded() const { return failed == LOAD_DONE && !cancelled; }
    };
    // A caller's view into a running save or load, on the work thread.
    class KYD_KERNEL_API Observer {
    public:
        virtual ~Observer();
        // Before each step; false stops there as a cancel.
        virtual bool proceedSave(SaveStep) { return true; }
        virtual bool proceedLoad(LoadStep) { return true; }
        // Runs the write of one step: the seam where a test makes one fail
        // (setting errno as the system would).
        virtual bool writeStep(SaveStep, const std::function<bool()>& write) { return write(); }
    };
    enum ImportResult : int {
        IMPORT_OK,
        IMPORT_DATABASE_FAILED,
        IMPORT_SCENE_FAILED,
        IMPORT_CACHE_FAILED,
        // Model imported; action states or views were not.
        IMPORT_STATES_LOST,
    };

    // GUI thread: fills the document from the application.
    static void gather(kydDocument& document, oxDMIApplication* application, const ox::oxPointer<ox::oxNode>& scene,
                       const ox::oxPointer<ox::oxImage>& screenshot);
    // Work thread: writes a 4.1 document; clears the document on failure.
    // What a load would refuse (see kydDMStreamedDatabase::SaveRefusal, and
    // a scene the stream will not write) is refused before the file is
    // opened.
    [[nodiscard]] static bool save(kydDocument& document, const QString& path,
                                   ox::oxProgressNotifierInterface* progress);
    // The same save, step by step; the temporary file's name starts with
    // temporaryPrefix.
    [[nodiscard]] static SaveOutcome save(kydDocument& document, const QString& path,
                                          ox::oxProgressNotifierInterface* progress, Observer& observer,
                                          const std::string& temporaryPrefix);

    // GUI thread, before the load: where the stored scene is kept, and the
    // ids the read ones are shifted by (none without a manager: the document
    // goes into an empty model).
    static void prepareLoad(kydDocument& document, const oxDMManager* manager, const std::string& utf8NodeFile);
    // Work thread: reads the whole document; a type other than "OX 3dTRELK"
    // gives 2. Clears the document on failure.
    [[nodiscard]] static kydDocument::kydDocumentError load(kydDocument& document, const QString& path,
                                                            ox::oxProgressNotifierInterface* progress);
    // The same load, step by step: a type other than "OX 3dTRELK" fails
    // LOAD_TYPE.
    [[nodiscard]] static LoadOutcome load(kydDocument& document, const QString& path,
                                          ox::oxProgressNotifierInterface* progress, Observer& observer);
    // GUI thread: hands what was read to the application; the action states
    // only into a model that was empty. Clears the document.
    [[nodiscard]] static bool import(kydDocument& document, oxDMIApplication* application, bool modelWasEmpty);
    // The same, telling which part failed.
    [[nodiscard]] static ImportResult importSteps(kydDocument& document, oxDMIApplication* application,
                                                  bool modelWasEmpty);
};

} // namespace kyd
