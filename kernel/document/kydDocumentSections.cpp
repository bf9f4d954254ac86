/*
 * Writes and reads the body of each document section, while beginSection, endSection and
 * seekSection deal with its table entry. The scene, database, views and export settings each
 * travel as one top-level object in an oxQStream; the screenshot is a JPEG and the action states
 * go through QDataStream. Tables and views are swapped into a temporary streamed object for the
 * write. A load may run the scene and database readers on two threads at once, so each writes only
 * to fields of its own. The save steps leave the cause of a failed stream write in errno, which
 * kydDocumentFile reads as soon as a step returns.
 */
#include "kernel/document/kydDocument.h"

#include "kernel/document/kydDMStreamedDatabase.h"
#include "kernel/document/kydLegacyDMDatabase.h"
#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"
#include "kernel/loading/kydCacheFolderProblem.h"
#include "kernel/model/detail/kydSpatialMetadata.h"
#include "kernel/model/oxDMManager.h"

#include "drivers/openctm/oxCtmGeometry.h"

#include "scenegraph/animation/oxAutoRotationSystemMD.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxLog.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace kyd {

namespace {

constexpr int kActionsStreamVersion = QDataStream::Qt_4_6; // 12
// Nine 4-byte floats, the frame that follows the action states.
constexpr qint64 kFrameBytes = 36;
// A pair of null strings: two byte counts.
constexpr qint64 kMinPairBytes = 8;

void debug(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr) << text;
}

void warn(const char* text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr) << "kydDocument: " << text;
}

// Drops the auto-rotation metadata below spatial, children before their node.
void removeAutoRotation(ox::oxSpatial* spatial)
{
    // An explicit stack with a flag gives children-first order without recursion. A node with
    // children A and B is pushed back as done, then B, then A, so the pops run A, B, node.
    std::vector<std::pair<ox::oxSpatial*, bool>> stack{{spatial, false}};
    while (!stack.empty()) {
        auto [current, childrenDone] = stack.back();
        stack.pop_back();
        // Empty child slots are pushed like any other and dropped here.
        if (!current)
            continue;
        auto* node = ox::oxStaticCast<ox::oxNode>(current);
        if (node && !childrenDone) {
            stack.push_back({current, true});
            for (int i = node->getNbChildren() - 1; i >= 0; --i)
                stack.push_back({node->getChild(i), false});
            continue;
        }
        detail::removeSpatialMetadata(current, ox::oxAutoRotationSystemMD::MetadataTypeId);
    }
}

constexpr uint32_t kMaterialDirty = 512;

// A plain geometry sharing the compressed one's buffers and states.
ox::oxPointer<ox::oxGeometry> plainGeometry(const ox::oxCtmGeometry& source)
{
    ox::oxPointer<ox::oxGeometry> plain(new ox::oxGeometry(nullptr, nullptr, false, 0));
    ox::oxRttiInterface* target = plain.get();
    // The qualified call skips virtual dispatch, so the base class's Clone fills the plain object
    // and no override in the compressed type takes part.
    if (!source.ox::oxGeometry::Clone(target))
        return nullptr;
    // The setters want non-const pointers. Both geometries then point at the same state objects,
    // so a change made through one shows in the other.
    plain->setMaterialState(const_cast<ox::oxMaterialState*>(source.getMaterialState()), false);
    plain->setTextureState(const_cast<ox::oxTextureState*>(source.getTextureState()), false);
    plain->setDirty(kMaterialDirty, false, false);
    return plain;
}

// Every node of exactly the OpenCTM type becomes a plain geometry in place:
// the model keeps no trace of how the document compressed it.
void replaceCompressedGeometry(ox::oxNode* root)
{
    // Only children are replaced, through their parent; the root itself is never tested.
    std::vector<ox::oxNode*> stack{root};
    while (!stack.empty()) {
        ox::oxNode* node = stack.back();
        stack.pop_back();
        auto* lod = ox::oxStaticCast<ox::oxLODNode>(node);
        for (int i = 0; i < node->getNbChildren(); ++i) {
            ox::oxSpatial* child = node->getChild(i);
            if (!child)
                continue;
            // Comparing the addresses of the type objects matches this exact class; a class
            // derived from it falls through to the group test below.
            if (&child->GetType() == &ox::oxCtmGeometry::TYPE) {
                ox::oxPointer<ox::oxGeometry> plain = plainGeometry(*static_cast<ox::oxCtmGeometry*>(child));
                // A geometry that could not be cloned stays compressed in its place, and the load
                // goes on.
                if (!plain)
                    continue;
                // A LOD parent takes the swap through its own child calls, at the same index.
                // child is not used after this, as the parent may have held its last reference.
                if (lod) {
                    lod->removeLODChild(i);
                    lod->attachLODChild(i, plain.get());
                } else {
                    node->replaceChildAt(i, plain.get());
                }
            } else if (auto* group = ox::oxStaticCast<ox::oxNode>(child)) {
                stack.push_back(group);
            }
        }
    }
}

