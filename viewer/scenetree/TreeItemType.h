#pragma once

#include <QtCore/QMetaType>

namespace kyd {

// The kind of a scene-tree row. The first three are instance rows; each
// section header has a variant for an empty section, whose row is disabled.
enum TreeItemType : int {
    InstanceNodeItem = 0,
    EmptyInstanceItem = 1,
    LeafInstanceItem = 2,
    CutPlaneItem = 3,
    MeasurementItem = 4,
    TagNameItem = 5,
    ApplicationsHeaderItem = 6,
    ApplicationsHeaderEmptyItem = 7,
    CutPlanesHeaderItem = 8,
    CutPlanesHeaderEmptyItem = 9,
    MeasurementsHeaderItem = 10,
    MeasurementsHeaderEmptyItem = 11,
    TagsHeaderItem = 12,
    TagsHeaderEmptyItem = 13,
    // No item: where keyboard navigation has nothing to start from.
    NoTreeItem = 14,
};

constexpr int kTreeItemTypeCount = 14;

constexpr bool isInstanceKind(TreeItemType kind)
{
    return kind >= InstanceNodeItem && kind <= LeafInstanceItem;
}
constexpr bool isHeaderKind(TreeItemType kind)
{
    return kind >= ApplicationsHeaderItem && kind <= TagsHeaderEmptyItem;
}

} // namespace kyd

Q_DECLARE_METATYPE(kyd::TreeItemType)
