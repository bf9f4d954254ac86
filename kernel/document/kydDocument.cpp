/*
 * Holds a project document's state between gathering and writing, or between reading and
 * importing, and handles the fixed front of the file: a 32-byte text header followed by a
 * little-endian section index. Setters and gatherers fill the members; a save then writes the
 * header, the index, the sections and, through endSave, the index again with its final extents. A
 * read must call readHeader and then readIndex on the same file, since each starts where the
 * previous one stopped. Section readers afterwards find their place through seekSection, which
 * relies on readIndex having checked the extents.
 */
#include "kernel/document/kydDocument.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxStreamVersion.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace kyd {

const char* const kydDocument::kDocumentType = "OX 3dTRELK";
const char* const kydDocument::kAssemblyRoots = "__#ASSEMBLY_ROOTS#__";

namespace {

// Three axes of three floats, one after the other: (1,0,0), (0,0,1) and (0,-1,0). The third is the
// cross product of the first two, so the frame is right-handed.
const float kDefaultFrame[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};

// Text that is not a decimal number, or that overflows an int, counts as 0.
int32_t decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// Parts after the second are ignored and a missing minor is 0: "3" gives 3.0 and "4.1.7" gives
// 4.1.
ProjectVersion::ProjectVersion(const QString& text)
{
    const QStringList parts = text.split('.');
    major = decimal(parts.value(0));
    minor = parts.size() > 1 ? decimal(parts.value(1)) : 0;
}

// The newest stream version is packed with the major above bit 16 and the minor in the low 16
// bits. It stays the version to write until setOxCoreVersion accepts another one.
kydDocument::kydDocument()
    : mStreamMajor(static_cast<signed char>(ox::oxStreamVersionNewest >> 16)),
      mStreamMinor(static_cast<signed char>(ox::oxStreamVersionNewest & 0xFFFF)), mContents(std::make_unique<Contents>())
{
    std::copy(kDefaultFrame, kDefaultFrame + 9, mFrame);
}

kydDocument::~kydDocument()
{
    // Destroying a std::thread that is still joinable terminates the process, so the release of
    // the consumed tables is waited for here.
    if (mRelease.joinable())
        mRelease.join();
}

// The stream version set by setOxCoreVersion survives this too, so a reused document keeps writing
// the same one.
void kydDocument::clearDocument()
{
    mIndex.clear();
    mDocumentType.clear();
    mVersion = ProjectVersion();
    mContents->files.clear();
    mContents->components.clear();
    mContents->instances.clear();
    mContents->views.clear();
    mStartComponentId = 0;
    mStartInstanceId = 0;
    mNode = nullptr;
    mScreenshot = nullptr;
    mLoadNodeFileName.clear();
    mSceneNotEncoded = false;
    mSceneWriteError = 0;
    mSceneNotCached = 0;
    mSceneNotCachedError = 0;
    mDatabaseWriteError = 0;
    // -1 means not sized yet; 0 could be mistaken for a real size.
    mDatabaseBytes = -1;
    mSceneRefusal.clear();
    mDatabaseRefusal.clear();
    mActionStates.clear();
    std::copy(kDefaultFrame, kDefaultFrame + 9, mFrame);
}

void kydDocument::setOxCoreVersion(char major, char minor)
{
    const ox::oxStreamVersion wanted(major, minor);
    if (wanted.GetPacked() > ox::oxStreamVersionNewest)
        return;
    mStreamMajor = static_cast<signed char>(major);
    mStreamMinor = static_cast<signed char>(minor);
}

// The node and the load file name exclude each other: setting either one here or in
// setLoadNodeInfo drops the other.
void kydDocument::setSaveNodeInfo(const ox::oxPointer<ox::oxNode>& node)
{
    mNode = node;
    mLoadNodeFileName.clear();
}

void kydDocument::setScreenshotInfo(const ox::oxPointer<ox::oxImage>& image)
{
    mScreenshot = image;
}

void kydDocument::setLoadNodeInfo(const std::string& utf8FileName)
{
    mNode = nullptr;
    mLoadNodeFileName = utf8FileName;
}

void kydDocument::setDatabaseInfo(const oxDMManager* manager)
{
    mStartComponentId = manager ? manager->getDatabase().getCurrentComponentId().id : 0;
    mStartInstanceId = manager ? manager->getDatabase().getCurrentInstanceId().id : 0;
}

void kydDocument::setFrame(const float frame[9])
{
    std::copy(frame, frame + 9, mFrame);
}

// Either half is skipped when the application lacks its manager, and the previous action states or
// frame then stay. The frame is stored axis by axis, so component 2 of axis 1 lands in mFrame[5].
void kydDocument::getActionsSates(oxDMIApplication* application)
{
    if (kydActionManager* actions = application->getActionManager())
        mActionStates = actions->getActionsState();
    if (const oxDMManager* manager = application->getDMManager()) {
        Wm4::Vector3<float> axes[3];
        manager->getCurrentTargetFrame(axes[0], axes[1], axes[2]);
        for (int axis = 0; axis < 3; ++axis)
            for (int i = 0; i < 3; ++i)
                mFrame[axis * 3 + i] = axes[axis][i];
    }
}

void kydDocument::getDatabaseInfo(const oxDMManager* manager)
{
    manager->getDatabase().getDatabaseComponents(mContents->components, mContents->instances);
}

void kydDocument::getCacheInfo(oxDMManager* manager)
{
    manager->getCacheComponents(mContents->files);
}

void kydDocument::getIllustrateDatas(oxDMIApplication* application)
{
    mContents->views = application->getIllustrateDatas();
}

void kydDocument::getIllustrateExportSettings(oxDMIApplication* application)
{
    mContents->exportSettings = application->getIllustrateExportSettings();
}

// The pointer leads into mIndex, so adding or removing entries can invalidate it.
kydTableEntry* kydDocument::findEntry(uint32_t type)
{
    auto found = std::find_if(mIndex.begin(), mIndex.end(), [type](const kydTableEntry& e) { return e.type == type; });
    return found == mIndex.end() ? nullptr : &*found;
}

bool kydDocument::beginSection(QFile& file, kydTableEntry& entry)
{
    entry.offset = uint64_t(file.pos());
    return true;
}

// Needs the offset set by beginSection and the file still positioned just past the section's last
// byte: a section begun at 1000 and ended at 1500 gets size 500. An end before the offset is
// refused because the unsigned subtraction would wrap to a huge size.
bool kydDocument::endSection(QFile& file, kydTableEntry& entry)
{
    const qint64 end = file.pos();
    if (file.error() != QFileDevice::NoError || end < qint64(entry.offset))
        return false;
    entry.size = uint64_t(end) - entry.offset;
    return true;
}

// An absent optional section returns OX_DOC_OK with entry null and the file not moved, so callers
// must test entry before reading.
kydDocument::kydDocumentError kydDocument::seekSection(QFile& file, uint32_t type, bool optional,
                                                       const kydTableEntry*& entry)
{
    entry = findEntry(type);
    if (!entry)
        return optional ? OX_DOC_OK : OX_DOC_MISSING_SECTION;
    // readIndex checked the extent against the file.
    return file.seek(qint64(entry->offset)) ? OX_DOC_OK : OX_DOC_READ_ERROR;
}

bool kydDocument::saveHeader(QFile& file)
{
    const QByteArray text =
        QByteArray::fromStdString(mDocumentType) + " V" + mVersion.toString().toLatin1();
    // Zero-filled, so that a short text is padded and the index always starts at byte 32.
    char header[kHeaderSize] = {};
    // At most 31 characters, so that a zero byte always ends the text.
    std::memcpy(header, text.constData(), std::min<size_t>(size_t(text.size()), kHeaderSize - 1));
    return file.write(header, kHeaderSize) == kHeaderSize;
}

kydDocument::kydDocumentError kydDocument::readHeader(QFile& file)
{
    char header[kHeaderSize] = {};
    if (file.read(header, kHeaderSize) != kHeaderSize)
        return OX_DOC_READ_ERROR;
    // strnlen stops at the padding, or at 32 when the header holds no zero byte, so the read never
    // runs past the array.
    const QByteArray text(header, int(strnlen(header, kHeaderSize)));
    // Any other file read as a project has a header of random bytes, which
    // would otherwise parse as some version.
    static const QRegularExpression kShape(QStringLiteral("^[\\x20-\\x7e]+ V[0-9]+(\\.[0-9]+)*$"));
    if (!kShape.match(QString::fromLatin1(text)).hasMatch()) {
        mDocumentType.clear();
        mVersion = ProjectVersion();
        return OX_DOC_NOT_A_DOCUMENT;
    }
    // The last blank is the one before the version, as the type may contain blanks itself. In "OX
    // 3dTRELK V3.2" it is at 10: the type is the first 10 characters, and the version text starts
    // at 12, past the blank and the V.
    const int blank = text.lastIndexOf(' ');
    if (blank < 0) {
        mDocumentType = text.toStdString();
        mVersion = ProjectVersion();
    } else {
        mDocumentType = text.left(blank).toStdString();
        mVersion = ProjectVersion(QString::fromLatin1(text.mid(blank + 2)));
    }
    // Both ends are accepted, 2.6 and 4.1. Type and version stay set on a refusal, so the caller
    // can still ask for them.
    if (mVersion < ProjectVersion(2, 6) || mVersion > ProjectVersion(4, 1))
        return OX_DOC_UNSUPPORTED_VERSION;
    return OX_DOC_OK;
}

// Writes at the current position: a 4-byte count, then 20 bytes per entry with the type at 0, the
// offset at 4 and the size at 12. Three entries take 64 bytes.
bool kydDocument::saveIndex(QFile& file)
{
    QByteArray bytes(int(4 + kEntrySize * mIndex.size()), '\0');
    char* out = bytes.data();
    qToLittleEndian<quint32>(quint32(mIndex.size()), out);
    out += 4;
    for (const kydTableEntry& entry : mIndex) {
        qToLittleEndian<quint32>(entry.type, out);
        qToLittleEndian<quint64>(entry.offset, out + 4);
        qToLittleEndian<quint64>(entry.size, out + 12);
        out += kEntrySize;
    }
    return file.write(bytes) == bytes.size();
}

// The index is rewritten in place, so it must have as many entries as when its space was first
// written; more would run over the bytes that follow it. The flush brings errors of buffered
// writes into the result.
bool kydDocument::endSave(QFile& file)
{
    return file.seek(kHeaderSize) && saveIndex(file) && file.flush();
}

kydDocument::kydDocumentError kydDocument::readIndex(QFile& file)
{
    char countBytes[4];
    if (file.read(countBytes, 4) != 4)
        return OX_DOC_READ_ERROR;
    const uint32_t count = qFromLittleEndian<quint32>(countBytes);
    // Checked before the read, so a damaged count cannot ask for more than 240 * 20 = 4800 bytes.
    if (count > kMaxEntries)
        return OX_DOC_BAD_INDEX;
    const QByteArray bytes = file.read(qint64(count) * kEntrySize);
    if (bytes.size() != int(count * kEntrySize))
        return OX_DOC_READ_ERROR;
    mIndex.assign(count, kydTableEntry());
    const uint64_t fileSize = uint64_t(file.size());
    for (uint32_t i = 0; i < count; ++i) {
        const char* in = bytes.constData() + size_t(i) * kEntrySize;
        kydTableEntry& entry = mIndex[i];
        entry.type = qFromLittleEndian<quint32>(in);
        entry.offset = qFromLittleEndian<quint64>(in + 4);
        entry.size = qFromLittleEndian<quint64>(in + 12);
    }
    // mIndex is already filled when an entry fails here, so its extents may be relied on only
    // after OX_DOC_OK.
    for (const kydTableEntry& entry : mIndex) {
        // Offset 0 belongs to the header, and an empty section is refused as well. The test after
        // this one compares the size with what is left behind the offset, because offset + size
        // could overflow: in a file of 1000 bytes, offset 900 with size 200 fails, as only 100 are
        // left.
        if (entry.offset == 0 || entry.size == 0)
            return OX_DOC_BAD_INDEX;
        // A section must lie inside the file: readers seek to it and size
        // their reads by it.
        if (entry.offset > fileSize || entry.size > fileSize - entry.offset)
            return OX_DOC_BAD_INDEX;
    }
    return OX_DOC_OK;
}

} // namespace kyd
