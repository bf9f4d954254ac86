/*
 * Writes the illustrate views to a binary stream and reads them back. Saving, computing the size
 * and loading walk the same record field by field, so a change to one has to be made in the others
 * at the same place. Loading branches on the stream's version for older layouts, while saving
 * knows one layout. Material and texture states travel as links: Register announces them before
 * they are written, Load queues the ids it reads, and Link resolves them in that same order. Read
 * failures are kept in the stream, which the loaders test at chosen points rather than after each
 * field.
 */
#include "kernel/illustrate/IllustrateStreamedDatabase.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/MeasurementObject.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "system/oxLog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace kyd {

OX_IMPLEMENT_RTTI(IllustrateStreamedDatabase, "kyd.IllustrateStreamedDatabase", ox::oxObject)
OX_IMPLEMENT_FACTORY(IllustrateStreamedDatabase)

namespace {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// Version gates of a view record.
bool hasCutPlanes(const ox::oxBaseStream& stream)
{
    // The major version stands above sixteen bits of minor version: 0x60014 is 6 and 0x14 = 20,
    // hence 6.20, and 0x6000B is 6.11.
    return stream.IsVersionAtLeast(0x6000B); // after 6.10
}
bool hasThumbnailAndMeasurements(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x60014); // 6.20
}
bool keepsMeasurements(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x60015); // 6.21
}
bool hasOldReferenceFrame(const ox::oxBaseStream& stream)
{
    // The upper limit is the one where hasReferenceFrame begins, so a record from 6.23 on holds
    // either the three vectors or the matrix, never both.
    return stream.IsVersionAtLeast(0x60017) && !stream.IsVersionAtLeast(0x6001E); // 6.23 to 6.29
}
bool hasTransformationModeAndTags(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x60019); // 6.25
}
bool hasRootOrientation(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6001A); // 6.26
}
bool hasModeAsInteger(const ox::oxBaseStream& stream)
{
    // Has to be tested before hasTransformationModeAndTags, which is also true for these versions
    // but means a bool mode.
    return stream.IsVersionAtLeast(0x6001D); // 6.29
}
bool hasReferenceFrame(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6001E); // 6.30
}

// Bytes taken in the stream, not sizeof values. They serve both the size computation and the lower
// bounds given to readCount, so they have to match what the stream reads and writes for these
// types.
constexpr int64_t kVector3Size = 12, kQuaternionSize = 16, kMatrix3Size = 36, kTransformationSize = 63,
                  kLinkSize = 8;

void warn(const char* text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "IllustrateStreamedDatabase: " << text;
}

// Reads a count of elements of at least minimumSize bytes each; 0 and a
// failed stream when they cannot all be there.
uint32_t readCount(ox::oxBaseStream& stream, uint64_t minimumSize)
{
    // The check comes before the caller allocates: a count of 1000000 ids of 4 bytes passes only
    // if 4000000 bytes are left. A result of 0 may be an empty list or a failure; only
    // HasReadFailed tells them apart.
    uint32_t count = 0;
    stream.Read(count);
    if (stream.HasReadFailed() || !stream.CheckRemaining(int64_t(count), minimumSize))
        return 0;
    return count;
}

std::vector<oxDMInstanceId> readIdList(ox::oxBaseStream& stream)
{
    // The size has passed the check in readCount, so a damaged count gives an empty list instead
    // of a huge allocation.
    std::vector<oxDMInstanceId> ids(readCount(stream, 4));
    for (oxDMInstanceId& id : ids)
        stream.Read(id.id);
    return ids;
}

// Takes any container of instance ids that has size() and can be iterated, since the lists of a
// view need not share one container type. The layout is the one readIdList expects: a 32-bit
// count, then 4 bytes per id.
template <class Ids>
void writeIdList(ox::oxBaseStream& stream, const Ids& ids)
{
    stream.Write(uint32_t(ids.size()));
    for (const oxDMInstanceId& id : ids)
        stream.Write(id.id);
}