// One object of the expected type out of a loaded section.
template <class T>
T* singleObject(const oxQStream& stream, kydDocument::kydDocumentError& error)
{
    // Zero objects or two give OX_DOC_BAD_SECTION; a single null object, or one of another type,
    // gives OX_DOC_WRONG_CONTENT. error is set on every path, so the caller's earlier value is
    // lost.
    if (stream.GetObjectCount() != 1) {
        error = kydDocument::OX_DOC_BAD_SECTION;
        return nullptr;
    }
    ox::oxRttiInterface* object = stream.GetObjectAt(0);
    if (!object || !object->IsDerived(T::TYPE)) {
        error = kydDocument::OX_DOC_WRONG_CONTENT;
        return nullptr;
    }
    error = kydDocument::OX_DOC_OK;
    return static_cast<T*>(object);
}

} // namespace

// end lets the caller tell three failures apart: failed with a writeError is the file's, failed
// with writeError 0 is the stream's own, and a false return with failed unset comes from
// endSection.
bool kydDocument::saveStreamSection(QFile& file, kydTableEntry& entry, ox::oxObject* object,
                                    ox::oxProgressNotifierInterface* progress, StreamEnd& end)
{
    beginSection(file, entry);
    oxQStream stream;
    stream.SetVersion(ox::oxStreamVersion(mStreamMajor, mStreamMinor));
    stream.InsertTopLevel(object);
    stream.setNotifierInterface(progress);
    end.failed = !stream.Save(file);
    end.writeError = end.failed ? stream.writeError() : 0;
    end.refusal = end.failed ? stream.GetRefusal() : std::string();
    // endSection runs only after a complete stream, so a failed write never closes its entry.
    const bool saved = !end.failed && endSection(file, entry);
    // What runs after the write must not leave another cause behind.
    if (end.writeError != 0)
        errno = end.writeError;
    return saved;
}

// OX_DOC_OK with found false means an optional section is absent and the stream was never loaded.
// Callers must test both before they look for an object. failure is the code to return when the
// section is there but the stream cannot load it.
kydDocument::kydDocumentError kydDocument::loadStreamSection(QFile& file, uint32_t type, bool optional,
                                                             oxQStream& stream, bool& found, kydDocumentError failure,
                                                             ox::oxProgressNotifierInterface* progress)
{
    const kydTableEntry* entry = nullptr;
    const kydDocumentError error = seekSection(file, type, optional, entry);
    found = entry != nullptr;
    if (error != OX_DOC_OK || !entry)
        return error;
    // The entry's size is passed on as the length of the section to load.
    return stream.Load(file, int64_t(entry->size), progress) ? OX_DOC_OK : failure;
}

// Both the measuring and the writing of the scene come through here, so a second run must leave
// the same scene as the first: the save compares the bytes written with the bytes measured.
bool kydDocument::prepareScene()
{
    if (!findEntry(SECTION_3D) || !mNode)
        return false;
    removeAutoRotation(mNode.get());
    mNode->UpdateGS_Flags();
    // read3dDatabase accepts a scene only under this root name.
    mNode->SetName(kAssemblyRoots);
    return true;
}

bool kydDocument::measure3dDatabase(uint64_t& bytes)
{
    bytes = 0;
    if (!prepareScene())
        return false;
    oxQStream stream;
    stream.SetVersion(ox::oxStreamVersion(mStreamMajor, mStreamMinor));
    stream.InsertTopLevel(mNode.get());
    // The version must match the one saveStreamSection sets, because the database is placed by
    // this size. A scene that starts at 200 and measures 1000 bytes puts the database at 1200.
    const bool measured = stream.MeasureSave(bytes);
    // Kept so that the save can refuse the document with a reason before it opens a file.
    mSceneRefusal = measured ? std::string() : stream.GetRefusal();
    return measured;
}

