#pragma once

#include "viewer/KydViewerApi.h"

#include <QtWidgets/QListWidget>

namespace kyd {

class SearchResults;
class oxDMIApplication;

// The results window's list: Ctrl+A selects every row, the arrows stay with
// it, and a drag carries the selected matches.
class KYD_VIEWER_API SearchResultsListWidget : public QListWidget {
    Q_OBJECT
public:
    SearchResultsListWidget(oxDMIApplication* application, SearchResults* results, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    oxDMIApplication* mApplication;
    SearchResults* mResults;
};

} // namespace kyd