int64_t idListSize(size_t count)
{
    // Three ids take 4 + 12 = 16 bytes; an empty list still takes the 4 bytes of its count.
    return 4 + 4 * int64_t(count);
}

QString readName(ox::oxBaseStream& stream)
{
    std::string text;
    stream.Read(text);
    // The length is passed along so that a null character inside the name does not cut it short.
    return QString::fromUtf8(text.data(), int(text.size()));
}

int64_t nameSize(const QString& text)
{
    // Counts UTF-8 bytes, not characters: "é" is one QChar but two bytes, so its size is 4 + 2 =
    // 6.
    return 4 + int64_t(text.toUtf8().size());
}

// Translation first, then rotation, as writePlacement stores them: 12 + 36 = 48 bytes, the figure
// the plane count is checked against.
ox::oxGenericTransformation<float> readPlacement(ox::oxBaseStream& stream)
{
    Vec3 translation;
    Mat3 rotation;
    stream.Read(translation);
    stream.Read(rotation);
    ox::oxGenericTransformation<float> transform;
    transform.SetRotate(rotation);
    transform.SetTranslate(translation);
    return transform;
}

void writePlacement(ox::oxBaseStream& stream, const ox::oxGenericTransformation<float>& transform)
{
    stream.Write(transform.GetTranslate());
    stream.Write(transform.GetRotate());
}

// The axis closest to v: of +X, -X, +Y, -Y, +Z, -Z the first with the
// largest dot product.
Vec3 closestAxis(const Vec3& v)
{
    // The order of the table decides ties, because a later axis must be strictly better to replace
    // the current one. (1, 1, 0) gives +X, and (0.2, -0.9, 0.1) gives -Y with a dot product of
    // 0.9. A zero vector gives +X.
    static const std::array<Vec3, 6> axes = {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                             Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)};
    Vec3 best = axes[0];
    float bestDot = axes[0].Dot(v);
    for (const Vec3& axis : axes)
        if (axis.Dot(v) > bestDot) {
            best = axis;
            bestDot = axis.Dot(v);
        }
    return best;
}

// Old documents kept the reference frame as three vectors that older
// versions did not always keep orthonormal: a frame that is not a rotation
// is rebuilt from the camera, snapped to the axes.
Mat3 repairedReferenceFrame(const Vec3& v1, const Vec3& v2, const Vec3& v3, const ox::oxCameraFrame& camera)
{
    // The flag makes the vectors the columns of the matrix. A mirrored frame has determinant -1
    // and is therefore rebuilt as well.
    const Mat3 stored(v1, v2, v3, true);
    if (stored.Determinant() == 1.0f)
        return stored;
    // Comparisons with NaN are false, so closestAxis would quietly answer +X for such a vector.
    // The identity is taken instead.
    Vec3 direction, up, right;
    camera.getCamVectors(direction, up, right);
    for (int i = 0; i < 3; ++i)
        if (std::isnan(direction[i]) || std::isnan(up[i]))
            return Mat3::IDENTITY;
    const Vec3 u = closestAxis(up);
    // The same right-handed frame serves whichever side of the up axis the
    // camera looks from: it is built from the up axis and the right vector.
    Vec3 across = u.Cross(right);
    across.Normalize();
    // Across is perpendicular to u, so its closest axis is a different one and r1, u, r3 form a
    // right-handed frame. With up = +Y and right = +X, across is -Z, r1 is -Z and r3 = r1 x u is
    // +X, which gives determinant 1.
    const Vec3 r1 = closestAxis(across);
    const Vec3 r3 = closestAxis(r1.Cross(u));
    const Mat3 rebuilt(r1, u, r3, true);
    // If right is parallel to u, across is zero and r1 becomes +X. For u = +X the next product is
    // zero too, r3 is again +X, the determinant is 0 and the identity is returned.
    return rebuilt.Determinant() == 1.0f ? rebuilt : Mat3::IDENTITY;
}

int64_t thumbnailSize(const QImage& image)
{
    // The 12 bytes are the byte count, width and height, which are written for a null picture too.
    // A 96 x 96 picture takes 12 + 36864 = 36876 bytes.
    return 12 + (image.isNull() ? 0 : int64_t(image.sizeInBytes()));
}

