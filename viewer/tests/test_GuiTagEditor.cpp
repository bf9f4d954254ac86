// The tag editor hosted alone: pills of the selection's tags in code-unit
// order and as wide as their names, adding a tag through the name field as
// one undo step, removing and selecting through a pill, the completer, and
// the look of pills under the viewer's style sheet.

#include "kydSceneTreeFixture.h"

#include "viewer/tags/TagEditor.h"
#include "viewer/tags/TagItem.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QStringListModel>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace kyd::test {
namespace {

using Ids = std::vector<oxDMInstanceId>;

// Runs a TagEditor on its own against a small scene and checks it both ways: tags set on the view
// must appear as pills for the selection, and clicks or typing in the editor must change tags,
// selection and undo stack. SetUp makes four boxes, gives the editor its application and shows it.
// The tests then choose boxes with select, read the editor through pills, and read the view's tag
// map through tagged.
class GuiTagEditor : public SceneTreeTest {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            boxes.push_back(addBox(*application, oxDMInstanceId(), Wm4::Vector3<float>(float(i), 0, 0)));
        // Grows with the number of instances, one element for each 16 plus one for the remainder:
        // 5 instances need 5 / 16 + 1 = 1 element, 20 need 2. Added elements start at zero.
        application->editInstanceState().resize(database().getNbInstances() / 16 + 1, 0);
        editor = std::make_unique<TagEditor>();
        editor->resize(400, 120);
        editor->setApplication(application.get());
        emit application->activeIllustrateChanged(IllustrateId(1), IllustrateId(0));
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // The editor is destroyed while the application it was given still exists.
    void TearDown() override { editor.reset(); }

    void select(const Ids& ids)
    {
        (void)application->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
    }
    std::vector<QString> pills() const
    {
        std::vector<QString> names;
        for (TagItem* item : editor->getTagItems())
            names.push_back(item->getTagName());
        return names;
    }
    // Gives an empty list for a name the map does not hold, so callers can compare without looking
    // up the tag first.
    Ids tagged(const QString& name)
    {
        const auto it = view().getTagMap().find(name);
        return it == view().getTagMap().end() ? Ids() : Ids(it->second.begin(), it->second.end());
    }

