#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/materials/MaterialId.h"

#include <QtCore/QObject>

namespace kyd {

// One row of the material editor's list: a material and whether it is the
// editor's current one. Rows follow it through modified().
class KYD_VIEWER_API KydMaterialWidgetModel : public QObject {
    Q_OBJECT
public:
    explicit KydMaterialWidgetModel(MaterialId id) : mMaterialId(id) {}

    MaterialId getMaterialId() const { return mMaterialId; }
    bool isSelected() const { return mSelected; }
    // modified() only when the flag changes.
    void setSelected(bool selected);

signals:
    void modified();

private:
    MaterialId mMaterialId;
    bool mSelected = false;
};

} // namespace kyd
