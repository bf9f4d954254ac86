#include "kernel/illustrate/IllustrateStreamedDatabase.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/MeasurementObject.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "system/oxLog.h"

#include <algorithm>
#include <memory>

namespace kyd {

OX_IMPLEMENT_RTTI(IllustrateStreamedDatabase, "kyd.IllustrateStreamedDatabase", ox::oxObject)
OX_IMPLEMENT_FACTORY(IllustrateStreamedDatabase)

namespace {

// Version gates of a view record.
bool hasCutPlanes(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6000B); // after 6.10
}
bool hasThumbnailAndMeasurements(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x60014); // 6.20
}
bool hasOldReferenceFrame(const ox::oxBaseStream& stream)
{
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
    return stream.IsVersionAtLeast(0x6001D); // 6.29
}
bool hasReferenceFrame(const ox::oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x6001E); // 6.30
}

constexpr int64_t kVector3Size = 12, kQuaternionSize = 16, kMatrix3Size = 36, kTransformationSize = 63,
                  kLinkSize = 8;

int64_t fixedViewSize(const ox::oxBaseStream& stream)
{
    int64_t size = 4 + 4 + 4; // ids, empty name
    if (hasThumbnailAndMeasurements(stream))
        size += 12;
    size += kVector3Size + kQuaternionSize + 6 * 4;
    if (hasOldReferenceFrame(stream))
        size += 3 * kVector3Size;
    size += 2;
    if (hasRootOrientation(stream))
        size += kMatrix3Size;
    if (hasReferenceFrame(stream))
        size += kMatrix3Size;
    size += 4 + 4 + 4; // hidden, ghosted, transformations
    if (hasCutPlanes(stream))
        size += 4;
    if (hasThumbnailAndMeasurements(stream))
        size += 4 + 4;
    if (hasTransformationModeAndTags(stream))
        size += 4;
    return size;
}

int64_t stringSize(const QString& text)
{
    return 4 + int64_t(text.toUtf8().size());
}

int64_t cutPlaneSize(const CutPlaneObject& object)
{
    return 4 + 4 + stringSize(object.getName()) + 3 + kVector3Size + kMatrix3Size + 4 +
           int64_t(object.getLocalPlanesTransforms().size()) * (kVector3Size + kMatrix3Size) + 4 +
           4 * int64_t(object.getExcludedInstanceIds().size());
}

// Bytes of one view as this holder writes it: the parts a view does not keep
// go out empty, identity frames included.
int64_t viewSize(const ox::oxBaseStream& stream, const IllustrateData& view)
{
    int64_t size = 0;
    if (hasCutPlanes(stream))
        for (const auto& object : view.getCutPlaneObjects())
            size += cutPlaneSize(*object);
    if (hasThumbnailAndMeasurements(stream))
        for (const auto& measurement : view.getMeasurements())
            size += measurement->getDiskUsed(stream);
    return size + fixedViewSize(stream);
}

void warn(const char* text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "IllustrateStreamedDatabase: " << text;
}

// Reads a count of elements of at least minimumSize bytes each; 0 and a
// failed stream when they cannot all be there.
uint32_t readCount(ox::oxBaseStream& stream, uint64_t minimumSize)
{
    uint32_t count = 0;
    stream.Read(count);
    if (stream.HasReadFailed() || !stream.CheckRemaining(int64_t(count), minimumSize))
        return 0;
    return count;
}

void skipIdList(ox::oxBaseStream& stream)
{
    stream.Skip(uint64_t(readCount(stream, 4)) * 4);
}

void skipString(ox::oxBaseStream& stream)
{
    std::string ignored;
    stream.Read(ignored);
}

// 32-bit pixels, rows of width * 4 bytes: a byte count that cannot hold them
// would have the image read past its data.
bool skipThumbnail(ox::oxBaseStream& stream)
{
    int32_t bytes = 0, width = 0, height = 0;
    stream.Read(bytes);
    stream.Read(width);
    stream.Read(height);
    if (stream.HasReadFailed())
        return false;
    if (bytes < 0 || width < 0 || height < 0 || int64_t(width) * int64_t(height) * 4 > int64_t(bytes)) {
        warn("a view's thumbnail does not hold its pixels");
        stream.setStreamError();
        return false;
    }
    if (!stream.CheckRemaining(bytes, 1))
        return false;
    stream.Skip(uint64_t(bytes));
    return true;
}

void skipTransformations(ox::oxBaseStream& stream)
{
    const uint64_t recordSize = 4 + kTransformationSize;
    for (uint32_t i = readCount(stream, recordSize); i > 0 && !stream.HasReadFailed(); --i) {
        skipIdList(stream);
        stream.Skip(uint64_t(kTransformationSize));
        if (hasModeAsInteger(stream))
            stream.Skip(4);
        else if (hasTransformationModeAndTags(stream))
            stream.Skip(1);
    }
}