bool kydDocument::save3dDatabase(QFile& file, ox::oxProgressNotifierInterface* progress)
{
    debug("Write3D database");
    // Reset before the first return, so that a scene which cannot be prepared does not report the
    // result of an earlier save.
    mSceneNotEncoded = false;
    mSceneWriteError = 0;
    if (!prepareScene())
        return false;
    // Not null here: prepareScene has already found the entry.
    kydTableEntry* entry = findEntry(SECTION_3D);
    StreamEnd end;
    if (!saveStreamSection(file, *entry, mNode.get(), progress, end)) {
        if (end.failed)
            std::cout << "Unable to save 3D to the file" << std::endl;
        // The file took every byte it was given: the stream refused the
        // scene. A file that took part of a block says no error of its own.
        mSceneWriteError = end.writeError;
        // All three must hold: the stream failed, it reported no write error, and the file has
        // none either. kydDocumentFile then reports an encoding refusal and sets its system error
        // to 0.
        mSceneNotEncoded = end.failed && end.writeError == 0 && file.error() == QFileDevice::NoError;
        if (mSceneNotEncoded)
            mSceneRefusal = end.refusal;
        // Set once more, as the output above may have changed it.
        if (end.writeError != 0)
            errno = end.writeError;
        return false;
    }
    debug("end Write3D database");
    return true;
}

kydDocument::kydDocumentError kydDocument::read3dDatabase(QFile& file, ox::oxProgressNotifierInterface* progress)
{
    oxQStream stream;
    bool found = false;
    // Cleared first, so that an early return reports nothing left from a previous load.
    mSceneRefusal.clear();
    mSceneNotCached = 0;
    mSceneNotCachedError = 0;
    if (const kydDocumentError error =
            loadStreamSection(file, SECTION_3D, false, stream, found, OX_DOC_READ_ERROR, progress);
        error != OX_DOC_OK) {
        mSceneRefusal = stream.GetRefusal();
        return error;
    }
    ox::oxRttiInterface* object = stream.GetObjectCount() == 1 ? stream.GetObjectAt(0) : nullptr;
    auto* node = object ? ox::oxStaticCast<ox::oxNode>(static_cast<ox::oxObject*>(object)) : nullptr;
    // Any object count but one ends up here too, as a null node.
    if (!node || node->GetName() != kAssemblyRoots)
        return OX_DOC_WRONG_CONTENT;
    // Takes a reference of its own before RemoveAllToLevel, so the root no longer depends on the
    // stream.
    ox::oxPointer<ox::oxNode> held(node);
    stream.RemoveAllToLevel();
    // Comes before saveMesh, so the cached copy holds the plain geometry as well.
    replaceCompressedGeometry(held.get());

    if (mLoadNodeFileName.empty())
        return OX_DOC_NODE_NOT_STORED;
    const QString nodeFile = QString::fromUtf8(mLoadNodeFileName.c_str());
    const QString folder = QFileInfo(nodeFile).absolutePath();
    // A failure that sets no errno must not be classified by an older one.
    errno = 0;
    if (!QDir().mkpath(folder) ||
        !ox::oxIoManager::edit().editMeshManager().saveMesh(ox::oxPointer<ox::oxObject>(held.get()),
                                                            mLoadNodeFileName, nullptr, ox::oxVariantMapImpl(),
                                                            false)) {
        // Copied before QFile::remove, which may change it.
        int error = errno;
        // A full disk leaves what it took of the file: nothing may read it.
        QFile::remove(nodeFile);
        // The document holds its whole scene: a cache that cannot take it
        // only costs the copy the model reads back from.
        const kydCacheFolderProblem::Kind kind = kydCacheFolderProblem::Classify(folder, error);
        // Only a folder that cannot be written or a full disk is tolerated; any other cause fails
        // the load.
        if (kind != kydCacheFolderProblem::NOT_WRITABLE && kind != kydCacheFolderProblem::DISK_FULL)
            return OX_DOC_NODE_NOT_STORED;
        mSceneNotCached = kind;
        mSceneNotCachedError = error;
        warn("the scene is kept without the cache, which did not take it");
    }
    // The single place where a load sets mNode, so a failed read leaves it as it was.
    mNode = held;
    // Comes after saveMesh, so what it changes is not in the cached copy.
    oxDMManager::cleanSpatial(mNode.get());
    return OX_DOC_OK;
}