int64_t transformationsSize(const IllustrateData& view)
{
    // One record with two ids gives 4 for the record count, 12 for the ids, 63 for the
    // transformation and 4 for the mode: 83 bytes.
    int64_t size = 4;
    for (const auto& record : view.getTransformations())
        size += idListSize(record.instances.size()) + kTransformationSize + 4;
    return size;
}

int64_t cutPlanesSize(const IllustrateData& view)
{
    // The terms follow the order in save: id, type, name, three flags of one byte, placement,
    // plane count, planes, excluded ids. One unnamed object with one plane and no excluded ids
    // makes 4 + 119 = 123 bytes.
    int64_t size = 4;
    for (const auto& object : view.getCutPlaneObjects())
        size += 4 + 4 + nameSize(object->getName()) + 3 + kVector3Size + kMatrix3Size + 4 +
                int64_t(object->getLocalPlanesTransforms().size()) * (kVector3Size + kMatrix3Size) +
                idListSize(object->getExcludedInstanceIds().size());
    return size;
}

int64_t differencesSize(const IllustrateData& view)
{
    // The key of the map is not counted because it is not written. The single byte is the deleted
    // flag, and the four links count even when a state is null.
    int64_t size = 4;
    for (const auto& [id, difference] : view.getMaterialDifferences())
        size += 4 + nameSize(difference.name) + 1 + idListSize(difference.addedInstances.size()) +
                idListSize(difference.removedInstances.size()) + 4 * kLinkSize;
    return size;
}

int64_t tagsSize(const IllustrateData& view)
{
    int64_t size = 4;
    for (const auto& [name, ids] : view.getTagMap())
        size += nameSize(name) + idListSize(ids.size());
    return size;
}

// The four states of a difference in their stored order.
std::array<ox::oxRttiInterface*, 4> differenceStates(const MaterialDifference& difference)
{
    // Link assigns the states in this same order; changing it here alone would put resolved
    // objects into the wrong members. Null states keep their place. The pointers are borrowed from
    // the difference and last no longer than it does.
    return {difference.viewMaterial.get(), difference.originalMaterial.get(), difference.viewTexture.get(),
            difference.originalTexture.get()};
}

} // namespace

// Reads and writes one view record through the view's protected setters.
class IllustrateViewRecord {
public:
    // Has no version gates of its own: the caller must have made sure that the stream takes the
    // 6.30 layout.
    static void save(ox::oxBaseStream& stream, const IllustrateData& view);
    // Has to equal the number of bytes save writes for the same view. The stream is needed only by
    // the measurements, which compute their own size.
    static int64_t size(const ox::oxBaseStream& stream, const IllustrateData& view);
    // Null when the stream failed in the record.
    static std::unique_ptr<IllustrateData> load(ox::oxBaseStream& stream, ox::oxLink* link);

private:
    // False ends the loading of the view. The loaders below return nothing and leave a failure in
    // the stream, where load finds it at its end.
    static bool loadThumbnail(ox::oxBaseStream& stream, IllustrateData& view);
    static void loadTransformations(ox::oxBaseStream& stream, IllustrateData& view);
    static void loadCutPlanes(ox::oxBaseStream& stream, IllustrateData& view);
    static void loadMeasurements(ox::oxBaseStream& stream, IllustrateData& view);
    // Fills in everything but the four states, which stay unset until the holder's Link resolves
    // them.
    static void loadDifferences(ox::oxBaseStream& stream, ox::oxLink* link, IllustrateData& view);
    static void loadTags(ox::oxBaseStream& stream, IllustrateData& view);
};

