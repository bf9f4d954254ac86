#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QDialog>

#include <memory>

namespace kyd {

class GenericContainer;

// A frameless, translucent dialog filled by one GenericContainer. It never has
// a parent, so it is a window of its own whoever creates it; subclasses set
// their form up on getContentWidget().
class KYD_VIEWER_API GenericDialogContainer : public QDialog {
    Q_OBJECT
public:
    explicit GenericDialogContainer(Qt::WindowFlags flags = Qt::WindowFlags());
    ~GenericDialogContainer() override;

    [[nodiscard]] QWidget* getContentWidget() const;
    [[nodiscard]] GenericContainer* getContainer() const { return mContainer.get(); }

private:
    std::unique_ptr<GenericContainer> mContainer;
};

} // namespace kyd