bool kydDocument::saveDMDatabase(QFile& file)
{
    debug("write DM database");
    kydTableEntry* entry = findEntry(SECTION_DATABASE);
    if (!entry)
        return false;
    ox::oxPointer<kydDMStreamedDatabase> database(new kydDMStreamedDatabase);
    // The write uses up the tables: they are not swapped back, so another save needs the document
    // gathered again.
    database->swapContent(mContents->files, mContents->components, mContents->instances);
    // The settings are static and a load sets them to its own start ids and version, so they are
    // set again before each write.
    kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(), oxDMInstanceId(), ProjectVersion(4, 1));
    StreamEnd end;
    const bool saved = saveStreamSection(file, *entry, database.get(), nullptr, end);
    const bool streamFailed = end.failed;
    mDatabaseWriteError = end.writeError;
    // A write error takes precedence: a full disk is not reported as a refusal of the content.
    mDatabaseRefusal = end.writeError == 0 ? end.refusal : std::string();
    {
        // The save sized the section: asked again at its version, the
        // database answers from that sizing.
        oxQStream sizing;
        sizing.SetVersion(ox::oxStreamVersion(mStreamMajor, mStreamMinor));
        mDatabaseBytes = database->GetDiskUsed(sizing);
    }
    // The instances own their details outright (the components share their
    // metadata with the live database), so only they may go on another thread.
    auto consumed = std::make_unique<InstanceTable>();
    {
        // The components and files end with this block, on this thread; only the instance table
        // leaves it.
        ComponentTable components;
        kydCacheItems files;
        database->swapContent(files, components, *consumed);
    }
    // Assigning to a std::thread that is still joinable terminates the program, so the previous
    // release is waited for first.
    if (mRelease.joinable())
        mRelease.join();
    try {
        mRelease = std::thread([table = std::move(consumed)]() mutable { table.reset(); });
    } catch (const std::system_error&) {
        // No thread to spare: the table went with the failed start, here.
    }
    if (!saved) {
        if (streamFailed)
            std::cout << "Unable to save DM DB to the file" << std::endl;
        // Sizing, the release thread and the output above may all have changed errno since the
        // write.
        if (mDatabaseWriteError != 0)
            errno = mDatabaseWriteError;
        return false;
    }
    debug("end DM database");
    return true;
}

std::string kydDocument::databaseSaveRefusal() const
{
    // Has to be asked before saveDMDatabase, which empties these tables. An empty string means no
    // objection.
    return kydDMStreamedDatabase::SaveRefusal(mContents->components, mContents->instances);
}

uint64_t kydDocument::databaseBytes()
{
    // A size of 0 or more was recorded by saveDMDatabase, whose tables are gone by then. A
    // negative one means no size is known yet, so the tables still in the document are measured.
    if (mDatabaseBytes >= 0)
        return uint64_t(mDatabaseBytes);
    ox::oxPointer<kydDMStreamedDatabase> database(new kydDMStreamedDatabase);
    database->swapContent(mContents->files, mContents->components, mContents->instances);
    kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(), oxDMInstanceId(), ProjectVersion(4, 1));
    oxQStream sizing;
    sizing.SetVersion(ox::oxStreamVersion(mStreamMajor, mStreamMinor));
    const int64_t bytes = database->GetDiskUsed(sizing);
    // Swapped back, since measuring must not use up the tables.
    database->swapContent(mContents->files, mContents->components, mContents->instances);
    // A negative answer, such as -1, becomes 0 rather than a huge unsigned number.
    return uint64_t(std::max<int64_t>(bytes, 0));
}