void IllustrateViewRecord::save(ox::oxBaseStream& stream, const IllustrateData& view)
{
    stream.Write(uint32_t(view.getId()));
    stream.Write(uint32_t(view.getParentId()));
    stream.Write(view.getName().toUtf8().toStdString());
    // ARGB32 rows are 4-byte aligned: the byte count is width * height * 4.
    const QImage& thumbnail = view.getThumbnail();
    // Three zeros are what loadThumbnail takes for "no picture": 0 bytes equal 0 * 0 * 4.
    if (thumbnail.isNull()) {
        for (int i = 0; i < 3; ++i)
            stream.Write(int32_t(0));
    } else {
        // The picture has to be in a 32-bit format here, since loadThumbnail demands width *
        // height * 4 bytes and reads them as ARGB32. A 96 x 96 picture with 24 bits per pixel has
        // 27648 bytes instead of 36864 and would be refused on reading.
        stream.Write(int32_t(thumbnail.sizeInBytes()));
        stream.Write(int32_t(thumbnail.width()));
        stream.Write(int32_t(thumbnail.height()));
        stream.Write(int(thumbnail.sizeInBytes()), reinterpret_cast<const unsigned char*>(thumbnail.constBits()));
    }
    const CameraData& camera = view.getCameraData();
    stream.Write(camera.getCameraFrame().mPosition);
    stream.Write(camera.getCameraFrame().mOrientation);
    stream.Write(6, camera.getFrustum());
    stream.Write(camera.isPerspective());
    stream.Write(camera.isSet());
    // Root orientation comes before the reference frame, and both come after the camera flags. The
    // three vectors of older layouts stood elsewhere, between the frustum and the flags.
    stream.Write(view.getRootOrientation());
    stream.Write(view.getReferenceFrame());
    writeIdList(stream, view.getInternalHiddenInstances());
    writeIdList(stream, view.getInternalGhostedInstances());

    stream.Write(uint32_t(view.getTransformations().size()));
    for (const auto& record : view.getTransformations()) {
        writeIdList(stream, record.instances);
        stream.Write(record.transformation);
        // The mode goes out as a 32-bit integer, the form read from 6.29 on.
        stream.Write(int32_t(record.mode));
    }

    stream.Write(uint32_t(view.getCutPlaneObjects().size()));
    for (const auto& object : view.getCutPlaneObjects()) {
        stream.Write(uint32_t(object->getId()));
        stream.Write(int32_t(object->getType()));
        stream.Write(object->getName().toUtf8().toStdString());
        stream.Write(object->isGrouped());
        stream.Write(object->isActive());
        stream.Write(object->isRenderable());
        stream.Write(object->getPositionLocal());
        stream.Write(object->getOrientationLocal());
        stream.Write(uint32_t(object->getLocalPlanesTransforms().size()));
        for (const auto& plane : object->getLocalPlanesTransforms())
            writePlacement(stream, plane);
        writeIdList(stream, object->getExcludedInstanceIds());
    }

    // Only the count is written here. Each measurement writes its own body, so its save, load and
    // getDiskUsed have to agree with one another.
    stream.Write(uint32_t(view.getMeasurementObjects().size()));
    for (const auto& measurement : view.getMeasurementObjects())
        measurement->save(stream);

    // The map's id is left out, as loadDifferences numbers the records by their position.
    stream.Write(uint32_t(view.getMaterialDifferences().size()));
    for (const auto& [id, difference] : view.getMaterialDifferences()) {
        stream.Write(int32_t(difference.type));
        stream.Write(difference.name.toUtf8().toStdString());
        stream.Write(difference.deleted);
        writeIdList(stream, difference.addedInstances);
        writeIdList(stream, difference.removedInstances);
        // Null states are written too, so a difference has four links in the stream, the number
        // that loading reads back and Link resolves.
        for (const ox::oxRttiInterface* state : differenceStates(difference))
            stream.Write(state);
    }

    stream.Write(uint32_t(view.getTagMap().size()));
    for (const auto& [name, ids] : view.getTagMap()) {
        stream.Write(name.toUtf8().toStdString());
        writeIdList(stream, ids);
    }
}

