#pragma once

#include "viewer/KydViewerApi.h"

#include "glview/widgets/oxFlowLayout.h"

// The tag editor's and material grid's flow layout: glview's, under the names
// the viewer's widgets use.
class KYD_VIEWER_API FlowLayout : public ox::oxFlowLayout {
public:
    FlowLayout() : oxFlowLayout(-1) {}

    // Puts the widget at index, so that a recycled widget finds its place
    // again.
    void addWidgetAt(QWidget* widget, int index) { insertWidget(widget, index); }
    // -1 when neither set nor given by a parent.
    int itemSpacingX() const { return horizontalSpacing(); }
    int itemSpacingY() const { return verticalSpacing(); }
};