kydDocument::kydDocumentError kydDocument::readDMDatabase(QFile& file)
{
    mDatabaseRefusal.clear();
    // A 2.7 document goes to the legacy reader, a 2.8 one to the stream. The legacy reader fills
    // components and instances but is given no file table.
    if (mVersion < ProjectVersion(2, 8)) {
        const kydTableEntry* entry = nullptr;
        if (const kydDocumentError error = seekSection(file, SECTION_DATABASE, false, entry); error != OX_DOC_OK)
            return error;
        return kydDocumentError(kydLegacyDMDatabase::read(file, mVersion.major, mVersion.minor, mStartComponentId,
                                                          mStartInstanceId, mContents->components,
                                                          mContents->instances, &mDatabaseRefusal));
    }
    if (!findEntry(SECTION_DATABASE))
        return OX_DOC_MISSING_SECTION;
    // Must come before the stream is loaded: it sets the start ids and the version that the
    // database is read with.
    kydDMStreamedDatabase::InitializeStreamer(oxDMComponentId(mStartComponentId), oxDMInstanceId(mStartInstanceId),
                                              mVersion);
    oxQStream stream;
    bool found = false;
    kydDocumentError error = loadStreamSection(file, SECTION_DATABASE, false, stream, found, OX_DOC_BAD_SECTION,
                                               nullptr);
    // The database's own reason wins; the stream's is used only when there is none.
    mDatabaseRefusal = kydDMStreamedDatabase::LastRefusal();
    if (mDatabaseRefusal.empty())
        mDatabaseRefusal = stream.GetRefusal();
    // A load error is kept as it is. Otherwise singleObject sets error, so a null database always
    // comes with a code to return.
    auto* database = error == OX_DOC_OK ? singleObject<kydDMStreamedDatabase>(stream, error) : nullptr;
    if (!database)
        return error;
    // Checked before the swap, so inconsistent tables never reach the document.
    if (!database->isConsistent()) {
        warn("the model database section is inconsistent");
        return OX_DOC_BAD_SECTION;
    }
    database->swapContent(mContents->files, mContents->components, mContents->instances);
    return OX_DOC_OK;
}

bool kydDocument::saveScreenshot(QFile& file)
{
    kydTableEntry* entry = findEntry(SECTION_SCREENSHOT);
    // A missing screenshot fails the step, and with it the whole save.
    if (!entry || !mScreenshot || !mScreenshot->GetData() || mScreenshot->GetDimension() < 2)
        return false;
    const int width = mScreenshot->GetBound(0), height = mScreenshot->GetBound(1);
    // Widened to 64 bits before multiplying: 50000 x 50000 is 2.5 billion, more than an int holds.
    // The check keeps QImage from reading past the pixels, at four bytes each.
    if (width <= 0 || height <= 0 || int64_t(width) * height * 4 > int64_t(mScreenshot->GetQuantity()) * 4)
        return false;
    beginSection(file, *entry);
    // QImage borrows this buffer without copying it, so the screenshot must stay alive until save
    // returns. Rows are width * 4 bytes apart, and the quality of -1 below is Qt's default.
    const QImage image(mScreenshot->GetData(), width, height, width * 4, QImage::Format_ARGB32);
    if (!image.save(&file, "JPEG", -1))
        return false;
    return endSection(file, *entry);
}

bool kydDocument::saveActionsState(QFile& file)
{
    kydTableEntry* entry = findEntry(SECTION_ACTIONS);
    if (!entry)
        return false;
    beginSection(file, *entry);
    QDataStream stream(&file);
    stream.setVersion(kActionsStreamVersion);
    stream << quint32(mActionStates.size());
    for (const auto& [name, state] : mActionStates)
        stream << name << state;
    // The floats go out as raw memory, outside the stream's byte-order handling, and
    // readActionsState takes them back the same way.
    if (stream.writeRawData(reinterpret_cast<const char*>(mFrame), int(kFrameBytes)) != kFrameBytes)
        return false;
    // The status covers every write above, none of which is checked on its own.
    return stream.status() == QDataStream::Ok && endSection(file, *entry);
}

