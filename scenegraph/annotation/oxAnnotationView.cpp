/*
 * Copies, transforms, measures, saves and loads an annotated view: a plane given by origin, normal
 * and axis, plus a name, metadata and a list of text and raster annotations. The binary path is
 * GetDiskUsed, Save and Load, and the three must agree byte for byte, because Load finds the
 * optional order record by comparing the record size with what GetDiskUsed gives for the loaded
 * view. The variant path is toVariantMap and FromVariantMap, where a single list keeps the
 * annotations in their own order. Both paths branch on the stream version, and both handle only
 * the kinds isStoredKind accepts.
 */
#include "scenegraph/annotation/oxAnnotationView.h"

#include "scenegraph/annotation/detail/oxAnnotationStreamFailure.h"
#include "scenegraph/annotation/detail/oxAnnotationVariantText.h"
#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/stream/oxBaseStream.h"

#include "platform/wm4/Wm4Matrix3.h"

#include <deque>

namespace ox {

OX_IMPLEMENT_RTTI(oxAnnotationView, "oxCore.oxAnnotationView", oxObject)
OX_IMPLEMENT_FACTORY(oxAnnotationView)

namespace {

// Packed versions, major number in the upper 16 bits and minor in the lower: 0x6000D is 6 and 13,
// so 6.13. Packed values therefore compare in version order.
constexpr uint32_t kVersion613 = 0x6000D;
constexpr uint32_t kVersion615 = 0x6000F;
constexpr uint32_t kVersion617 = 0x60011;
constexpr uint32_t kVersion622 = 0x60016;
constexpr uint32_t kVersion627 = 0x6001B;

// Every stored annotation form ends with position, colour and flags.
constexpr uint64_t kMinAnnotationBytes = 16;

// Accepts null and answers false for it, so callers can test list entries directly. Copying,
// sizing, saving and the variant form share this one test; a new kind has to be handled in all of
// them, and in both loaders, before it is let through here.
bool isStoredKind(const oxAnnotationInterface* annotation)
{
    return annotation && (annotation->getAnnotationType() == oxAnnotationInterface::TYPE_TEXT ||
                          annotation->getAnnotationType() == oxAnnotationInterface::TYPE_RASTER);
}

} // namespace

oxAnnotationView::oxAnnotationView() = default;

oxAnnotationView::oxAnnotationView(const oxAnnotationView& other) : oxObject(other)
{
    // Annotations are cloned, so later edits to one view's annotations don't show in the other.
    // Null entries and kinds that aren't stored are dropped, which can make the copy's list
    // shorter than the source's.
    copyFrom(other, COPY_ANNOTATIONS);
}

oxAnnotationView& oxAnnotationView::operator=(const oxAnnotationView& other)
{
    copyFrom(other, COPY_ANNOTATIONS);
    return *this;
}

oxAnnotationView::~oxAnnotationView() = default;

void oxAnnotationView::SetName(const std::string& newName)
{
    if (&newName != &name)
        name = newName;
}

// The new list is built completely before the old one is replaced. SHARE_ANNOTATIONS takes over
// the same pointers, null entries included; COPY_ANNOTATIONS clones the stored kinds only; with
// another mode the list ends up empty.
void oxAnnotationView::copyFrom(const oxAnnotationView& source, AnnotationCopyMode mode)
{
    if (&source != this)
        name = source.name;
    origin = source.origin;
    normal = source.normal;
    axis = source.axis;
    metadata = source.metadata;
    std::vector<oxPointer<oxAnnotationInterface>> list;
    list.reserve(source.annotations.size());
    for (const oxPointer<oxAnnotationInterface>& annotation : source.annotations) {
        if (mode == SHARE_ANNOTATIONS)
            list.push_back(annotation);
        else if (mode == COPY_ANNOTATIONS && isStoredKind(annotation.get()))
            list.emplace_back(annotation->cloneAnnotation());
    }
    // The old list goes last: copying a view onto itself keeps its annotations
    // alive until the new list holds them.
    annotations.swap(list);
}

// With a null target a new view is created and handed back through the reference. A target that is
// given must be an oxAnnotationView or derived from it; otherwise the result is false and the
// target is left as it was.
bool oxAnnotationView::Clone(oxRttiInterface*& target) const
{
    if (!target) {
        target = new oxAnnotationView;
    } else if (!target->IsDerived(TYPE)) {
        return false;
    }
    return oxObject::Clone(target);
}

void oxAnnotationView::transform(const oxGenericTransformation<float>& transformation)
{
    // The flag separates the point from the two directions: origin is passed as a position, normal
    // and axis as vectors. Nothing here brings the directions back to unit length afterwards.
    origin = transformation.ApplyForward(origin, true);
    normal = transformation.ApplyForward(normal, false);
    axis = transformation.ApplyForward(axis, false);
}

void oxAnnotationView::getPlaneTransform(oxGenericTransformation<float>& transformation) const
{
    transformation.MakeIdentity();
    transformation.SetTranslate(origin);
    // The matrix takes its entries row by row, so its columns are axis, side and normal. With
    // normal (0,0,1) and axis (1,0,0), side is (0,1,0) and the matrix is the identity. Swapping
    // the operands of the cross product would flip side and mirror the plane.
    const Wm4::Vector3<float> side = normal.Cross(axis);
    const Wm4::Matrix3<float> matrix(axis[0], side[0], normal[0], axis[1], side[1], normal[1], axis[2], side[2],
                                     normal[2]);
    // Rotation-scale form with unit scale, even for vectors that are not
    // unit or orthogonal: the callers rely on it being applied as stored.
    transformation.SetRotate(matrix);
}

// True when no text comes after a raster; entries of no stored kind are ignored. Text, text,
// raster is grouped, as is an empty list, while text, raster, text is not. GetDiskUsed and Save
// both decide on the order record with this test, so they can't disagree.
bool oxAnnotationView::isGroupedByKind() const
{
    bool rasterSeen = false;
    for (const oxPointer<oxAnnotationInterface>& annotation : annotations) {
        if (!isStoredKind(annotation.get()))
            continue;
        if (annotation->getAnnotationType() == oxAnnotationInterface::TYPE_RASTER)
            rasterSeen = true;
        else if (rasterSeen)
            return false;
    }
    return true;
}

// Stream form -------------------------------------------------------------------
//
// Texts are written before rasters, each kind in list order. When that is not
// the list's own order, and the version carries the metadata map, an order
// record follows it: the count of annotations and one kind byte each, in list
// order. Its presence shows in the record size, so a list already grouped by
// kind is written exactly as before.

int64_t oxAnnotationView::GetDiskUsed(const oxBaseStream& stream) const
{
    // 0 stands for a view that can't be stored: the version is too old, or the list holds a null
    // or a kind without a stored form. Save marks the stream as failed in the same cases.
    if (!stream.IsVersionAtLeast(kVersion613))
        return 0;
    // 36 bytes are the three vectors of three 4-byte floats, 4 the text count, and 4 more the
    // raster count that exists from 6.15 on.
    int64_t size = oxObject::GetDiskUsed(stream) + 36 + 4 + (stream.IsVersionAtLeast(kVersion615) ? 4 : 0);
    for (const oxPointer<oxAnnotationInterface>& annotation : annotations) {
        if (!isStoredKind(annotation.get()))
            return 0;
        size += annotation->getDiskUsed(stream);
    }
    if (stream.IsVersionAtLeast(kVersion627)) {
        size += oxSemanticMetaData::GetDiskUsedVariantMap(stream, metadata);
        // Count plus one byte per annotation: text, raster, text adds 4 + 3 = 7 bytes. The full
        // list size is right here because the loop above has already returned for entries that
        // aren't stored.
        if (!isGroupedByKind())
            size += 4 + int64_t(annotations.size());
    }
    return size;
}

void oxAnnotationView::Save(oxBaseStream& stream) const
{
    if (!stream.IsVersionAtLeast(kVersion613)) {
        stream.setStreamError();
        return;
    }
    oxObject::Save(stream);
    stream.Write(origin);
    stream.Write(normal);
    stream.Write(axis);

    uint32_t texts = 0;
    uint32_t rasters = 0;
    for (const oxPointer<oxAnnotationInterface>& annotation : annotations) {
        // An entry that can't be stored fails the stream but doesn't stop the writing. It is left
        // out of the counts, the bodies and the kind bytes alike.
        if (!isStoredKind(annotation.get()))
            stream.setStreamError();
        else if (annotation->getAnnotationType() == oxAnnotationInterface::TYPE_TEXT)
            ++texts;
        else
            ++rasters;
    }
    stream.Write(texts);
    if (stream.IsVersionAtLeast(kVersion615))
        stream.Write(rasters);
    for (oxAnnotationInterface::Type kind : {oxAnnotationInterface::TYPE_TEXT, oxAnnotationInterface::TYPE_RASTER})
        for (const oxPointer<oxAnnotationInterface>& annotation : annotations)
            if (isStoredKind(annotation.get()) && annotation->getAnnotationType() == kind)
                annotation->save(stream);
    if (!stream.IsVersionAtLeast(kVersion627))
        return;
    // The metadata has to come before the order record, since Load needs it to work out where a
    // record without one would end.
    oxSemanticMetaData::SaveVariantMap(stream, metadata);
    if (isGroupedByKind())
        return;
    stream.Write(texts + rasters);
    for (const oxPointer<oxAnnotationInterface>& annotation : annotations)
        if (isStoredKind(annotation.get()))
            stream.Write(uint8_t(annotation->getAnnotationType()));
}

void oxAnnotationView::Load(oxBaseStream& stream, oxLink* link)
{
    // The object part is read at every version: it hands the link to the
    // stream, which then owns the view and frees it with the failed load.
    oxObject::Load(stream, link);
    if (!stream.IsVersionAtLeast(kVersion613)) {
        annotation::detail::markStreamFailed(stream);
        return;
    }
    // Kept for loadKindOrder, which has no other sign that an order record follows.
    const int64_t recordSize = stream.GetLoadingRecordSize();
    stream.Read(origin);
    stream.Read(normal);
    stream.Read(axis);
    uint32_t texts = 0;
    // Stays 0 for streams before 6.15, which carry the text count alone.
    uint32_t rasters = 0;
    stream.Read(texts);
    if (stream.IsVersionAtLeast(kVersion615))
        stream.Read(rasters);
    // Checked before the reserve, so a damaged count fails here and doesn't lead to a huge
    // allocation. The sum is made in 64 bits because two 32-bit counts could wrap: 3 texts and 2
    // rasters ask for 5 times 16, or 80 bytes.
    if (!stream.CheckRemaining(int64_t(texts) + int64_t(rasters), kMinAnnotationBytes))
        return;
    annotations.reserve(annotations.size() + size_t(texts) + size_t(rasters));
    for (uint32_t i = 0; i < texts + rasters; ++i) {
        oxPointer<oxAnnotationInterface> annotation;
        if (i < texts)
            annotation = new oxAnnotationText;
        else
            annotation = new oxAnnotationRaster;
        // An annotation whose load fails is not added; those read before it stay in the list.
        // Loaded annotations are appended, and loadKindOrder relies on the list having been empty
        // at the start.
        annotation->load(stream);
        if (stream.HasReadFailed())
            return;
        annotations.push_back(annotation);
    }
    if (!stream.IsVersionAtLeast(kVersion627))
        return;
    oxSemanticMetaData::LoadVariantMap(stream, metadata);
    // The size comparison there measures the loaded metadata too, so it means nothing after a
    // failed read.
    if (!stream.HasReadFailed())
        loadKindOrder(stream, recordSize, texts, rasters);
}

void oxAnnotationView::loadKindOrder(oxBaseStream& stream, int64_t recordSize, uint32_t texts, uint32_t rasters)
{
    // The views loaded so far hold the loaded annotations only, in kind order,
    // so their size is that of the record without an order record.
    if (recordSize < GetDiskUsed(stream) + 4)
        return;
    uint32_t count = 0;
    stream.Read(count);
    // The count must match both the stored counts and the list, as the iterator arithmetic below
    // splits the list at texts. The sum is 64-bit so that it can't wrap into a false match.
    if (uint64_t(count) != uint64_t(texts) + rasters || count != annotations.size() ||
        !stream.CheckRemaining(count, 1)) {
        annotation::detail::markStreamFailed(stream);
        return;
    }
    std::vector<uint8_t> kinds(count);
    stream.Read(int(count), kinds.data());
    // The queues hold their own pointers, so annotations stays untouched in kind order until the
    // final swap, and an early return leaves it complete.
    std::deque<oxPointer<oxAnnotationInterface>> textQueue(annotations.begin(), annotations.begin() + texts);
    std::deque<oxPointer<oxAnnotationInterface>> rasterQueue(annotations.begin() + texts, annotations.end());
    std::vector<oxPointer<oxAnnotationInterface>> ordered;
    ordered.reserve(count);
    // Each kind byte takes the next annotation of that kind: text, raster, text over T1, T2 and R1
    // gives T1, R1, T2.
    for (uint8_t kind : kinds) {
        // An unknown kind gets the text queue only so that the reference has something to bind to;
        // the test below rejects it before the queue is used.
        auto& queue = kind == oxAnnotationInterface::TYPE_TEXT     ? textQueue
                      : kind == oxAnnotationInterface::TYPE_RASTER ? rasterQueue
                                                                   : textQueue;
        // Leftovers need no check of their own. The total equals the two queue sizes together, so
        // too many of one kind finds its queue empty: raster, raster, text with one raster fails
        // at the second byte.
        if ((kind != oxAnnotationInterface::TYPE_TEXT && kind != oxAnnotationInterface::TYPE_RASTER) ||
            queue.empty()) {
            // Kinds that do not match the counts: keep the kind order read.
            annotation::detail::markStreamFailed(stream);
            return;
        }
        ordered.push_back(std::move(queue.front()));
        queue.pop_front();
    }
    annotations.swap(ordered);
}

// Variant form -------------------------------------------------------------------

void oxAnnotationView::toVariantMap(oxVariantMapImpl& map) const
{
    map.clear();
    // This version makes FromVariantMap expect the metadata map and the single annotations list,
    // so the keys written below have to stay those of that form.
    map["ver"] = "6.30";
    map["name"] = name;
    map["origin"] = oxVariant(oxAnnotationInterface::Vector3fToJson(origin));
    map["normal"] = oxVariant(oxAnnotationInterface::Vector3fToJson(normal));
    map["axis"] = oxVariant(oxAnnotationInterface::Vector3fToJson(axis));
    map["metadata"] = oxVariant(metadata);
    oxVariantListImpl list;
    list.resize(annotations.size());
    for (size_t i = 0; i < annotations.size(); ++i) {
        // Each annotation gets a map at its own index. An entry that isn't stored leaves its map
        // without a type, so the later ones keep their positions.
        oxVariantMapImpl& element = list[i].setType(oxVariant::MAP).editMap();
        const oxAnnotationInterface* annotation = annotations[i].get();
        if (!isStoredKind(annotation))
            continue;
        (void)annotation->saveToVariant(element);
        // Set after saveToVariant, so this value stands even if the annotation wrote the same key.
        element["type"] = annotation->getAnnotationType() == oxAnnotationInterface::TYPE_TEXT ? "text" : "raster";
    }
    map["annotations"] = oxVariant(list);
}

namespace {

// Reads the elements of one list of a single kind (the forms before 6.22).
bool readKindList(const oxVariantMapImpl& map, const char* key, oxAnnotationInterface::Type kind,
                  const oxStreamVersion& version, oxAnnotationView& view, std::vector<std::string>& errors)
{
    const std::string quoted = std::string("'") + key + "'";
    const auto it = map.find(key);
    // A missing or mistyped list gives false, and FromVariantMap then returns null. An empty list
    // is accepted, so a view without annotations of this kind still needs the key.
    if (it == map.end()) {
        errors.push_back("missing " + quoted + " field");
        return false;
    }
    if (it->second.getType() != oxVariant::LIST) {
        errors.push_back("invalid " + quoted + " field");
        return false;
    }
    for (const oxVariant& element : it->second.getList()) {
        // A bad element is reported and skipped; the rest of the list is still read and the result
        // stays true.
        if (element.getType() != oxVariant::MAP) {
            errors.push_back("invalid " + quoted + " field content");
            continue;
        }
        oxPointer<oxAnnotationInterface> annotation = oxAnnotationInterface::CreateOfType(kind);
        if (annotation->loadFromVariant(element.getMap(), version, errors))
            view.annotations.push_back(annotation);
    }
    return true;
}

} // namespace

// Null comes back only for a version below 6.17 or an annotation list that is missing or not a
// list. Other problems add a message and still give a view, so callers have to look at errors as
// well as at the pointer.
oxPointer<oxAnnotationView> oxAnnotationView::FromVariantMap(const oxVariantMapImpl& map,
                                                             std::vector<std::string>& errors)
{
    const std::string versionText = annotation::detail::readText(map, "ver");
    const oxStreamVersion version(versionText.c_str(), int(versionText.size()));
    if (version.GetPacked() < kVersion617) {
        errors.push_back("invalid version " + versionText);
        return nullptr;
    }
    oxPointer<oxAnnotationView> view(new oxAnnotationView);
    view->name = annotation::detail::readText(map, "name");
    // A vector that can't be parsed is reported, and the loop goes on to the next, so one call can
    // name all three.
    for (auto [key, target] : {std::pair{"origin", &view->origin}, std::pair{"normal", &view->normal},
                               std::pair{"axis", &view->axis}})
        if (!oxAnnotationInterface::ParseVector3f(map, key, *target))
            errors.push_back(std::string("invalid '") + key + "' field");

    // Maps from 6.17 to 6.26 are not searched for metadata, and its absence there is no error. The
    // depth is tested before the map is taken over, so metadata nested too deeply is left out of
    // the view.
    if (version.GetPacked() >= kVersion627) {
        const auto it = map.find("metadata");
        if (it == map.end() || it->second.getType() != oxVariant::MAP)
            errors.emplace_back("invalid 'metadata' field");
        else if (!oxSemanticMetaData::FitsVariantDepth(it->second.getMap()))
            errors.push_back(annotation::detail::tooDeepMetadataMessage());
        else
            view->metadata = it->second.getMap();
    }

    // From 6.22 on, one list mixes both kinds and each element names its type; its order becomes
    // the view's order.
    if (version.GetPacked() >= kVersion622) {
        const auto it = map.find("annotations");
        if (it == map.end()) {
            errors.emplace_back("missing 'annotations' field");
            return nullptr;
        }
        if (it->second.getType() != oxVariant::LIST) {
            errors.emplace_back("invalid 'annotations' field");
            return nullptr;
        }
        for (const oxVariant& element : it->second.getList()) {
            if (element.getType() != oxVariant::MAP) {
                errors.emplace_back("invalid 'annotations' field content");
                continue;
            }
            const std::string type = annotation::detail::readText(element.getMap(), "type");
            oxPointer<oxAnnotationInterface> annotation;
            if (type == "text")
                annotation = new oxAnnotationText;
            else if (type == "raster")
                annotation = new oxAnnotationRaster;
            // A type other than the two known ones leaves the pointer null, and only that element
            // is lost.
            if (!annotation) {
                errors.emplace_back("invalid annotation type");
                continue;
            }
            if (annotation->loadFromVariant(element.getMap(), version, errors))
                view->annotations.push_back(annotation);
        }
        return view;
    }

    // Maps from 6.17 to 6.21 have one list per kind. Texts are read first, so the resulting view
    // is grouped by kind; if the text list fails, the raster list isn't looked at.
    if (!readKindList(map, "textannotations", oxAnnotationInterface::TYPE_TEXT, version, *view, errors) ||
        !readKindList(map, "rasterannotations", oxAnnotationInterface::TYPE_RASTER, version, *view, errors))
        return nullptr;
    return view;
}

} // namespace ox
