#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/metadata/oxMetadataInterface.h"

#include "platform/wm4/Wm4Vector3.h"

#include <vector>

namespace ox {

// The metadata (type 5) through which a node carries its annotation views.
// The views are objects of their own in the scene stream, referred to by id.
class OX_SCENEGRAPH_API oxAnnotationMetaData : public oxMetadataInterface {
    OX_DECLARE_RTTI
public:
    static constexpr int MetadataTypeId = 5;

    oxAnnotationMetaData();
    // Views and their annotations are copied, not shared.
    oxAnnotationMetaData(const oxAnnotationMetaData& other);
    oxAnnotationMetaData& operator=(const oxAnnotationMetaData& other);
    ~oxAnnotationMetaData() override;

    OX_NO_CONTROLLERS_NO_NAME()

    // Written from 6.13 on; an older stream gets nothing.
    void Load(oxBaseStream& stream, oxLink* link) override;
    // Views whose id does not resolve to a view are left out of the list.
    void Link(oxBaseStream& stream, oxLink* link) override;
    bool Register(oxBaseStream& stream) const override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    // Replaces the target's views with copies of these.
    bool Clone(oxRttiInterface*& target) const override;

    const std::vector<oxPointer<oxAnnotationView>>& getViews() const { return mViews; }
    std::vector<oxPointer<oxAnnotationView>>& editViews() { return mViews; }

    // Appends the demonstration views, placed from position on.
    void fillWithTestSample(const Wm4::Vector3<float>& position);

private:
    std::vector<oxPointer<oxAnnotationView>> mViews;
};

} // namespace ox