    Ids boxes;
    std::unique_ptr<TagEditor> editor;
};

TEST_F(GuiTagEditor, PillsAreSortedByCodeUnitSizedByTheirNameAndWrapBeforeTheField)
{
    view().tagInstances(QStringLiteral("alpha"), {boxes[0], boxes[1]});
    view().tagInstances(QStringLiteral("Zeta"), {boxes[1]});
    view().tagInstances(QStringLiteral("<b>mid</b> and a rather long name to wrap"), {boxes[0]});
    view().tagInstances(QStringLiteral("other"), {boxes[3]});
    // Box 3 stays outside the selection, so its tag "other" must not get a pill, while a tag held
    // by only one of the two selected boxes must.
    select({boxes[0], boxes[1]});
    // Code units put '<' (0x3C) before 'Z' (0x5A) and that before 'a' (0x61). An order that
    // ignores case would put alpha before Zeta.
    ASSERT_EQ(pills(), (std::vector<QString>{QStringLiteral("<b>mid</b> and a rather long name to wrap"),
                                             QStringLiteral("Zeta"), QStringLiteral("alpha")}));
    QCoreApplication::processEvents();
    QWidget* frame = editor->getTagItemFrame();
    auto* layout = frame->layout();
    // Three pills, then the name field and the add button, which keep the last two places.
    ASSERT_EQ(layout->count(), 5);
    EXPECT_EQ(layout->itemAt(3)->widget(), editor->getAddTagEdit());
    EXPECT_EQ(layout->itemAt(4)->widget(), editor->getAddTagButton());
    for (TagItem* item : editor->getTagItems()) {
        auto* label = item->findChild<QLabel*>(QStringLiteral("tagLabel"));
        // As plain text the <b> in a tag's name is shown and not read as markup, which also makes
        // the width measured from the raw name the right one.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The name's width in the label's own font plus a fixed 57 pixels for the rest of the
        // pill.
        EXPECT_EQ(item->getButton()->minimumWidth(),
                  QFontMetrics(label->font()).horizontalAdvance(item->getTagName()) + 57);
    }
    const std::vector<TagItem*>& items = editor->getTagItems();
    EXPECT_GT(items[2]->y(), items[0]->y()) << "the pills wrap onto a second line";

    select({});
    EXPECT_EQ(pills().size(), 3u) << "an empty selection keeps the pills";
}

TEST_F(GuiTagEditor, ReturnTagsTheSelectionAndAnEmptyFieldPushesNothing)
{
    application->macros = true;
    select({boxes[1], boxes[2]});
    editor->getAddTagButton()->click();
    QLineEdit* field = editor->getAddTagEdit();
    EXPECT_TRUE(field->isVisible());
    QTest::keyClicks(field, QStringLiteral("fresh"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(tagged(QStringLiteral("fresh")), (Ids{boxes[1], boxes[2]}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(pills(), std::vector<QString>{QStringLiteral("fresh")});
    // The cast is unchecked and holds only while the completer's model is a QStringListModel.
    const QStringList offered = static_cast<QStringListModel*>(editor->getCompleter()->model())->stringList();
    EXPECT_TRUE(offered.contains(QStringLiteral("fresh"))) << "offered at once";
    const int steps = application->stack.count();
    application->stack.undo();
    EXPECT_TRUE(tagged(QStringLiteral("fresh")).empty());

    editor->getAddTagButton()->click();
    // QLineEdit also emits this when it loses the focus, so it can arrive with nothing typed.
    emit field->editingFinished();
    EXPECT_EQ(application->stack.count(), steps) << "an empty field pushes nothing";
    EXPECT_TRUE(field->isVisible()) << "and stays open";
}

TEST_F(GuiTagEditor, APillRemovesItsTagFromTheSelectionOrSelectsItsInstances)
{
    view().tagInstances(QStringLiteral("shared"), {boxes[0], boxes[3]});
    select({boxes[0], boxes[1]});
    ASSERT_EQ(pills(), std::vector<QString>{QStringLiteral("shared")});
    auto counted = [&] {
        return application->editActivityReport().getMap(true).editValuePath("authoring/tag/selected").toInteger();
    };
    // Only the difference is compared, so the test does not depend on what the report held before.
    const int64_t before = counted();
    // The click redraws the pills: the clicked one must outlive its handler.
    QPointer<TagItem> clicked = editor->getTagItems().front();
    clicked->getButton()->click();
    // The tag's instances replace the selection: box 1 has no such tag and leaves, box 3 has it
    // and joins.
    EXPECT_EQ(application->getSelection().getInstances(), (Ids{boxes[0], boxes[3]}));
    EXPECT_EQ(counted(), before + 1);
    EXPECT_TRUE(clicked) << "not deleted inside its own click";
    EXPECT_FALSE(clicked && clicked->isVisible());
    // A deleteLater takes effect only when its DeferredDelete event is handled; sending those
    // events here stands for the return to the event loop after a click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clicked) << "gone once the click is over";
    EXPECT_EQ(pills(), std::vector<QString>{QStringLiteral("shared")});

    // The first click changed the selection, so it is set again; the front pill is also a new
    // object, since the old one is gone.
    select({boxes[0], boxes[1]});
    clicked = editor->getTagItems().front();
    clicked->getRemoveButton()->click();
    // Only selected instances lose the tag: box 0 does, box 3 outside the selection keeps it.
    EXPECT_EQ(tagged(QStringLiteral("shared")), Ids{boxes[3]});
    EXPECT_TRUE(clicked) << "not deleted inside its own click";
}

TEST_F(GuiTagEditor, APillIsDrawnWithItsBorderUnderTheViewersSheet)
{
    QFile file(QStringLiteral(":/css/css/illustrate.css"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The style sheet belongs to the one QApplication that other tests use too, so it is kept here
    // and put back at the end.
    const QString saved = qApp->styleSheet();
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    view().tagInstances(QStringLiteral("pill"), {boxes[0]});
    select({boxes[0]});
    ASSERT_EQ(pills(), std::vector<QString>{QStringLiteral("pill")});
    QTest::qWait(50);
    const QImage image = editor->grab().toImage();
    QPushButton* button = editor->getTagItems().front()->getButton();
    // The top edge in the middle of the pill, clear of its rounded ends.
    const QPoint top = button->mapTo(editor.get(), QPoint(button->width() / 2, 0));
    // Starts at the largest difference three colour channels can add up to, 765, so the first
    // pixel read can only lower it.
    int closest = 255 * 3;
    // Takes the best of the top three rows, so the border may lie a pixel or two below the edge. A
    // pixel of (219, 221, 223) differs by 2 + 0 + 2 = 4 and passes the limit of 6.
    for (int y = 0; y < 3; ++y) {
        const QColor pixel(image.pixel(top + QPoint(0, y)));
        closest = std::min(closest, qAbs(pixel.red() - 221) + qAbs(pixel.green() - 221) + qAbs(pixel.blue() - 221));
    }
    EXPECT_LE(closest, 6) << "the border rgb(221,221,221)";
    qApp->setStyleSheet(saved);
}

} // namespace
} // namespace kyd::test
