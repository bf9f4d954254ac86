// Search result rows dragged out of the running viewer: the pointer is moved
// by xdotool as a user's hand would, so the drag goes through the window
// system's drag and drop to another window, which reads the instance ids the
// rows carry. The viewer runs in a child of this program
// (ShellSearchDropsChild).

#include "kydChildSteps.h"

#include "viewer/search/SearchBox.h"
#include "viewer/search/SearchLineEdit.h"
#include "viewer/search/SearchResults.h"
#include "viewer/search/SearchResultsListWidget.h"
#include "viewer/shell/ViewerApp.h"

#include <QtCore/QDataStream>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>

#include <memory>

namespace kyd::test {
namespace {

// Both the enter check and the drop read use this key, so it has to equal the format name the
// dragged rows offer; otherwise the drag is refused and no drop is counted.
const QString kSearchDropType = QStringLiteral("application/oxdmviewer.searchResults");

// ---- the child side -------------------------------------------------------

// Another window of the desktop that takes search results.
class SearchDropTarget : public QWidget {
public:
    // Staying on top keeps other windows from covering the point where the pointer lets go.
    SearchDropTarget() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        // Showing the target must not take activation away from the viewer in the middle of the
        // test.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAcceptDrops(true);
        resize(120, 120);
        setStyleSheet(QStringLiteral("background: black;"));
    }
    QByteArray received;
    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Qt sends move and drop events only after an accepted enter, so a drag without this
        // format leaves the count of drops at 0.
        if (event->mimeData()->hasFormat(kSearchDropType))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        received = event->mimeData()->data(kSearchDropType);
        // Counted apart from the bytes, so that a drop with an empty payload still differs from no
        // drop.
        ++drops;
        event->acceptProposedAction();
    }
};

// State shared by the steps, which run one after another from the event loop and keep no locals
// between calls.
struct SearchDropSession {
    PluginManager* app = nullptr;
    SearchBox* box = nullptr;
    std::unique_ptr<SearchDropTarget> target;
    // Turns null once the process object is deleted; the drag step reads null as no tool running.
    QPointer<QProcess> tool;
    // Time in milliseconds at which a poll first found the tool gone, or 0 while that has not been
    // noted for the current attempt.
    qint64 toolEnd = 0;
    int attempts = 0;

    // Null until the first step has found the search box, which the stuck report has to allow for.
    SearchResultsListWidget* list() const { return box ? box->getResults()->getList() : nullptr; }
    QPoint rowCentre(int row) const
    {
        SearchResultsListWidget* rows = list();
        const QRect rect = rows->visualItemRect(rows->item(row));
        // The item's rectangle is in viewport coordinates, while the pointer moves in screen
        // coordinates. With left 0 and width 300 the point lies 100 pixels in, at half the row's
        // height.
        return rows->viewport()->mapToGlobal(QPoint(rect.left() + rect.width() / 3, rect.center().y()));
    }
};