int64_t IllustrateViewRecord::size(const ox::oxBaseStream& stream, const IllustrateData& view)
{
    int64_t size = 4 + 4 + nameSize(view.getName()) + thumbnailSize(view.getThumbnail());
    // Position 12, orientation 16, frustum 24, two flags 2 and two matrices 72: 126 bytes that do
    // not depend on the view's content.
    size += kVector3Size + kQuaternionSize + 6 * 4 + 2 + 2 * kMatrix3Size;
    size += idListSize(view.getInternalHiddenInstances().size()) + idListSize(view.getInternalGhostedInstances().size());
    size += transformationsSize(view) + cutPlanesSize(view);
    // The count of the measurements, written even when there are none.
    size += 4;
    for (const auto& measurement : view.getMeasurementObjects())
        size += measurement->getDiskUsed(stream);
    return size + differencesSize(view) + tagsSize(view);
}

bool IllustrateViewRecord::loadThumbnail(ox::oxBaseStream& stream, IllustrateData& view)
{
    int32_t bytes = 0, width = 0, height = 0;
    stream.Read(bytes);
    stream.Read(width);
    stream.Read(height);
    if (stream.HasReadFailed())
        return false;
    // Exactly the 32-bit pixels: a byte count that cannot hold them would
    // have the picture read past its data.
    const bool sound = width >= 0 && height >= 0 && width <= IllustrateStreamedDatabase::MaxThumbnailSide &&
                       height <= IllustrateStreamedDatabase::MaxThumbnailSide &&
                       int64_t(bytes) == int64_t(width) * int64_t(height) * 4;
    // The side limits are tested before the product, which then is at most 4096 * 4096 * 4 =
    // 67108864 and fits the 32-bit byte count. A 96 x 96 picture passes only with 36864 bytes.
    if (!sound) {
        warn("a view's thumbnail does not hold its pixels");
        stream.setStreamError();
        return false;
    }
    // Tested before the picture is allocated, so a header that promises more pixels than the
    // stream holds costs no memory.
    if (!stream.CheckRemaining(bytes, 1))
        return false;
    // Reached also when just one side is 0, as with 0 x 50; the view then gets a null picture.
    if (bytes == 0) {
        view.setThumbnail(QImage());
        return true;
    }
    QImage picture(width, height, QImage::Format_ARGB32);
    // QImage gives a null picture when its memory cannot be had. The size test makes sure that the
    // raw read below fills the buffer exactly and does not run past it.
    if (picture.isNull() || picture.sizeInBytes() != bytes) {
        warn("a view's thumbnail cannot be made");
        stream.setStreamError();
        return false;
    }
    stream.Read(bytes, reinterpret_cast<unsigned char*>(picture.bits()));
    view.setThumbnail(picture);
    return !stream.HasReadFailed();
}

void IllustrateViewRecord::loadTransformations(ox::oxBaseStream& stream, IllustrateData& view)
{
    std::list<IllustrateData::Transformation> records;
    // The minimum leaves the mode out because layouts before 6.25 have none; counting it would
    // refuse valid old records at the end of a stream. The count is read once, and the first
    // failure ends the loop.
    for (uint32_t i = readCount(stream, 4 + kTransformationSize); i > 0 && !stream.HasReadFailed(); --i) {
        IllustrateData::Transformation record;
        record.instances = readIdList(stream);
        stream.Read(record.transformation);
        if (hasModeAsInteger(stream)) {
            int32_t mode = 0;
            stream.Read(mode);
            record.mode = mode;
        } else if (hasTransformationModeAndTags(stream)) {
            bool rotation = false;
            stream.Read(rotation);
            // The bool of 6.25 to 6.28 becomes mode 1 or 0. Before 6.25 nothing is read and the
            // record keeps its initial mode.
            record.mode = rotation ? 1 : 0;
        }
        records.push_back(std::move(record));
    }
    view.setTransformations(records);
}