ox::oxGenericTransformation<float> readTransform(ox::oxBaseStream& stream)
{
    Wm4::Vector3<float> translation;
    Wm4::Matrix3<float> rotation;
    stream.Read(translation);
    stream.Read(rotation);
    ox::oxGenericTransformation<float> transform;
    transform.SetRotate(rotation);
    transform.SetTranslate(translation);
    return transform;
}

void writeTransform(ox::oxBaseStream& stream, const ox::oxGenericTransformation<float>& transform)
{
    stream.Write(transform.GetTranslate());
    stream.Write(transform.GetRotate());
}

void readCutPlanes(ox::oxBaseStream& stream, IllustrateData& view)
{
    // id, type, name, three flags, translation, rotation, plane count, excluded ids
    const uint64_t recordSize = 4 + 4 + 4 + 3 + kVector3Size + kMatrix3Size + 4 + 4;
    for (uint32_t i = readCount(stream, recordSize); i > 0 && !stream.HasReadFailed(); --i) {
        uint32_t id = 0;
        int32_t type = 0;
        std::string name;
        bool grouped = false, active = true, renderable = true;
        stream.Read(id);
        stream.Read(type);
        stream.Read(name);
        stream.Read(grouped);
        stream.Read(active);
        stream.Read(renderable);
        const ox::oxGenericTransformation<float> placement = readTransform(stream);
        std::vector<ox::oxGenericTransformation<float>> planes(readCount(stream, kVector3Size + kMatrix3Size));
        for (auto& plane : planes)
            plane = readTransform(stream);
        std::vector<oxDMInstanceId> excluded(readCount(stream, 4));
        for (oxDMInstanceId& instance : excluded)
            stream.Read(instance.id);
        if (stream.HasReadFailed())
            return;
        ox::oxPointer<CutPlaneObject> object(new CutPlaneObject(nullptr, CutPlaneId(id), CutPlaneType(type)));
        object->setName(QString::fromStdString(name));
        object->setIsGrouped(grouped);
        object->setActive(active);
        object->setIsRenderable(renderable);
        object->setStoredTransforms(placement, planes);
        object->setExcludedInstanceIds(excluded, true);
        view.editCutPlaneObjects().push_back(object);
    }
}

void writeCutPlanes(ox::oxBaseStream& stream, const IllustrateData& view)
{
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
            writeTransform(stream, plane);
        stream.Write(uint32_t(object->getExcludedInstanceIds().size()));
        for (const oxDMInstanceId instance : object->getExcludedInstanceIds())
            stream.Write(instance.id);
    }
}

// Each measurement carries its own instance ids from 6.29 on.
void readMeasurements(ox::oxBaseStream& stream, IllustrateData& view)
{
    // id, B flag, the kind of feature A
    for (uint32_t i = readCount(stream, 4 + 1 + 4); i > 0 && !stream.HasReadFailed(); --i) {
        ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 0));
        if (!measurement->load(stream) || stream.HasReadFailed()) {
            warn("a view's measurement cannot be read");
            stream.setStreamError();
            return;
        }
        view.editMeasurements().push_back(measurement);
    }
}

// The four state links of a difference are left unreferenced: the stream
// then releases the states with the other objects nothing holds.
void skipMaterialDifferences(ox::oxBaseStream& stream)
{
    const uint64_t recordSize = 4 + 4 + 1 + 4 + 4 + 4 * kLinkSize;
    for (uint32_t i = readCount(stream, recordSize); i > 0 && !stream.HasReadFailed(); --i) {
        stream.Skip(4);
        skipString(stream);
        stream.Skip(1);
        skipIdList(stream);
        skipIdList(stream);
        stream.Skip(4 * kLinkSize);
    }
}

void skipTags(ox::oxBaseStream& stream)
{
    for (uint32_t i = readCount(stream, 8); i > 0 && !stream.HasReadFailed(); --i) {
        skipString(stream);
        skipIdList(stream);
    }
}

