#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationInterface.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "system/oxVariant.h"

#include "platform/wm4/Wm4Vector3.h"

#include <string>
#include <vector>

namespace ox {

template <class T>
class oxGenericTransformation;

// The annotations lying on one plane of a part: the plane is an origin, a
// normal and an in-plane axis (neither normalised nor made orthogonal here),
// and the annotations are laid out in the plane's own X/Y coordinates. Users
// read and write the members directly.
class OX_SCENEGRAPH_API oxAnnotationView : public oxObject {
    OX_DECLARE_RTTI
public:
    enum AnnotationCopyMode { SHARE_ANNOTATIONS = 0, COPY_ANNOTATIONS = 1 };

    oxAnnotationView();
    // A new object whose annotations are copies.
    oxAnnotationView(const oxAnnotationView& other);
    oxAnnotationView& operator=(const oxAnnotationView& other);
    ~oxAnnotationView() override;

    OX_NO_CONTROLLERS()
    void SetName(const std::string& newName) override;
    const std::string& GetName() const override { return name; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Copies the name only; copyFrom and the copy constructor copy everything.
    bool Clone(oxRttiInterface*& target) const override;

    // Safe onto itself in both modes: the old list is released last.
    void copyFrom(const oxAnnotationView& source, AnnotationCopyMode mode);

    // Moves the plane: the origin as a point, normal and axis by the linear
    // part. Annotations are in plane coordinates and do not move.
    void transform(const oxGenericTransformation<float>& transformation);
    // From the plane's frame to the coordinates of origin, normal and axis:
    // the columns axis, normal x axis and normal, translated to the origin.
    void getPlaneTransform(oxGenericTransformation<float>& transformation) const;

    void toVariantMap(oxVariantMapImpl& map) const;
    // Null when the version, or the list of annotations, cannot be read;
    // one message per defect is appended to errors either way.
    static oxPointer<oxAnnotationView> FromVariantMap(const oxVariantMapImpl& map, std::vector<std::string>& errors);

    std::string name;
    Wm4::Vector3<float> origin;
    Wm4::Vector3<float> normal{0.0f, 0.0f, 1.0f};
    Wm4::Vector3<float> axis{1.0f, 0.0f, 0.0f};
    std::vector<oxPointer<oxAnnotationInterface>> annotations;
    oxVariantMapImpl metadata;

private:
    // True when the texts come before the rasters, the order the stream's
    // two counted lists give back without an order record.
    bool isGroupedByKind() const;
    void loadKindOrder(oxBaseStream& stream, int64_t recordSize, uint32_t texts, uint32_t rasters);
};

} // namespace ox