void IllustrateViewRecord::loadCutPlanes(ox::oxBaseStream& stream, IllustrateData& view)
{
    // id, type, name, three flags, translation, rotation, plane count, excluded ids
    const uint64_t recordSize = 4 + 4 + 4 + 3 + kVector3Size + kMatrix3Size + 4 + 4;
    IllustrateData::CutPlanes objects;
    for (uint32_t i = readCount(stream, recordSize); i > 0 && !stream.HasReadFailed(); --i) {
        uint32_t id = 0;
        int32_t type = 0;
        bool grouped = false, active = true, renderable = true;
        stream.Read(id);
        stream.Read(type);
        const QString name = readName(stream);
        stream.Read(grouped);
        stream.Read(active);
        stream.Read(renderable);
        const ox::oxGenericTransformation<float> placement = readPlacement(stream);
        // At least 48 bytes must be left for each plane before the vector is made.
        std::vector<ox::oxGenericTransformation<float>> planes(readCount(stream, kVector3Size + kMatrix3Size));
        for (auto& plane : planes)
            plane = readPlacement(stream);
        const std::vector<oxDMInstanceId> excluded = readIdList(stream);
        // Tested before the object is created, so none is built from half-read fields. The objects
        // read so far go with the local list, and load drops the view.
        if (stream.HasReadFailed())
            return;
        ox::oxPointer<CutPlaneObject> object(new CutPlaneObject(nullptr, CutPlaneId(id), CutPlaneType(type)));
        object->setName(name);
        object->setIsGrouped(grouped);
        object->setActive(active);
        object->setIsRenderable(renderable);
        object->setStoredTransforms(placement, planes);
        object->setExcludedInstanceIds(excluded, true);
        objects.push_back(object);
    }
    view.setCutPlaneObjects(objects);
}

void IllustrateViewRecord::loadMeasurements(ox::oxBaseStream& stream, IllustrateData& view)
{
    IllustrateData::Measurements measurements;
    // id, B flag, the kind of feature A
    for (uint32_t i = readCount(stream, 4 + 1 + 4); i > 0 && !stream.HasReadFailed(); --i) {
        ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 0));
        // Load can refuse a record although the stream itself read well. The error is set
        // explicitly so that the final test in load sees this case too.
        if (!measurement->load(stream) || stream.HasReadFailed()) {
            warn("a view's measurement cannot be read");
            stream.setStreamError();
            return;
        }
        measurements.push_back(measurement);
    }
    view.setMeasurementObjects(measurements);
}

void IllustrateViewRecord::loadDifferences(ox::oxBaseStream& stream, ox::oxLink* link, IllustrateData& view)
{
    // Type 4, name length 4, deleted flag 1, two id counts 8 and four links 32: 49 bytes for a
    // difference with an empty name and empty lists.
    const uint64_t recordSize = 4 + 4 + 1 + 4 + 4 + 4 * kLinkSize;
    const uint32_t count = readCount(stream, recordSize);
    for (uint32_t i = 0; i < count && !stream.HasReadFailed(); ++i) {
        // Keyed by position: the material manager gives them the ids of
        // this run when the view is applied.
        MaterialDifference& difference = view.editMaterialDifferences()[MaterialId(i)];
        int32_t type = -1;
        stream.Read(type);
        difference.type = type;
        difference.name = readName(stream);
        stream.Read(difference.deleted);
        difference.addedInstances = readIdList(stream);
        difference.removedInstances = readIdList(stream);
        for (int state = 0; state < 4; ++state) {
            // The value read is only a key for the link and must not be followed as a pointer.
            // Null ids are queued as well, which keeps four references per difference for Link to
            // take off in turn.
            ox::oxRttiInterface* id = nullptr;
            stream.Read(id);
            if (link)
                stream.addObjectReference(link, id);
        }
    }
}

void IllustrateViewRecord::loadTags(ox::oxBaseStream& stream, IllustrateData& view)
{
    view.editTagMap().clear();
    for (uint32_t i = readCount(stream, 4 + 4); i > 0 && !stream.HasReadFailed(); --i) {
        const QString name = readName(stream);
        // The ids are read before the name is looked up, so a repeated name still moves the stream
        // on to the next record. Tag "A" with ids 1, 2 followed by "A" with id 3 keeps 1, 2.
        const std::vector<oxDMInstanceId> ids = readIdList(stream);
        // The first record of a name wins.
        view.editTagMap().try_emplace(name, ids.begin(), ids.end());
    }
}