// One view record; null when the stream failed in it.
std::unique_ptr<IllustrateData> loadView(ox::oxBaseStream& stream)
{
    uint32_t id = 0, parentId = 0;
    stream.Read(id);
    stream.Read(parentId);
    skipString(stream);
    if (hasThumbnailAndMeasurements(stream) && !skipThumbnail(stream))
        return nullptr;

    ox::oxCameraFrame frame;
    float frustum[6] = {};
    stream.Read(frame.mPosition);
    stream.Read(frame.mOrientation);
    stream.Read(6, frustum);
    if (hasOldReferenceFrame(stream))
        stream.Skip(3 * kVector3Size);
    bool perspective = true, isSet = false;
    stream.Read(perspective);
    stream.Read(isSet);
    if (hasRootOrientation(stream))
        stream.Skip(kMatrix3Size);
    if (hasReferenceFrame(stream))
        stream.Skip(kMatrix3Size);
    skipIdList(stream);
    skipIdList(stream);
    skipTransformations(stream);
    auto view = std::make_unique<IllustrateData>(nullptr, id, parentId);
    if (hasCutPlanes(stream))
        readCutPlanes(stream, *view);
    if (hasThumbnailAndMeasurements(stream)) {
        readMeasurements(stream, *view);
        skipMaterialDifferences(stream);
    }
    if (hasTransformationModeAndTags(stream))
        skipTags(stream);
    if (stream.HasReadFailed())
        return nullptr;

    CameraData camera;
    camera.setCameraFrame(frame);
    camera.setIsPerspective(perspective);
    std::copy(frustum, frustum + 6, camera.editFrustum());
    camera._setIsSet(isSet);
    view->editCameraData() = camera;
    return view;
}

} // namespace

IllustrateStreamedDatabase::IllustrateStreamedDatabase() = default;

IllustrateStreamedDatabase::~IllustrateStreamedDatabase()
{
    releaseOwnViews();
}

void IllustrateStreamedDatabase::releaseOwnViews()
{
    if (mOwnsViews)
        for (IllustrateData* view : mViews)
            delete view;
    mViews.clear();
    mOwnsViews = false;
}

void IllustrateStreamedDatabase::swapContent(std::vector<IllustrateData*>& views)
{
    if (&views == &mViews)
        return;
    mViews.swap(views);
    // The loaded views now belong to the caller; the ones it handed in stay its own.
    mOwnsViews = false;
}

void IllustrateStreamedDatabase::Save(ox::oxBaseStream& stream) const
{
    ox::oxObject::Save(stream);
    stream.Write(uint32_t(mViews.size()));
    const Wm4::Matrix3<float>& identity = Wm4::Matrix3<float>::IDENTITY;
    for (const IllustrateData* view : mViews) {
        stream.Write(uint32_t(view->getId()));
        stream.Write(uint32_t(view->getParentId()));
        stream.Write(std::string());
        if (hasThumbnailAndMeasurements(stream)) {
            stream.Write(int32_t(0));
            stream.Write(int32_t(0));
            stream.Write(int32_t(0));
        }
        const CameraData& camera = view->getCameraData();
        stream.Write(camera.getCameraFrame().mPosition);
        stream.Write(camera.getCameraFrame().mOrientation);
        stream.Write(6, camera.getFrustum());
        if (hasOldReferenceFrame(stream))
            for (int column = 0; column < 3; ++column)
                stream.Write(identity.GetColumn(column));
        stream.Write(camera.isPerspective());
        stream.Write(camera.isSet());
        if (hasRootOrientation(stream))
            stream.Write(identity);
        if (hasReferenceFrame(stream))
            stream.Write(identity);
        for (int emptyList = 0; emptyList < 3; ++emptyList) // hidden, ghosted, transformations
            stream.Write(uint32_t(0));
        if (hasCutPlanes(stream))
            writeCutPlanes(stream, *view);
        if (hasThumbnailAndMeasurements(stream)) {
            stream.Write(uint32_t(view->getMeasurements().size()));
            for (const auto& measurement : view->getMeasurements())
                measurement->save(stream);
            stream.Write(uint32_t(0)); // material differences
        }
        if (hasTransformationModeAndTags(stream))
            stream.Write(uint32_t(0));
    }
}

int64_t IllustrateStreamedDatabase::GetDiskUsed(const ox::oxBaseStream& stream) const
{
    int64_t size = ox::oxObject::GetDiskUsed(stream) + 4;
    for (const IllustrateData* view : mViews)
        size += viewSize(stream, *view);
    return size;
}

void IllustrateStreamedDatabase::Load(ox::oxBaseStream& stream, ox::oxLink* link)
{
    ox::oxObject::Load(stream, link);
    releaseOwnViews();
    mOwnsViews = true;
    // The smallest view record of any version.
    const uint32_t count = readCount(stream, 4 + 4 + 4 + kVector3Size + kQuaternionSize + 6 * 4 + 2 + 3 * 4);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<IllustrateData> view = loadView(stream);
        if (!view) {
            releaseOwnViews();
            return;
        }
        mViews.push_back(view.release());
    }
}

bool IllustrateStreamedDatabase::Equals(const ox::oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && ox::oxObject::Equals(other);
}

bool IllustrateStreamedDatabase::Clone(ox::oxRttiInterface*& target) const
{
    if (!target)
        target = new IllustrateStreamedDatabase;
    else if (!target->IsDerived(TYPE))
        return false;
    return ox::oxObject::Clone(target);
}

} // namespace kyd
