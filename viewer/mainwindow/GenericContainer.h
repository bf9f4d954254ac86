#pragma once

#include "viewer/KydViewerApi.h"

#include "glview/widgets/oxResizableWidget.h"

namespace kyd {

// The viewer's own window chrome: a frameless, translucent, bordered frame
// whose eight handles resize the window that holds it. Subclasses put their
// form into getContentWidget().
class KYD_VIEWER_API GenericContainer : public ox::oxResizableWidget {
    Q_OBJECT
public:
    // Handle edges, combined in the sets setResizeEdges takes.
    enum Edge { EdgeLeft = 1, EdgeRight = 2, EdgeTop = 4, EdgeBottom = 8, AllEdges = 15 };

    explicit GenericContainer(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~GenericContainer() override;

    [[nodiscard]] QWidget* getContentWidget() const { return getCentralWidget(); }
    // A handle works only when all its edges are in the set: a corner needs both.
    void setResizeEdges(int edges);
};

} // namespace kyd