TEST(ShellSearchDropsChild, Run)
{
    if (qEnvironmentVariableIsEmpty("KYD_TEST_RESULT"))
        GTEST_SKIP() << "only run as a child of the search drop test";
    // Static, so that the lambdas below reach both objects without capturing them and the objects
    // outlive the hook that fills them.
    static std::unique_ptr<ChildSteps> steps;
    static SearchDropSession session;
    KydStartupHooks hooks;
    hooks.applicationCreated = [](PluginManager& app) {
        answerBoxes();
        skipSplashWait(app);
    };
    hooks.beforeEventLoop = [](PluginManager& app, ViewerApp&) {
        steps = std::make_unique<ChildSteps>(app, 90000);
        ChildSteps& s = *steps;
        session.app = &app;
        // Can run before the box is known: -1 rows then means there was no list, whereas 0 means
        // an empty one.
        s.onStuck([] {
            childReport(QStringLiteral("rowsAtStuck"),
                        QString::number(session.list() ? session.list()->count() : -1));
            childReport(QStringLiteral("resultsShownAtStuck"),
                        QString::number(session.box && session.box->getResults()->isVisible()));
        });
        s.add("loaded", [&app, &s] {
            static QImage picture;
            if (!s.showsTheSample(picture))
                return false;
            session.box = static_cast<SearchBox*>(app.getMainWidget()->getSearchBox());
            session.box->getLineEdit()->setText(QStringLiteral("bracket"));
            QTest::keyClick(session.box->getLineEdit(), Qt::Key_Return);
            return true;
        });
        s.add("results", [] {
            SearchResultsListWidget* rows = session.list();
            // The drag selects rows 0 and 1, so fewer than two rows means polling again.
            if (!session.box->getResults()->isVisible() || rows->count() < 2)
                return false;
            childReport(QStringLiteral("rows"), QString::number(rows->count()));
            session.target = std::make_unique<SearchDropTarget>();
            const QRect results = session.box->getResults()->frameGeometry();
            session.target->move(results.right() + 80, results.top());
            session.target->show();
            return true;
        });
        s.add("dragged", [] {
            // Waiting for the tool comes before looking at the drops, so the step never ends while
            // the pointer is still being driven.
            if (!session.target->isVisible() || session.tool)
                return false;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (session.target->drops > 0)
                return true;
            // The drop may follow the pointer's release by a few frames.
            if (session.attempts && !session.toolEnd) {
                session.toolEnd = now;
                return false;
            }
            // If the tool is found gone at 10000, polls before 12000 only wait for a late drop;
            // the first one after that may try again.
            if (session.attempts && now - session.toolEnd < 2000)
                return false;
            // A drag the window system lost is tried again, a few times.
            if (session.attempts == 3)
                return true;
            SearchResultsListWidget* rows = session.list();
            childReport(QStringLiteral("shownBeforeAttempt%1").arg(session.attempts),
                        QString::number(session.box->getResults()->isVisible()));
            // Each attempt starts from the same two selected rows, whatever a failed drag did to
            // the selection.
            rows->clearSelection();
            rows->item(0)->setSelected(true);
            rows->item(1)->setSelected(true);
            ++session.attempts;
            // Without this reset the next attempt would be measured from the previous tool's end
            // and get no waiting time.
            session.toolEnd = 0;
            session.tool = dragWithXdotool(session.rowCentre(0), session.target->mapToGlobal(QPoint(60, 60)));
            return false;
        });
        s.add("dropped", [] {
            childReport(QStringLiteral("drops"), QString::number(session.target->drops));
            QByteArray payload = session.target->received;
            childReport(QStringLiteral("bytes"), QString::number(payload.size()));
            QDataStream stream(&payload, QIODevice::ReadOnly);
            qint32 count = -1;
            stream >> count;
            QStringList names;
            // The status check bounds a wrong count: a count of 5 followed by two ids stops after
            // the third, failed read.
            for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
                quint32 id = 0;
                stream >> id;
                names << namePath(*session.app->getDMManager(), oxDMInstanceId(id)).section(QLatin1Char('/'), -1);
            }
            // Sorting makes the parent's comparison independent of the order in which the ids were
            // written.
            names.sort();
            childReport(QStringLiteral("count"), QString::number(count));
            childReport(QStringLiteral("names"), names.join(QLatin1Char(',')));
            childReport(QStringLiteral("attempts"), QString::number(session.attempts));
            childReport(QStringLiteral("shownAfter"), QString::number(session.box->getResults()->isVisible()));
            childReport(QStringLiteral("selectedAfter"), QString::number(session.list()->selectedItems().size()));
            // The static session would otherwise keep this widget alive past the application
            // object.
            session.target.reset();
            // Deferred so that this step returns to its caller before the event loop is told to
            // quit.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return true;
        });
        s.start();
    };
    setStartupHooks(hooks);
    launchAndExit([] { steps.reset(); });
}

// ---- the parent side ------------------------------------------------------

class ShellLaunchTestSearchDrops : public ShellLaunchTest {};

TEST_F(ShellLaunchTestSearchDrops, TwoSelectedRowsDropOnAnotherWindowAsTheirInstanceIds)
{
    const ChildRun run = runChildOnTheSample(QStringLiteral("ShellSearchDropsChild.Run"));
    // Stops here because a stuck child has not reported the values checked below.
    ASSERT_FALSE(run.values.contains(QStringLiteral("stuck"))) << run.all();
    EXPECT_EQ(run.number("rows"), 2) << run.all();
    // Exactly one: 0 means every attempt was lost, 2 that a drag was delivered twice.
    EXPECT_EQ(run.number("drops"), 1) << run.all();
    // A count and two big-endian ids.
    EXPECT_EQ(run.number("bytes"), 12);
    EXPECT_EQ(run.number("count"), 2);
    EXPECT_EQ(run.value("names"), QStringLiteral("bracket_left,bracket_right"));
    EXPECT_EQ(run.number("selectedAfter"), 2) << "the drag keeps the selection";
    EXPECT_EQ(run.value("exit"), QStringLiteral("0"));
}

} // namespace
} // namespace kyd::test