std::unique_ptr<IllustrateData> IllustrateViewRecord::load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    // Plain fields are read without a test of their own. The defaults stand in until the single
    // check at the end discards the view if a read failed.
    uint32_t id = 0, parentId = 0;
    stream.Read(id);
    stream.Read(parentId);
    auto view = std::make_unique<IllustrateData>(nullptr, id, parentId);
    view->setName(readName(stream));
    if (hasThumbnailAndMeasurements(stream) && !loadThumbnail(stream, *view))
        return nullptr;

    CameraData camera;
    ox::oxCameraFrame frame;
    stream.Read(frame.mPosition);
    stream.Read(frame.mOrientation);
    stream.Read(6, camera.editFrustum());
    camera.setCameraFrame(frame);
    // These vectors stand before the camera flags in the old layout, so they must be read here.
    // The repair needs the camera frame, which has already been read at this point.
    if (hasOldReferenceFrame(stream)) {
        Vec3 v1, v2, v3;
        stream.Read(v1);
        stream.Read(v2);
        stream.Read(v3);
        view->setReferenceFrame(repairedReferenceFrame(v1, v2, v3, frame));
    }
    bool perspective = true, isSet = false;
    stream.Read(perspective);
    stream.Read(isSet);
    camera.setIsPerspective(perspective);
    camera._setIsSet(isSet);
    // Stored only now, once frame, frustum and both flags have been gathered.
    view->editCameraData() = camera;
    if (hasRootOrientation(stream)) {
        Mat3 orientation;
        stream.Read(orientation);
        view->setRootOrientation(orientation);
    }
    if (hasReferenceFrame(stream)) {
        Mat3 reference;
        stream.Read(reference);
        view->setReferenceFrame(reference);
    }
    // Hidden before ghosted, as in save: both are plain id lists, so swapping the calls would
    // exchange them without any read error.
    view->setInternalHiddenInstances(readIdList(stream));
    view->setInternalGhostedInstances(readIdList(stream));
    loadTransformations(stream, *view);
    if (hasCutPlanes(stream))
        loadCutPlanes(stream, *view);
    if (hasThumbnailAndMeasurements(stream)) {
        loadMeasurements(stream, *view);
        loadDifferences(stream, link, *view);
    }
    if (hasTransformationModeAndTags(stream))
        loadTags(stream, *view);
    // Catches failures of the loaders that return nothing. The view and what was read into it are
    // freed with the unique_ptr.
    if (stream.HasReadFailed())
        return nullptr;
    return view;
}

IllustrateStreamedDatabase::IllustrateStreamedDatabase() = default;

IllustrateStreamedDatabase::~IllustrateStreamedDatabase()
{
    releaseOwnViews();
}

void IllustrateStreamedDatabase::releaseOwnViews()
{
    // Views lent by a caller are only forgotten, not deleted. Clearing the list and the flag
    // afterwards means that a second call deletes nothing twice.
    if (mOwnsViews)
        for (IllustrateData* view : mViews)
            delete view;
    mViews.clear();
    mOwnsViews = false;
}

void IllustrateStreamedDatabase::swapContent(std::vector<IllustrateData*>& views)
{
    // With its own list the swap would change nothing, yet the flag would be cleared and loaded
    // views would be left without an owner.
    if (&views == &mViews)
        return;
    mViews.swap(views);
    // The loaded views now belong to the caller; the ones it handed in stay its own.
    mOwnsViews = false;
}

void IllustrateStreamedDatabase::Save(ox::oxBaseStream& stream) const
{
    // An older reader would take the current fields for the ones its layout
    // had there (old frames, bool modes): writing them would corrupt it.
    if (!hasReferenceFrame(stream)) {
        ox::oxLogObject(ox::oxLogType::CRITICAL, "", ox::oxLog::msInstance, nullptr)
            << "IllustrateStreamedDatabase: views are only written at version 6.30 or later";
        stream.setStreamError();
        return;
    }
    // The base part comes first, as Load reads it first.
    ox::oxObject::Save(stream);
    stream.Write(uint32_t(mViews.size()));
    for (const IllustrateData* view : mViews)
        IllustrateViewRecord::save(stream, *view);
}

