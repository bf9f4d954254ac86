/*
 * Runs the search field and its result window. Text from Return, the find button or triggerSearch
 * goes to runSearch, which asks the application's current engine and shows the hits in a separate
 * window below the field. Rows picked there come back as indices and are passed to the current
 * result to be selected or visited. The result and the completer come from the engine, so a change
 * of engine replaces the completer and drops the result. Which button shows depends on whether the
 * window is visible, so that is refreshed after the window opens or closes.
 */
#include "viewer/search/SearchBox.h"

#include "viewer/search/SearchLineEdit.h"
#include "viewer/search/SearchResults.h"
#include "viewer/search/SearchResultsListWidget.h"
#include "viewer/search/kydDMSearchEngine.h"
#include "viewer/search/kydDMSearchResult.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/kydSearchCompleter.h"
#include "kernel/search/kydSearchEngine.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace kyd {

namespace {

QPushButton* barButton(QWidget* parent, const char* name, const char* icon, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(22, 22);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setProperty("class", QStringLiteral("flatButton"));
    return button;
}

} // namespace

SearchBox::SearchBox(oxDMIApplication* application, Qt::WindowFlags flags, QWidget* parent)
    : QWidget(parent, flags), mApplication(application)
{
    setObjectName(QStringLiteral("SearchBox"));
    resize(358, 32);
    setMaximumHeight(32);
    setWindowTitle(QStringLiteral("SearchBox"));
    // The radius of 12 is half the frame's fixed height of 24, which makes its ends round. The
    // selector goes by object name, so renaming the frame loses the style.
    setStyleSheet(QStringLiteral("#bgFrame{background-color:rgb(255,255,255);border-radius:12px;}\n"));
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 6);
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("bgFrame"));
    background->setAttribute(Qt::WA_StyledBackground);
    background->setMinimumHeight(24);
    background->setMaximumHeight(24);
    row->addWidget(background);
    auto* column = new QVBoxLayout(background);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(9, 0, 6, 0);
    auto* holder = new QWidget(background);
    holder->setObjectName(QStringLiteral("widget"));
    column->addWidget(holder);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    holderRow->setSpacing(0);
    holderRow->setContentsMargins(0, 0, 0, 0);
    mRightFrame = new QFrame(holder);
    mRightFrame->setObjectName(QStringLiteral("rightFrame"));
    mRightFrame->setFrameShape(QFrame::NoFrame);
    mRightFrame->setFrameShadow(QFrame::Plain);
    mRightFrame->setLineWidth(0);
    holderRow->addWidget(mRightFrame);
    auto* fields = new QHBoxLayout(mRightFrame);
    fields->setObjectName(QStringLiteral("horizontalLayout_3"));
    fields->setSpacing(0);
    fields->setContentsMargins(0, 0, 3, 0);
    mLineEdit = new SearchLineEdit(mRightFrame);
    mLineEdit->setObjectName(QStringLiteral("lineEdit"));
    mLineEdit->setFocusPolicy(Qt::ClickFocus);
    mLineEdit->setPlaceholderText(tr("Search"));
    mLineEdit->setProperty("class", QStringLiteral("lineEditBorderless"));
    fields->addWidget(mLineEdit);
    mCountLabel = new QLabel(QStringLiteral("+xx results"), mRightFrame);
    mCountLabel->setObjectName(QStringLiteral("nbResultsLabel"));
    mCountLabel->setMinimumWidth(60);
    // Equal minimum and maximum widths keep the field from changing width between one count and
    // another.
    mCountLabel->setMaximumWidth(60);
    mCountLabel->setTextFormat(Qt::PlainText);
    mCountLabel->setProperty("class", QStringList{"textHint", "smallFont"});
    fields->addWidget(mCountLabel);
    mClearButton = barButton(mRightFrame, "clearButton", ":/icons/icons/close_dark_enabled.png", tr("Clear search"));
    fields->addWidget(mClearButton);
    mFindButton = barButton(mRightFrame, "findButton", ":/icons/icons/search.png",
                            tr("Searches for elements by name or attributes"));
    mFindButton->setStatusTip(QString());
    fields->addWidget(mFindButton);

    // Made without a parent argument because it is a window of its own, which is why the
    // destructor deletes it explicitly.
    mResults = new SearchResults(application, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    mResults->addFocusFriend(this);
    mLineEdit->setResultsWindow(mResults);
    mClearButton->hide();
    connect(mLineEdit, &QLineEdit::returnPressed, this, &SearchBox::onReturnPressed);
    connect(mLineEdit, &QLineEdit::textChanged, this, &SearchBox::onTextChanged);
    // The find button shares the slot of the Return key, so both search in the same way.
    connect(mFindButton, &QPushButton::clicked, this, &SearchBox::onReturnPressed);
    connect(mClearButton, &QPushButton::clicked, this, &SearchBox::onClearSearchEdit);
    connect(mResults, &SearchResults::selectedResultChanged, this, &SearchBox::onSelectedResultChanged);
    connect(mResults, &SearchResults::selectedResultDoubleClicked, this, &SearchBox::onSelectedResultDoubleClicked);
    connect(mResults, &SearchResults::showAllToggled, this, &SearchBox::onShowAllToggled);
    // Without an application or a renderer the connection is left out; the box works without it.
    if (oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
        connect(renderer, &oxDMRenderer::visibleSpaceChanged, this, &SearchBox::onVisibleSpaceChanged);
    mCountLabel->hide();
    mDelayTimer.setInterval(50);
    mDelayTimer.setSingleShot(true);
    if (mApplication) {
        (void)mApplication->registerSearchEngineListener(this);
        // Called by hand once to take up an engine that is already current; the registration above
        // serves later changes.
        onSearchEngineChanged();
    }
}

SearchBox::~SearchBox()
{
    // The box leaves the listener list first, so that no engine change is delivered to it while
    // its parts are taken down. The completer belongs to the engine's side and is detached from
    // the field before the result window goes.
    mDelayTimer.stop();
    if (mApplication)
        (void)mApplication->unregisterSearchEngineListener(this);
    mLineEdit->setCompleter(nullptr);
    delete mResults;
}

// Searches for text and fills the result window. extend is handed on to the window with the rows
// and remembered for later searches. Empty text, a missing engine and a missing result end the
// call early.
void SearchBox::runSearch(const QString& text, bool extend)
{
    // The same request is skipped only while its answer is on screen. Searching "bolt" twice with
    // the window open does nothing the second time; after the window was hidden, or with extend
    // flipped, it runs again.
    if (text.isEmpty() || (text == mLastSearch && mResults->isVisible() && extend == mExtend))
        return;
    mExtend = extend;
    kydSearchEngine* engine = mApplication ? mApplication->getCurrentSearchEngine() : nullptr;
    if (!engine)
        return;
    // Emptied before the engine is asked, so a search that ends early leaves no rows of the former
    // one behind.
    mResults->getList()->clear();
    mCurrentResult = engine->findResult(text);
    // getCurrentResult returns the result only while this pointer is set. An engine that is not a
    // QObject gives null here, and the search then ends at the next check.
    mResultEngine = dynamic_cast<QObject*>(engine);
    const kydSearchResult* found = getCurrentResult();
    if (!found)
        return;
    if (found->hasError()) {
        // The engine's toast says why the request could not be read; a
        // window left from an earlier search would pass for its answer.
        mCountLabel->hide();
        mResults->hide();
        return;
    }
    std::vector<const SearchMatchEntry*> entries;
    // The cast is unchecked: the entries of a result must really be SearchMatchEntry objects.
    // Their order is kept, because the window reports rows back by index.
    for (kydSearchResult::SearchMatchEntryPtr entry : found->getSearchMatchResults())
        entries.push_back(static_cast<const SearchMatchEntry*>(entry));
    SearchMatchEntry placeholder;
    // An empty answer still opens the window, with one row that says so. The selection slots test
    // hasNoResult, so picking that row does nothing.
    if (entries.empty()) {
        placeholder.name = tr("No results");
        placeholder.visibilityState = 2;
        placeholder.ghostState = 2;
        entries.push_back(&placeholder);
    }
    // Only this result type is asked for its limit; for another one the number of rows stands in,
    // the placeholder row included.
    const auto* result = dynamic_cast<const kydDMSearchResult*>(found);
    const unsigned maxHits = result ? result->getMaxHits() : unsigned(entries.size());
    const unsigned total = found->getTotalMatchNumber();
    mResults->setResults(entries, maxHits, mExtend);
    if (total == 0) {
        mCountLabel->hide();
    } else {
        // With a limit of 100, a total of 250 reads "100+ results", 100 reads "100 results" and 1
        // reads "1 result".
        mCountLabel->setText(total > maxHits ? QCoreApplication::translate("", "%1+ results").arg(maxHits)
                             : total == 1    ? QCoreApplication::translate("", "1 result")
                                             : QCoreApplication::translate("", "%1 results").arg(total));
        mCountLabel->show();
    }
    mResults->show();
    // Has to follow show(): the button swap and the placing both test whether the window is
    // visible, and placeResults returns at once for a hidden one.
    onTextChanged();
    placeResults();
    mResults->getList()->setFocus(Qt::OtherFocusReason);
    mResults->activateWindow();
    // Stored last, so a request that ended early is not taken for one that was answered.
    mLastSearch = text;
}

// Empties rows and text and hides the window. Clearing the text can signal textChanged while the
// window is still visible, which would show the clear button again; the last call, made once the
// window is hidden, settles the pair.
void SearchBox::closeResults()
{
    mResults->getList()->clear();
    mLineEdit->clear();
    mClearButton->hide();
    mCountLabel->hide();
    mResults->hide();
    onTextChanged();
}

// Undoes one stage per call. An open window is closed together with its text; without one,
// leftover text is cleared, and an empty field that has the focus gives it up. In other cases
// nothing happens.
void SearchBox::cancelSearch()
{
    if (mResults->isVisible())
        closeResults();
    else if (mLineEdit->hasFocus() && mLineEdit->text().isEmpty())
        mLineEdit->clearFocus();
    else if (!mLineEdit->text().isEmpty())
        clearSearch();
}

bool SearchBox::isInUse() const
{
    return mLineEdit->hasFocus() || mResults->isVisible() || !mLineEdit->text().isEmpty();
}

bool SearchBox::isResultListShown() const
{
    return mResults->isVisible() || mResults->isFocusLost();
}

void SearchBox::placeResults()
{
    if (!mResults->isVisible())
        return;
    // Nine pixels is the left margin of the column layout, so the window lines up with the field's
    // frame. For a box 32 pixels high at (100, 50) on screen, the bottom left is (100, 81) and the
    // window goes to (109, 81).
    mResults->move(mapToGlobal(rect().bottomLeft()) + QPoint(9, 0));
    // Equal limits fix the width to that of the frame while the height stays free.
    mResults->setMinimumWidth(mRightFrame->width());
    mResults->setMaximumWidth(mRightFrame->width());
}

// Like closeResults, but the rows stay in the list.
void SearchBox::clearSearch()
{
    mLineEdit->clear();
    mClearButton->hide();
    mCountLabel->hide();
    mResults->hide();
    onTextChanged();
}

const kydSearchResult* SearchBox::getCurrentResult() const
{
    return mResultEngine ? mCurrentResult : nullptr;
}

// Lets go of the result without deleting it. The last text is cleared as well, so the same words
// can be searched again.
void SearchBox::forgetResult()
{
    mCurrentResult = nullptr;
    mResultEngine = nullptr;
    mLastSearch.clear();
}

// The result is forgotten before the list is emptied, so a selection signal raised by the emptying
// finds no result to act on.
void SearchBox::onSearchEngineCleared()
{
    // Rows of a model that is gone select nothing: the search goes with it.
    forgetResult();
    if (kydSearchCompleter* completer = mLineEdit->getCompleter())
        completer->hide();
    closeResults();
}

void SearchBox::onSearchEngineChanged()
{
    forgetResult();
    // Without this, a former engine being cleared would close a search made with its successor.
    disconnect(mClearedConnection);
    // The list is rebuilt from nothing so that the former engine's completer does not stay in it.
    mResults->clearFocusFriends();
    mResults->addFocusFriend(this);
    kydSearchEngine* engine = mApplication ? mApplication->getCurrentSearchEngine() : nullptr;
    kydSearchCompleter* completer = engine ? engine->getSearchCompleter() : nullptr;
    if (completer)
        mResults->addFocusFriend(completer);
    // With no engine this passes null and takes the old completer off the field.
    mLineEdit->setCompleter(completer);
    if (auto* own = dynamic_cast<kydDMSearchEngine*>(engine))
        mClearedConnection = connect(own, &kydDMSearchEngine::searchEngineCleared, this, &SearchBox::onSearchEngineCleared);
}

void SearchBox::onSearchEnginesDBInitialized()
{
    // With the last text gone, repeating a search runs it again even while its window is open.
    mLastSearch.clear();
}

void SearchBox::triggerSearch(const QString& text)
{
    mLineEdit->setText(text);
    runSearch(text, mExtend);
}

// Repeats the last answered search with extend flipped; the flip gets it past the repeat check in
// runSearch. With no last search the text is empty and nothing happens.
void SearchBox::onShowAllToggled()
{
    runSearch(mLastSearch, !mExtend);
}

// Later searches start unextended again. Rows already on screen are left as they are.
void SearchBox::onVisibleSpaceChanged()
{
    mExtend = false;
}

void SearchBox::onReturnPressed()
{
    runSearch(mLineEdit->text(), mExtend);
}

void SearchBox::onEditingFinished()
{
    runSearch(mLineEdit->text(), mExtend);
}

// The result window is a window of its own and does not move along with the main one, so it is
// placed again; the completer is told only while it is showing.
void SearchBox::onMainWidgetGeometryChanged()
{
    placeResults();
    kydSearchCompleter* completer = mLineEdit->getCompleter();
    if (completer && completer->isVisible())
        completer->onMainWidgetMoved(mLineEdit);
}

// The indices count rows of the list. The checks keep a forgotten result, a failed search and the
// "No results" row from reaching the selection.
void SearchBox::onSelectedResultChanged(std::vector<int> indices)
{
    const kydSearchResult* result = getCurrentResult();
    if (result && !result->hasError() && !result->hasNoResult())
        result->selectResults(indices);
}

void SearchBox::onSelectedResultDoubleClicked(std::vector<int> indices)
{
    const kydSearchResult* result = getCurrentResult();
    if (result && !result->hasError() && !result->hasNoResult())
        result->gotoResults(indices);
}

void SearchBox::onGiveFocus()
{
    mDelayTimer.start();
}

void SearchBox::onGetFocus()
{
    activateWindow();
    mLineEdit->setFocus(Qt::ActiveWindowFocusReason);
}

// Goes by the window, not by the text: clear shows while results are visible and find otherwise,
// so one of the two is offered at a time. Code that shows or hides the window calls this
// afterwards.
void SearchBox::onTextChanged()
{
    mClearButton->setVisible(mResults->isVisible());
    mFindButton->setVisible(!mResults->isVisible());
}

void SearchBox::onClearSearchEdit()
{
    closeResults();
    // runSearch moved the focus to the list, which is now hidden, so it is given back to the field
    // for the next search.
    mLineEdit->setFocus(Qt::OtherFocusReason);
}

} // namespace kyd
