/*
 * Adapts the list to its window: the search keys are claimed before shortcuts take them, and a
 * drag is handed to SearchResults::onStartDrag, which finds the result behind the rows.
 */
#include "viewer/search/SearchResultsListWidget.h"

#include "viewer/search/SearchResults.h"
#include "viewer/search/detail/kydSearchKeys.h"

#include <QtGui/QKeyEvent>

namespace kyd {

SearchResultsListWidget::SearchResultsListWidget(oxDMIApplication* application, SearchResults* results,
                                                 QWidget* parent)
    : QListWidget(parent), mApplication(application), mResults(results)
{}

bool SearchResultsListWidget::event(QEvent* event)
{
    if (detail::holdsSearchKey(event))
        return true;
    return QListWidget::event(event);
}

void SearchResultsListWidget::keyPressEvent(QKeyEvent* event)
{
    // The match is exact: with a further modifier such as Shift the base class gets the key.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        selectAll();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void SearchResultsListWidget::startDrag(Qt::DropActions)
{
    if (mResults)
        mResults->onStartDrag();
}

} // namespace kyd
