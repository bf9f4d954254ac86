#include "viewer/mainwindow/MainWidget.h"

#include "viewer/search/SearchBox.h"

#include "ui_MainWidget.h"

namespace kyd {

void MainWidget::createSearchBox()
{
    mSearchBox = new SearchBox(mApplication, Qt::WindowFlags(), mForm->searchFrame);
    mForm->searchFrameLayout->addWidget(mSearchBox);
    // The results window and the completer are windows of their own: they
    // follow the main window as it moves.
    connect(this, &MainWidget::geometryChanged, mSearchBox, &SearchBox::onMainWidgetGeometryChanged);
}

QWidget* MainWidget::getSearchBox()
{
    return mSearchBox;
}

} // namespace kyd