int64_t IllustrateStreamedDatabase::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    // The 4 bytes are the view count. The views are sized for the layout Save writes, whatever the
    // version of the stream.
    int64_t size = ox::oxObject::GetDiskUsed(stream) + 4;
    for (const IllustrateData* view : mViews)
        size += IllustrateViewRecord::size(stream, *view);
    return size;
}

void IllustrateStreamedDatabase::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxObject::Load(stream, link);
    // Views from an earlier load are deleted and lent ones let go before new ones arrive. The flag
    // is set ahead of the loop so that a failure midway, or the destructor, frees the views loaded
    // up to then.
    releaseOwnViews();
    mOwnsViews = true;
    // The smallest view record of any version.
    const uint32_t count = readCount(stream, 4 + 4 + 4 + kVector3Size + kQuaternionSize + 6 * 4 + 2 + 3 * 4);
    // A count that could not be read is 0, so the loop is skipped and the failure remains in the
    // stream. The smallest record is 78 bytes: its last 12 are the counts of hidden, ghosted and
    // transformation lists.
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<IllustrateData> view = IllustrateViewRecord::load(stream, link);
        // One unreadable view also discards those before it, since the holder is left empty rather
        // than partly filled.
        if (!view) {
            warn("a view cannot be read");
            stream.setStreamError();
            releaseOwnViews();
            return;
        }
        // Ownership passes from the unique_ptr to the list, which releaseOwnViews frees while
        // mOwnsViews is set.
        mViews.push_back(view.release());
    }
    // Measurements of 6.20 were written before their layout settled.
    if (hasThumbnailAndMeasurements(stream) && !keepsMeasurements(stream))
        for (IllustrateData* view : mViews)
            view->editMeasurementObjects().clear();
}

void IllustrateStreamedDatabase::Link(ox::oxBaseStream& stream, ox::oxLink* link)
{
    // Older records have no differences and queued no references, so there is nothing to resolve
    // for them.
    ox::oxObject::Link(stream, link);
    if (!hasThumbnailAndMeasurements(stream))
        return;
    for (IllustrateData* view : mViews)
        for (auto& [id, difference] : view->editMaterialDifferences()) {
            // References have to be taken in the order loadDifferences queued them: view by view,
            // difference by difference, two materials and then two textures. The iteration over
            // the map must therefore follow the position keys, and no view may be added, removed
            // or reordered between Load and Link.
            difference.viewMaterial = stream.ResolveLink<ox::oxMaterialState>(link);
            difference.originalMaterial = stream.ResolveLink<ox::oxMaterialState>(link);
            difference.viewTexture = stream.ResolveLink<ox::oxTextureState>(link);
            difference.originalTexture = stream.ResolveLink<ox::oxTextureState>(link);
        }
}

bool IllustrateStreamedDatabase::Register(ox::oxBaseStream& stream) const
{
    // When the base returns false, the result is passed on and no state is registered.
    if (!ox::oxObject::Register(stream))
        return false;
    for (const IllustrateData* view : mViews)
        for (const auto& [id, difference] : view->getMaterialDifferences())
            for (ox::oxRttiInterface* state : differenceStates(difference))
                if (state)
                    state->Register(stream);
    return true;
}

bool IllustrateStreamedDatabase::Equals(const ox::oxRttiInterface* other) const
{
    // The type is tested before the base compares. The views are not compared, so holders with
    // different views can be equal.
    return other && other->IsDerived(TYPE) && ox::oxObject::Equals(other);
}

bool IllustrateStreamedDatabase::Clone(ox::oxRttiInterface*& target) const
{
    // Without a target a new holder is made, and the caller receives it. A given target must be of
    // this type or derived from it; its own views are left as they are.
    if (!target)
        target = new IllustrateStreamedDatabase;
    else if (!target->IsDerived(TYPE))
        return false;
    return ox::oxObject::Clone(target);
}

} // namespace kyd
