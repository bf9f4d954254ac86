#pragma once

#include "viewer/KydViewerApi.h"

#include "glview/widgets/oxFlowLayout.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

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
    // The gap the layout really leaves between items: where no spacing is
    // set or inherited it falls back to the style's spacing between push
    // buttons. Whoever computes where items land must use these, not the
    // -1 of itemSpacingX/Y.
    int effectiveSpacingX() const { return effectiveSpacing(horizontalSpacing(), Qt::Horizontal); }
    int effectiveSpacingY() const { return effectiveSpacing(verticalSpacing(), Qt::Vertical); }

private:
    int effectiveSpacing(int spacing, Qt::Orientation orientation) const
    {
        if (spacing != -1)
            return spacing;
        const QWidget* owner = parentWidget();
        const QStyle* style = owner ? owner->style() : QApplication::style();
        return style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, orientation);
    }
};
