#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/search/SearchMatchEntry.h"

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <vector>

class QFrame;
class QListWidgetItem;
class QPushButton;

namespace kyd {

class SearchResultsListWidget;
class oxDMIApplication;

// The frameless window under the search bar: one row per match, a link that
// widens or narrows the search, rows to select, frame and drag. It hides
// itself when the focus goes to a widget outside it and its friends.
class KYD_VIEWER_API SearchResults : public QWidget {
    Q_OBJECT
public:
    SearchResults(oxDMIApplication* application, Qt::WindowFlags flags);
    ~SearchResults() override;

    // Appends a row for each of the first maxHits entries; the caller empties
    // the list first.
    void setResults(const std::vector<const SearchMatchEntry*>& entries, unsigned maxHits, bool extend);
    void addFocusFriend(QWidget* widget) { mFocusFriends.push_back(widget); }
    void clearFocusFriends() { mFocusFriends.clear(); }
    bool isFocusLost() const { return mFocusLost; }
    SearchResultsListWidget* getList() const { return mList; }
    QPushButton* getShowLabel() const { return mShowLabel; }
    QFrame* getBackgroundFrame() const { return mBackgroundFrame; }
    QWidget* getFooter() const { return mFooter; }

signals:
    void selectedResultChanged(std::vector<int> indices);
    void selectedResultDoubleClicked(std::vector<int> indices);
    void showAllToggled();

public slots:
    void onStartDrag();
    void resetFocusLost();
    void onAppFocusChanged(QWidget* old, QWidget* now);
    void onItemSelectionChanged();
    void onItemDoubleClicked(QListWidgetItem* item);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onCheckVisibility();
    void onShowLabelClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::vector<int> selectedIndices() const;

    SearchResultsListWidget* mList = nullptr;
    QFrame* mBackgroundFrame = nullptr;
    QWidget* mFooter = nullptr;
    QPushButton* mShowLabel = nullptr;
    QPoint mPressPoint;
    oxDMIApplication* mApplication;
    std::vector<QWidget*> mFocusFriends;
    bool mDragging = false;
    bool mFocusLost = false;
};

} // namespace kyd