kydDocument::kydDocumentError kydDocument::readActionsState(QFile& file)
{
    mActionStates.clear();
    // Documents before 2.5 load with no action states, which is not an error.
    if (mVersion < ProjectVersion(2, 5))
        return OX_DOC_OK;
    const kydTableEntry* entry = nullptr;
    if (const kydDocumentError error = seekSection(file, SECTION_ACTIONS, false, entry); error != OX_DOC_OK)
        return error;
    // The section alone, so that no string reads on into the next section.
    QByteArray bytes = file.read(qint64(entry->size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(kActionsStreamVersion);
    quint32 count = 0;
    stream >> count;
    // count comes from the file, so the memory reserved is capped by what the section can hold.
    // With 100 bytes that is (100 - 4) / 8 + 1 = 13 pairs, however large count is.
    mActionStates.reserve(int(std::min<qint64>(count, (bytes.size() - 4) / kMinPairBytes + 1)));
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString name, state;
        stream >> name >> state;
        // A pair cut off halfway is not added.
        if (stream.status() != QDataStream::Ok)
            break;
        mActionStates.append({name, state});
        // When the data ends early on a whole pair, the pairs read so far are kept and the status
        // is still Ok. From 2.7 on, the frame read below then fails.
        if (stream.atEnd())
            break;
    }
    // The stream's status number itself becomes the error code: ReadPastEnd comes out as 1,
    // ReadCorruptData as 2.
    if (stream.status() != QDataStream::Ok)
        return kydDocumentError(stream.status());
    // Versions 2.5 and 2.6 have no frame here, and the document's own stays as it was.
    if (mVersion >= ProjectVersion(2, 7)) {
        float frame[9];
        if (stream.readRawData(reinterpret_cast<char*>(frame), int(kFrameBytes)) != kFrameBytes)
            return OX_DOC_READ_ERROR;
        setFrame(frame);
    }
    return kydDocumentError(stream.status());
}

bool kydDocument::saveIllustrateData(QFile& file)
{
    // A version without these sections has nothing to write, which counts as success.
    if (!hasIllustrateSections())
        return true;
    kydTableEntry* entry = findEntry(SECTION_ILLUSTRATE);
    if (!entry)
        return false;
    ox::oxPointer<IllustrateStreamedDatabase> views(new IllustrateStreamedDatabase);
    views->swapContent(mContents->views);
    StreamEnd end;
    const bool saved = saveStreamSection(file, *entry, views.get(), nullptr, end);
    // The views are the application's: the document keeps pointing at them.
    views->swapContent(mContents->views);
    if (end.failed)
        std::cout << "Unable to save illustrateto the file" << std::endl;
    return saved;
}

kydDocument::kydDocumentError kydDocument::readIllustrateData(QFile& file)
{
    oxQStream stream;
    bool found = false;
    // The section is optional exactly when the version does not have it. A missing one then
    // returns OX_DOC_OK below and leaves the views alone.
    kydDocumentError error = loadStreamSection(file, SECTION_ILLUSTRATE, !hasIllustrateSections(), stream, found,
                                               OX_DOC_BAD_SECTION, nullptr);
    if (error != OX_DOC_OK || !found)
        return error;
    if (auto* views = singleObject<IllustrateStreamedDatabase>(stream, error))
        views->swapContent(mContents->views);
    return error;
}

bool kydDocument::saveIllustrateExportSettings(QFile& file)
{
    if (!hasIllustrateSections())
        return true;
    kydTableEntry* entry = findEntry(SECTION_EXPORT_SETTINGS);
    if (!entry)
        return false;
    ox::oxPointer<IllustrateStreamedExportSettings> settings(new IllustrateStreamedExportSettings);
    settings->swapContent(mContents->exportSettings);
    StreamEnd end;
    const bool saved = saveStreamSection(file, *entry, settings.get(), nullptr, end);
    // Swapped back on failure too, so the document keeps its settings whatever the write did.
    settings->swapContent(mContents->exportSettings);
    return saved;
}

kydDocument::kydDocumentError kydDocument::readIllustrateExportSettings(QFile& file)
{
    oxQStream stream;
    bool found = false;
    kydDocumentError error = loadStreamSection(file, SECTION_EXPORT_SETTINGS, !hasIllustrateSections(), stream,
                                               found, OX_DOC_BAD_SECTION, nullptr);
    if (error != OX_DOC_OK || !found)
        return error;
    // The settings are replaced only by a single object of the right type; otherwise error carries
    // the reason and they stay unchanged.
    if (auto* settings = singleObject<IllustrateStreamedExportSettings>(stream, error))
        settings->swapContent(mContents->exportSettings);
    return error;
}

} // namespace kyd
