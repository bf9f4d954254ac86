#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/search/kydSearchEngineListener.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace kyd {

class SearchLineEdit;
class SearchResults;
class kydSearchResult;
class oxDMIApplication;

// The search bar of the main window: a field with completion, a result
// count, a clear and a find button. Return sends the text to the current
// search engine and opens the results window under the bar.
class KYD_VIEWER_API SearchBox : public QWidget, public kydSearchEngineListener {
    Q_OBJECT
    // Read by the engine at every search.
    Q_PROPERTY(bool extendSearch READ isExtendSearch)
public:
    // Made inside the frame that shows it, the bar is styled once: moved
    // there afterwards, it was styled again with all it holds.
    SearchBox(oxDMIApplication* application, Qt::WindowFlags flags = Qt::WindowFlags(), QWidget* parent = nullptr);
    ~SearchBox() override;

    void runSearch(const QString& text, bool extend);
    bool isInUse() const;
    // The key filter asks through the meta-object.
    Q_INVOKABLE bool isSearchActive() const { return isInUse(); }
    // True also for a moment after the window closed on a focus change, so
    // that the click that closed it does not pick in the 3D view.
    bool isResultListShown() const;
    void placeResults();
    void clearSearch();
    bool isExtendSearch() const { return mExtend; }
    // The result of the last search while the engine that holds it lives,
    // else none.
    const kydSearchResult* getCurrentResult() const;

    SearchLineEdit* getLineEdit() const { return mLineEdit; }
    SearchResults* getResults() const { return mResults; }
    QLabel* getCountLabel() const { return mCountLabel; }
    QPushButton* getClearButton() const { return mClearButton; }
    QPushButton* getFindButton() const { return mFindButton; }
    QFrame* getRightFrame() const { return mRightFrame; }

    void onSearchEngineChanged() override;
    void onSearchEnginesDBInitialized() override;

public slots:
    // Escape: closes what is open, else empties the field, else lets the
    // focus go.
    void cancelSearch();
    void triggerSearch(const QString& text);
    void onShowAllToggled();
    void onVisibleSpaceChanged();
    void onReturnPressed();
    void onEditingFinished();
    void onMainWidgetGeometryChanged();
    void onSelectedResultChanged(std::vector<int> indices);
    void onSelectedResultDoubleClicked(std::vector<int> indices);
    void onGiveFocus();
    void onGetFocus();
    void onTextChanged();
    void onClearSearchEdit();
    void onSearchEngineCleared();

private:
    void closeResults();
    void forgetResult();

    oxDMIApplication* mApplication;
    QString mLastSearch;
    // The engine owns the result and goes before the main window: the result
    // is read only through the guard on its engine.
    const kydSearchResult* mCurrentResult = nullptr;
    QPointer<QObject> mResultEngine;
    QMetaObject::Connection mClearedConnection;
    // Started by onGiveFocus; nothing is bound to it.
    QTimer mDelayTimer;
    SearchLineEdit* mLineEdit = nullptr;
    SearchResults* mResults = nullptr;
    QFrame* mRightFrame = nullptr;
    QLabel* mCountLabel = nullptr;
    QPushButton* mClearButton = nullptr;
    QPushButton* mFindButton = nullptr;
    bool mExtend = false;
};

} // namespace kyd
