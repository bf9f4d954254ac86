// The material editor of the materials tool in the started viewer: its rows,
// the edit dialog and the panel, on the real main window, material manager,
// thumbnail manager and undo stack, with materials collected from painted
// boxes as a load collects them.

#include "kydIllustrateFixture.h"
#include "kydViewerLook.h"

#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/materials/KydMaterialEditorWidget.h"
#include "viewer/materials/KydMaterialLibraryWidget.h"
#include "viewer/materials/KydMaterialLibraryWidgetItem.h"
#include "viewer/materials/KydMaterialWidget.h"
#include "viewer/materials/KydMaterialWidgetModel.h"
#include "viewer/materials/oxFlowLayoutWidgetInfinite.h"
#include "viewer/picking/KydSelectMaterialPickListener.h"

#include "glview/widgets/ColorDialog.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/RendererMetaData.h"
#include "kernel/renderer/ThumbnailManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QPixmapCache>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QGraphicsView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace kyd::test {
namespace {

using MaterialGrid = KydMaterialEditorWidget::Grid;

// Colours that survive the dialog's 8-bit colour unchanged.
Wm4::ColorRGB exactColour(int r, int g, int b)
{
    // Dividing by 255 keeps the round trip whole: 200 becomes about 0.784, and times 255 it rounds
    // to 200 again. The tests can therefore compare colours for equality, without a tolerance.
    return Wm4::ColorRGB(float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f);
}

// A snapshot by value of what defines a material. One taken before a preview keeps the old values
// while the material itself changes, and expectSameFields() compares it with a later one.
struct MaterialFields {
    Wm4::ColorRGB diffuse, ambient, specular, emissive;
    float shininess = 0, alpha = 0, specularLevel = 0;
    QString name;
    int type = 0;
};

// Starts the viewer with one view and the materials tool active, so that a test finds the editor
// made and visible. A test usually calls paint() first and then works on rows or the dialog
// through the ids it returns.
class GuiMaterialEditor : public IllustrateTest {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base leaves only the base's function, so the failure has to be
        // asked for here before anything of the viewer is touched.
        IllustrateTest::SetUp();
        if (HasFatalFailure())
            return;
        setViews({QStringLiteral("View")});
        editor = qobject_cast<KydMaterialEditorWidget*>(toolBar().getMaterialEditor());
        ASSERT_NE(editor, nullptr);
        // Rows are looked up by visibility in rowOf(), so the tool has to be active and its panel
        // showing before a test begins.
        toolBar().setActiveTool(IllustrateToolMaterials);
        ASSERT_TRUE(editor->isVisible());
    }
    void TearDown() override
    {
        // The editor is still null when SetUp() stopped early, or in the late fixture before its
        // tool button is clicked. A dialog left open by a failed test is rejected first, which
        // ends its edit before the base tears down.
        if (editor && editor->getMaterialLibraryWidget()->isVisible())
            editor->getMaterialLibraryWidget()->reject();
        IllustrateTest::TearDown();
    }

    kydMaterialManager& materials() { return *application().getMaterialManager(); }
    // This and dialog() dereference the editor, so they may be used only once it is set; the late
    // fixture sets it in the test body.
    MaterialGrid& grid() { return *editor->getGrid(); }
    KydMaterialLibraryWidget& dialog() { return *editor->getMaterialLibraryWidget(); }

    // Leaves of one group, each painted its own colour; the materials the
    // collection made for them, in leaf order.
    std::vector<MaterialId> paint(const std::vector<Wm4::ColorRGB>& colours)
    {
        // Builds leaves in the database and a scene whose nodes name those leaves, then lets the
        // material manager collect from the scene. The result runs parallel to the colours: ids[1]
        // belongs to leaves[1] and to the second colour.
        oxDMDatabase& database = application().getDMManager()->editDatabase();
        const oxDMInstanceId group = addInstance(database, oxDMInstanceId::null, "group");
        ox::oxPointer<ox::oxNode> scene = new ox::oxNode;
        // The leaves belong to the latest call; a second paint() in one test replaces them, while
        // the earlier scenes stay held.
        leaves.clear();
        for (const Wm4::ColorRGB& colour : colours) {
            const oxDMInstanceId leaf = addInstance(database, group, "leaf");
            auto* node = new ox::oxNode;
            auto* metadata = new RendererMetaData;
            // The instance id in the metadata ties the node to its leaf. The lookup by leaf
            // further down depends on it.
            metadata->setInstanceId(leaf);
            node->setMetadata(metadata);
            ox::oxPointer<ox::oxGeometry> geometry = ox::test::makeBoxGeometry({1, 1, 1});
            auto* shading = new ox::oxMaterialState;
            shading->setDiffuse(colour);
            geometry->setMaterialState(shading, false);
            node->attachChild(geometry.get());
            scene->attachChild(node);
            leaves.push_back(leaf);
        }
        // The local pointer ends with this function; the member keeps its own reference to the
        // scene for the rest of the test.
        scenes.push_back(scene);
        // In the model, where the selection and the material's users are looked for.
        application().getDMRenderer()->getModelRoot()->attachChild(scene.get());
        // EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(materials().collectMaterials(application().getThumbnailManager(), scene.get()));
        std::vector<MaterialId> ids;
        for (const oxDMInstanceId& leaf : leaves)
            ids.push_back(materials().getViewMaterialIdFromInstance(leaf));
        // The rows follow the collection through the event loop, so a test may look for them as
        // soon as paint() returns.
        settle();
        return ids;
    }
    void settle()
    {
        // Four rounds of 25 ms, about 100 ms together. Work that one round's events queue or start
        // on a short timer gets its turn in a later round; a single pass could stop halfway
        // through a relayout or a scroll.
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(25);
            QApplication::processEvents();
        }
    }
    KydMaterialWidgetModel* modelOf(MaterialId id)
    {
        for (KydMaterialWidgetModel* model : grid().models())
            if (model->getMaterialId() == id)
                return model;
        return nullptr;
    }
    // Finds a material by the row widget that shows it now, not by its model. The result is null
    // when no visible row shows it, as can happen in a long list that is scrolled elsewhere, so
    // callers test for null.
    KydMaterialWidget* rowOf(MaterialId id)
    {
        for (KydMaterialWidget* row : grid().itemWidgets())
            if (row->isVisible() && row->getModel() && row->getModel()->getMaterialId() == id)
                return row;
        return nullptr;
    }
    // Whether the row of the material lies in the visible part of the list.
    bool inView(MaterialId id)
    {
        KydMaterialWidget* row = rowOf(id);
        if (!row)
            return false;
        // The whole row has to fit. With a viewport 400 high and a row 45 high, a top of 355
        // counts as in view and 356 does not, nor does -1.
        const int top = row->mapTo(editor->getScrollArea()->viewport(), QPoint()).y();
        return top >= 0 && top + row->height() <= editor->getScrollArea()->viewport()->height();
    }
    std::string describe(MaterialId id)
    {
        // Text for a failing inView() check: where the list is scrolled and where the row lies. A
        // row that does not exist is shown as 0 at -1.
        QScrollBar* bar = editor->getScrollArea()->verticalScrollBar();
        KydMaterialWidget* row = rowOf(id);
        return QStringLiteral("value %1 of %2, first %3, row %4 at %5, viewport %6")
            .arg(bar->value())
            .arg(bar->maximum())
            .arg(grid().firstIndex())
            .arg(row != nullptr)
            .arg(row ? row->mapTo(editor->getScrollArea()->viewport(), QPoint()).y() : -1)
            .arg(editor->getScrollArea()->viewport()->height())
            .toStdString();
    }
    std::vector<MaterialId> marked()
    {
        // Read from the models and not from the widgets, so a marked material counts even when its
        // row is scrolled out of sight. The order is that of the list.
        std::vector<MaterialId> ids;
        for (KydMaterialWidgetModel* model : grid().models())
            if (model->isSelected())
                ids.push_back(model->getMaterialId());
        return ids;
    }
    static QPushButton* button(QWidget* parent, const char* name)
    {
        // The search goes through nested children by object name and gives null when there is no
        // such button.
        return parent->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    MaterialFields fieldsOf(MaterialId id)
    {
        MaterialFields fields;
        // Without a state the numbers keep their zeros, while name and type are still read, since
        // they come from the manager and not from the state.
        const ox::oxMaterialState* state = materials().getViewMaterialState(id);
        if (state) {
            fields.diffuse = state->getDiffuse();
            fields.ambient = state->getAmbient();
            fields.specular = state->getSpecular();
            fields.emissive = state->getEmissive();
            fields.shininess = state->getShininess();
            fields.alpha = state->getAlpha();
            fields.specularLevel = state->getSpecularLevel();
        }
        fields.name = materials().getViewMaterialName(id);
        fields.type = materials().getViewMaterialType(id);
        return fields;
    }
    static void expectSameFields(const MaterialFields& a, const MaterialFields& b)
    {
        // The comparison is exact for the floats too: a restored material has to carry the stored
        // values, not ones computed again from 8-bit colours. With EXPECT, one run reports all
        // fields that differ.
        EXPECT_EQ(a.diffuse, b.diffuse);
        EXPECT_EQ(a.ambient, b.ambient);
        EXPECT_EQ(a.specular, b.specular);
        EXPECT_EQ(a.emissive, b.emissive);
        EXPECT_EQ(a.shininess, b.shininess);
        EXPECT_EQ(a.alpha, b.alpha);
        EXPECT_EQ(a.specularLevel, b.specularLevel);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
    }
    qint64 counter(const char* path)
    {
        // Tests read a counter before and after a step and compare the difference, so what paint()
        // or duplicateDefault() counted earlier does not matter.
        return application().editActivityReport().getMap(true).editValuePath(path).toInteger();
    }
    // Makes n more materials, as "+" does, without the editor's flag.
    void duplicateDefault(int n)
    {
        // Calls the application's action directly instead of clicking the button, so these copies
        // do not stand for a material the user has just asked for.
        for (int i = 0; i < n; ++i)
            (void)application().actionDuplicateMaterial(MaterialId::defaultMaterial);
        // Clearing drops the undo steps without undoing them: the copies stay, and a test can
        // count its own steps from zero.
        stack().clear();
        settle();
    }

    // Not owned here; the tool bar hands it out.
    KydMaterialEditorWidget* editor = nullptr;
    std::vector<oxDMInstanceId> leaves;
    // Counted references that hold each painted scene until the fixture is destroyed.
    std::vector<ox::oxPointer<ox::oxNode>> scenes;
};

// The editor is made at the materials tool's first use: one made after a
// collection lists what the collection made, as one told of each would.
class GuiMaterialEditorMadeLate : public GuiMaterialEditor {
protected:
    void SetUp() override
    {
        // Calls the base of the base on purpose. GuiMaterialEditor::SetUp() asks the tool bar for
        // the editor and so would have it made before the collection.
        IllustrateTest::SetUp();
        if (HasFatalFailure())
            return;
        setViews({QStringLiteral("View")});
    }
};

TEST_F(GuiMaterialEditorMadeLate, ListsTheMaterialsCollectedBeforeIt)
{
    // findMaterialEditor() looks without making one. Null here proves that the collection below
    // runs before there is an editor to be told of it.
    ASSERT_EQ(toolBar().findMaterialEditor(), nullptr);
    std::vector<MaterialId> ids = paint({exactColour(200, 20, 20), exactColour(20, 200, 20)});
    toolBar().getButton(IllustrateToolMaterials)->click();
    editor = qobject_cast<KydMaterialEditorWidget*>(toolBar().findMaterialEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    std::vector<MaterialId> listed;
    for (KydMaterialWidgetModel* model : grid().models())
        listed.push_back(model->getMaterialId());
    // Sorted and without repeats, since two leaves may share one material. The listed ids are left
    // as they come, so the comparison also checks that the list is in ascending order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(listed, ids);
}

// ---- rows ------------------------------------------------------------------

TEST_F(GuiMaterialEditor, RowButtonsFollowTheMaterialAndTheSelection)
{
    const std::vector<MaterialId> ids = paint({exactColour(200, 40, 40)});
    struct Case {
        const char* name;
        MaterialId material;
        bool selection;
        bool deletable;
        bool applicable;
    };
    // Delete depends on the material and apply on the selection. The last two cases use the same
    // material, so that only the selection can account for the change in the apply button.
    const Case cases[] = {
        {"the default material", MaterialId::defaultMaterial, true, false, true},
        {"a material, nothing selected", ids[0], false, true, false},
        {"a material, something selected", ids[0], true, true, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.selection)
            (void)application().editSelection().setSelectionInstances({leaves[0]}, Qt::NoModifier, true, false);
        else
            application().editSelection().clearSelection();
        KydMaterialWidgetModel model(row.material);
        KydMaterialWidget widget;
        widget.setContent(&model);
        // The event is sent by hand, so the test does not depend on where the real pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&widget, &enter);
        // The widget itself is not shown, so isVisible() would be false for its children whatever
        // the row does. isHidden() tells whether the frame itself is hidden.
        EXPECT_FALSE(widget.findChild<QWidget*>(QStringLiteral("buttonFrame"))->isHidden());
        EXPECT_EQ(button(&widget, "deleteButton")->isEnabled(), row.deletable);
        EXPECT_EQ(button(&widget, "applyButton")->isEnabled(), row.applicable);
        // The row lets go of the model before both leave scope at the end of the pass.
        widget.clearContent();
    }
}

// The buttons that show while the pointer is over a row sit at its end: a
// long name is cut before them, whole in the tooltip, and gets its room back
// when the pointer leaves; a short one is never cut.
TEST_F(GuiMaterialEditor, ARowNameEndsBeforeTheButtonsOverIt)
{
    const std::vector<MaterialId> ids = paint({exactColour(200, 40, 40)});
    KydMaterialWidgetModel model(ids[0]);
    KydMaterialWidget row;
    row.setContent(&model);
    row.resize(300, 45);
    row.show();
    // The row has to be on screen and laid out, since the test compares real positions and text
    // widths.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    auto* label = row.findChild<QLabel*>(QStringLiteral("instanceLabel"));
    auto* buttons = row.findChild<QWidget*>(QStringLiteral("buttonFrame"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(buttons, nullptr);
    // The x at which the drawn text ends, in the row's coordinates: a label starting at 50 with
    // text 120 wide ends at 170. The buttons' left edge is mapped to the same coordinates below.
    const auto textEnd = [&] {
        return label->mapTo(&row, label->contentsRect().topLeft()).x() +
               label->fontMetrics().horizontalAdvance(label->text());
    };
    const QString longName = QStringLiteral("Brushed stainless steel of the lower front bracket, second revision");
    // The id passed is that of the row's own model, so the name is meant for this row.
    row.onMaterialNameChanged(longName, ids[0]);
    // At 300 pixels the long name is cut even without the buttons. This shorter form, not the full
    // name, is what has to come back when the pointer leaves.
    const QString away = label->text();
    EXPECT_TRUE(away.endsWith(QChar(0x2026))) << away.toStdString();
    EXPECT_EQ(label->toolTip(), longName);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&row, &enter);
    ASSERT_FALSE(buttons->isHidden());
    // The layout places the frame only when its events are handled; before that its x would be a
    // stale one.
    QApplication::processEvents();
    EXPECT_LE(textEnd(), buttons->mapTo(&row, QPoint(0, 0)).x()) << label->text().toStdString();
    EXPECT_LT(label->text().size(), away.size());
    EXPECT_EQ(label->toolTip(), longName);

    row.onMaterialNameChanged(QStringLiteral("Steel"), ids[0]);
    EXPECT_EQ(label->text(), QStringLiteral("Steel")) << "a short name stays whole beside the buttons";
    EXPECT_TRUE(label->toolTip().isEmpty());

    // The long name is set again while the buttons still show, so it is the leave event that has
    // to widen the text.
    row.onMaterialNameChanged(longName, ids[0]);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(label->text(), away) << "the room comes back with the buttons gone";
    row.clearContent();
}

TEST_F(GuiMaterialEditor, AClickOnTheCurrentRowLeavesNoneCurrent)
{
    const std::vector<MaterialId> ids = paint({exactColour(200, 40, 40), exactColour(40, 200, 40)});
    KydMaterialWidget* row = rowOf(ids[1]);
    ASSERT_NE(row, nullptr);
    QPushButton* body = button(row, "viewItemButton");
    // The first click makes the row current: the editor's id, the model's mark and the button's
    // checked state have to agree. The second click on the same row takes all three back.
    QTest::mouseClick(body, Qt::LeftButton);
    EXPECT_EQ(editor->getCurrentMaterialId(), ids[1]);
    EXPECT_EQ(marked(), std::vector<MaterialId>{ids[1]});
    EXPECT_TRUE(body->isChecked());

    QTest::mouseClick(body, Qt::LeftButton);
    EXPECT_EQ(editor->getCurrentMaterialId(), MaterialId::null);
    EXPECT_TRUE(marked().empty());
    EXPECT_FALSE(body->isChecked()) << "the body follows the model, not the click";
}

TEST_F(GuiMaterialEditor, SelectingTheUsersOfAnUnusedMaterialEmptiesTheSelection)
{
    const std::vector<MaterialId> ids = paint({exactColour(200, 40, 40)});
    duplicateDefault(1);
    // A new material is appended, so the copy is the last model. No leaf was painted with it,
    // which is why its users are an empty set.
    const MaterialId unused = grid().models().back()->getMaterialId();
    ASSERT_NE(unused, ids[0]);
    (void)application().editSelection().setSelectionInstances({leaves[0]}, Qt::NoModifier, true, false);
    // Something has to be selected beforehand, or the empty selection at the end would prove
    // nothing.
    ASSERT_FALSE(application().getSelection().isEmpty());
    KydMaterialWidget* row = rowOf(unused);
    ASSERT_NE(row, nullptr);
    button(row, "selectButton")->click();
    EXPECT_TRUE(application().getSelection().isEmpty());
    EXPECT_EQ(editor->getCurrentMaterialId(), unused) << "the row became current first";

}

// Sends a press and a move to a row and reports the data of the drag that
// the move started, or nothing.
struct MaterialDragProbe {
    bool started = false;
    QByteArray bytes;
    QStringList formats;
    void run(KydMaterialWidget& row, Qt::MouseButton button, int distance)
    {
        // QDrag::exec() runs an event loop of its own inside the sending of the move event. The
        // timer fires in that loop, reads the drag's data and cancels it, so that the call
        // returns. If no drag starts, no event loop runs between start and stop, and the probe
        // keeps its empty values.
        QTimer catcher;
        catcher.setInterval(20);
        QObject::connect(&catcher, &QTimer::timeout, [&] {
            if (QDrag* drag = row.findChild<QDrag*>()) {
                started = true;
                formats = drag->mimeData()->formats();
                bytes = drag->mimeData()->data(QStringLiteral("application/kydMaterial.MaterialId"));
                QDrag::cancel();
            }
        });
        catcher.start();
        QWidget* body = row.findChild<QWidget*>(QStringLiteral("viewItemButton"));
        const QPoint from(30, 20);
        QMouseEvent press(QEvent::MouseButtonPress, from, body->mapToGlobal(from), button, button, Qt::NoModifier);
        QApplication::sendEvent(body, &press);
        // A purely horizontal move, so its length is exactly the distance given and the limit can
        // be tested to the pixel.
        const QPoint to = from + QPoint(distance, 0);
        // As Qt reports moves: no button caused the event, and the held one is in the set of
        // buttons.
        QMouseEvent move(QEvent::MouseMove, to, body->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(body, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, body->mapToGlobal(to), button, Qt::NoButton,
                            Qt::NoModifier);
        // Ends the press also when no drag began, so the button is not left held down.
        QApplication::sendEvent(body, &release);
        catcher.stop();
    }
};

TEST_F(GuiMaterialEditor, ARowDragCarriesTheMaterialIdInDigits)
{
    // Taken from the application, since the distance is a setting. The limit itself counts as far
    // enough: with a distance of 10, a move of 10 drags and one of 9 does not.
    const int far = QApplication::startDragDistance();
    struct Case {
        const char* name;
        Qt::MouseButton button;
        int distance;
        bool drags;
    };
    const Case cases[] = {
        {"left button, far enough", Qt::LeftButton, far, true},
        {"below the drag distance", Qt::LeftButton, far - 1, false},
        {"right button", Qt::RightButton, far + 10, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Only the id matters for the drag, so the model is made for a number without painting a
        // material.
        KydMaterialWidgetModel model{MaterialId(12)};
        KydMaterialWidget widget;
        widget.resize(300, 45);
        widget.setContent(&model);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        MaterialDragProbe probe;
        probe.run(widget, row.button, row.distance);
        EXPECT_EQ(probe.started, row.drags);
        if (row.drags) {
            EXPECT_EQ(probe.formats, QStringList{QStringLiteral("application/kydMaterial.MaterialId")});
            // The id travels as decimal text, the two characters 1 and 2, and not as the bytes of
            // an integer.
            EXPECT_EQ(probe.bytes, QByteArray("12"));
        }
        widget.clearContent();
    }
}

TEST_F(GuiMaterialEditor, ARowShowsItsThumbnailOnceItIsDrawn)
{
    const std::vector<MaterialId> ids = paint({exactColour(230, 20, 20)});
    KydMaterialWidget* row = rowOf(ids[0]);
    ASSERT_NE(row, nullptr);
    // The id of the thumbnail the row waits for. Zero would mean that it waits for none, and the
    // announcements below could not reach it.
    const uint awaited = uint(row->getAwaitedThumbnailId());
    ASSERT_NE(awaited, 0u);
    // The manager publishes a drawn thumbnail through the pixmap cache and
    // announces it.
    QPixmap drawn(64, 64);
    drawn.fill(QColor(230, 20, 20));
    // The cache key is the awaited id in decimal. The pixmap has to be there before the signal,
    // since the row fetches it when it hears its id.
    ASSERT_TRUE(QPixmapCache::insert(QString::number(awaited), drawn));
    ThumbnailManager* thumbnails = application().getThumbnailManager();
    // The awaited pixmap is already in the cache at this point, so a row that ignored the
    // announced id would show it too early.
    emit thumbnails->thumbnailReady(awaited + 1);
    auto* shown = row->findChild<QLabel*>(QStringLiteral("materialIcon"));
    EXPECT_NE(shown->pixmap(Qt::ReturnByValue).toImage().pixelColor(10, 10), QColor(230, 20, 20))
        << "another thumbnail's announcement changes nothing";
    emit thumbnails->thumbnailReady(awaited);
    auto* icon = row->findChild<QLabel*>(QStringLiteral("materialIcon"));
    const QImage picture = icon->grab().toImage();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Red lies at both ends of the hue circle, hence two ranges. The drawn colour 230, 20,
            // 20 has hue 0 and a saturation of about 233 and counts; greys have no saturation and
            // do not. Half the icon is enough, which leaves room for a border.
            red += pixel.hsvSaturation() > 120 && (pixel.hsvHue() < 15 || pixel.hsvHue() > 345) ? 1 : 0;
        }
    EXPECT_GT(red, picture.width() * picture.height() / 2) << "the material's thumbnail";
}

// ---- the edit dialog -------------------------------------------------------

TEST_F(GuiMaterialEditor, LoadingKeepsTheFirstDefinitionAndSelectsTheTypeItem)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    // The state to come back to, taken before the dialog has loaded or previewed anything.
    const MaterialFields before = fieldsOf(ids[0]);
    ASSERT_LT(before.type, 0) << "a collected material comes from no library entry";
    dialog().setMaterialId(ids[0]);
    EXPECT_EQ(dialog().getSelectedItem(), -1);
    for (KydMaterialLibraryWidgetItem* item : dialog().getItems())
        EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(dialog().getColor(), QColor(100, 150, 200));

    dialog().show();
    QTest::mouseClick(dialog().getItems()[2], Qt::LeftButton);
    EXPECT_EQ(materials().getViewMaterialType(ids[0]), 2) << "previewed";
    // Loading the same material again in the middle of an edit must not take the previewed state
    // for the original. If it did, item 2 would be selected here and Cancel would keep the
    // preview.
    dialog().setMaterialId(ids[0]);
    EXPECT_EQ(dialog().getSelectedItem(), -1) << "the type kept at the first load";
    QTest::mouseClick(dialog().cancelButton(), Qt::LeftButton);
    expectSameFields(fieldsOf(ids[0]), before);
}

TEST_F(GuiMaterialEditor, PreviewsMarkTheTitleAndShowOnTheMaterial)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    const QString name = materials().getViewMaterialName(ids[0]);
    dialog().setMaterialId(ids[0]);
    dialog().show();
    EXPECT_EQ(dialog().getTitle(), "Edit material");

    auto* edit = static_cast<QLineEdit*>(dialog().nameLineEdit());
    edit->setFocus();
    QTest::keyClicks(edit, "X");
    EXPECT_EQ(dialog().getTitle(), "Edit material *");
    EXPECT_EQ(materials().getViewMaterialName(ids[0]), name) << "a typed name waits for the next preview";

    // A cancelled colour dialog still previews, and so brings the name.
    QTimer closer;
    // The colour dialog is modal, so the click that opens it does not return until it closes. The
    // timer runs in the dialog's event loop and rejects it; without it the test would hang.
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* colours = qobject_cast<ox::ColorDialog*>(QApplication::activeModalWidget()))
            colours->reject();
    });
    closer.start();
    QTest::mouseClick(dialog().colorButton(), Qt::LeftButton);
    closer.stop();
    EXPECT_EQ(materials().getViewMaterialName(ids[0]), name + "X");
    EXPECT_EQ(materials().getViewDiffuseColor(ids[0]), exactColour(100, 150, 200));

    // Choosing a type previews the library entry, but the diffuse colour stays that of the dialog,
    // not the entry's own.
    QTest::mouseClick(dialog().getItems()[1], Qt::LeftButton);
    EXPECT_EQ(materials().getViewMaterialType(ids[0]), 1);
    EXPECT_EQ(materials().getViewDiffuseColor(ids[0]), exactColour(100, 150, 200)) << "in the dialog's colour";
    EXPECT_EQ(dialog().getTitle(), "Edit material *");
    EXPECT_EQ(stack().count(), 0) << "previews make no undo step";
}

TEST_F(GuiMaterialEditor, CancelAndCloseRestoreTheMaterialExactly)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    const char* closers[] = {"cancelButton", "closeButton"};
    for (const char* closer : closers) {
        SCOPED_TRACE(closer);
        // Taken anew in each pass, so the second closer is held against the state that the first
        // one left.
        const MaterialFields before = fieldsOf(ids[0]);
        dialog().setMaterialId(ids[0]);
        dialog().show();
        // Both the name and the type are changed, so that a restore of just one of them would
        // show.
        QTest::keyClicks(static_cast<QLineEdit*>(dialog().nameLineEdit()), "Brass");
        QTest::mouseClick(dialog().getItems()[3], Qt::LeftButton);
        ASSERT_EQ(materials().getViewMaterialType(ids[0]), 3);
        QTest::mouseClick(button(&dialog(), closer), Qt::LeftButton);
        EXPECT_FALSE(dialog().isVisible());
        expectSameFields(fieldsOf(ids[0]), before);
        EXPECT_EQ(stack().count(), 0);
        // After closing, the dialog edits nothing: its id is null and the title has lost its star,
        // ready for the next setMaterialId().
        EXPECT_EQ(dialog().getEditedMaterialId(), MaterialId::null);
        EXPECT_EQ(dialog().getTitle(), "Edit material");
    }
}

TEST_F(GuiMaterialEditor, OkCommitsOneUndoStepOnlyForAChange)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    const MaterialFields before = fieldsOf(ids[0]);
    dialog().setMaterialId(ids[0]);
    dialog().show();
    // OK on an untouched material ends the edit without a command, so the undo stack holds no
    // empty step.
    QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
    EXPECT_EQ(stack().count(), 0) << "nothing changed";
    expectSameFields(fieldsOf(ids[0]), before);

    // OK has ended the first edit, so the material has to be loaded again before the second.
    dialog().setMaterialId(ids[0]);
    dialog().show();
    QTest::mouseClick(dialog().getItems()[2], Qt::LeftButton);
    QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
    ASSERT_EQ(stack().count(), 1);
    EXPECT_EQ(stack().text(0), QString("Change material of \"%1\"").arg(before.name));
    EXPECT_EQ(materials().getViewMaterialType(ids[0]), 2);
    // The preview had already changed the material when OK was clicked. Undo must therefore return
    // to the definition from before the edit, not to the one found at the click.
    stack().undo();
    expectSameFields(fieldsOf(ids[0]), before);
}

TEST_F(GuiMaterialEditor, ReturnKeepsTheDialogOpenAndEscapeCancels)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    const MaterialFields before = fieldsOf(ids[0]);
    dialog().setMaterialId(ids[0]);
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter};
    for (const Qt::Key key : keys) {
        SCOPED_TRACE(key);
        dialog().nameLineEdit()->setFocus();
        // The key goes to the name field and then to the dialog itself, since either could treat
        // it as a press of a default button. The edit has to stay open and keep its material.
        QTest::keyClick(dialog().nameLineEdit(), key);
        QTest::keyClick(&dialog(), key);
        EXPECT_TRUE(dialog().isVisible());
        EXPECT_EQ(dialog().getEditedMaterialId(), ids[0]);
    }
    EXPECT_EQ(stack().count(), 0);

    // From the name field, as from anywhere in the dialog: the edit and its
    // preview are thrown away as by Cancel.
    for (const bool fromName : {true, false}) {
        SCOPED_TRACE(fromName ? "from the name" : "from the dialog");
        dialog().setMaterialId(ids[0]);
        dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
        // A preview is made first, so that Escape has something to take back.
        QTest::mouseClick(dialog().getItems()[2], Qt::LeftButton);
        ASSERT_EQ(materials().getViewMaterialType(ids[0]), 2) << "previewed";
        QWidget* target = fromName ? dialog().nameLineEdit() : static_cast<QWidget*>(&dialog());
        if (fromName)
            target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(dialog().isVisible());
        EXPECT_EQ(dialog().getEditedMaterialId(), MaterialId::null);
        expectSameFields(fieldsOf(ids[0]), before);
    }
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(GuiMaterialEditor, AFailingCommitPutsTheMaterialBack)
{
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    const MaterialFields before = fieldsOf(ids[0]);
    dialog().setMaterialId(ids[0]);
    dialog().show();
    // The preview succeeds while the library is still filled, so the material differs from its
    // first definition when the commit fails.
    QTest::mouseClick(dialog().getItems()[1], Qt::LeftButton);
    ASSERT_EQ(materials().getViewMaterialType(ids[0]), 1);
    // The library entries are gone when OK builds the definition.
    auto& library = const_cast<MaterialLibrary&>(materials().getMaterialLibrary());
    // The manager hands out its library as const, hence the cast. Emptying it between the preview
    // and OK makes the commit fail.
    library.finalizeMaterialLibrary();
    QTest::mouseClick(dialog().okButton(), Qt::LeftButton);
    // Filled again at once, before the checks, so that what follows finds its entries even if one
    // of the checks fails.
    EXPECT_TRUE(library.initializeMaterialLibrary());
    EXPECT_EQ(stack().count(), 0);
    expectSameFields(fieldsOf(ids[0]), before);
    EXPECT_EQ(dialog().getEditedMaterialId(), MaterialId::null) << "the dialog is idle again";
    EXPECT_EQ(dialog().getSelectedItem(), -1);
}

TEST_F(GuiMaterialEditor, TheSelectedTypeAndTheColourShow)
{
    const std::vector<MaterialId> ids = paint({exactColour(30, 160, 90)});
    dialog().setMaterialId(ids[0]);
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    QTest::mouseClick(dialog().getItems()[1], Qt::LeftButton);
    settle();
    KydMaterialLibraryWidgetItem* chosen = dialog().getItems()[1];
    KydMaterialLibraryWidgetItem* other = dialog().getItems()[0];
    const QImage ring = chosen->getIconLabel()->grab().toImage();
    // The ring is drawn over the icon label; the middle of its top pixel row lies on it. The item
    // not chosen is sampled at the same place, which shows that the colour comes from the
    // selection.
    EXPECT_EQ(QColor(ring.pixel(ring.width() / 2, 0)), QColor(50, 50, 50)) << "the ring's top";
    const QImage plain = other->getIconLabel()->grab().toImage();
    EXPECT_NE(QColor(plain.pixel(plain.width() / 2, 0)), QColor(50, 50, 50));
    EXPECT_TRUE(chosen->getNameLabel()->font().bold());
    EXPECT_FALSE(other->getNameLabel()->font().bold());
    // The style shades the button: its middle has the colour's hue.
    const QImage swatch = dialog().colorButton()->grab().toImage();
    const QColor middle(swatch.pixel(swatch.width() / 2, swatch.height() / 2));
    // Shading changes the brightness but hardly the hue: 30, 160, 90 has a hue of about 147, and 4
    // either way is allowed. The saturation check goes with it, since the hue of a near grey means
    // little.
    EXPECT_NEAR(middle.hsvHue(), QColor(30, 160, 90).hsvHue(), 4);
    EXPECT_GT(middle.hsvSaturation(), 80);
}

// ---- the panel -------------------------------------------------------------

// In the viewer's look, as the dialog shows them.
TEST_F(GuiMaterialEditor, EveryTypeNameShowsWhole)
{
    // Has to live through the whole test, since the names are measured in the fonts and margins of
    // this look.
    const ViewerLook look;
    ASSERT_TRUE(look.ready());
    const std::vector<MaterialId> ids = paint({exactColour(100, 150, 200)});
    dialog().setMaterialId(ids[0]);
    dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
    // With no items the loop below would check nothing and the test would pass.
    ASSERT_FALSE(dialog().getItems().empty());
    for (const KydMaterialLibraryWidgetItem* item : dialog().getItems()) {
        const auto* name = item->findChild<QLabel*>(QStringLiteral("materialName"));
        ASSERT_NE(name, nullptr);
        const QRect room = name->contentsRect();
        // Measured as the label draws it: on one line unless it wraps.
        const int flags = int(name->alignment()) | (name->wordWrap() ? int(Qt::TextWordWrap) : 0);
        // Wrapped text keeps to the width and grows in height, while a single line grows in width,
        // so both are compared. In a room of 80 by 30, a name that wraps to a height of 32 fails
        // by its height.
        const QRect needed = name->fontMetrics().boundingRect(room, flags, name->text());
        EXPECT_LE(needed.width(), room.width()) << name->text().toStdString();
        EXPECT_LE(needed.height(), room.height()) << name->text().toStdString();
    }
    dialog().reject();
}

TEST_F(GuiMaterialEditor, ListsEveryViewMaterialButTheDefaultOnce)
{
    const std::vector<MaterialId> ids = paint({exactColour(1, 2, 3), exactColour(4, 5, 6)});
    std::vector<MaterialId> listed;
    for (KydMaterialWidgetModel* model : grid().models())
        listed.push_back(model->getMaterialId());
    // Compared unsorted: the rows stand in the order of the painted leaves, and the default
    // material is not among them.
    EXPECT_EQ(listed, ids);
    // The signals are emitted by hand. One names the default material, which gets no row, and the
    // other a material already listed; neither may add to the two rows.
    emit materials().materialInstanciated(MaterialId::defaultMaterial);
    emit materials().materialInstanciated(ids[1]);
    EXPECT_EQ(grid().models().size(), 2u);
    // Filling the list a second time must not double it either.
    editor->initializeMaterials();
    settle();
    EXPECT_EQ(grid().models().size(), 2u);

    const qint64 deleted = counter("authoring/material/deleted");
    const qint64 count = counter("authoring/material/count");
    // A deletion of an id that is not listed changes neither the rows nor the counters; the real
    // deletion below moves both.
    emit materials().materialDeleted(MaterialId(9999));
    EXPECT_EQ(grid().models().size(), 2u);
    EXPECT_EQ(counter("authoring/material/deleted"), deleted);
    EXPECT_EQ(counter("authoring/material/count"), count);

    ASSERT_NE(rowOf(ids[0]), nullptr);
    button(rowOf(ids[0]), "deleteButton")->click();
    EXPECT_EQ(grid().models().size(), 1u);
    EXPECT_EQ(counter("authoring/material/deleted"), deleted + 1);
    EXPECT_EQ(counter("authoring/material/count"), count - 1);
    // Deleting through the row goes over the undo stack as one step.
    EXPECT_EQ(stack().count(), 1);
}

TEST_F(GuiMaterialEditor, ANewMaterialBecomesCurrentAndComesIntoView)
{
    duplicateDefault(200);
    ASSERT_EQ(grid().models().size(), 200u);
    // From the top of 200 rows the new one at the end is far out of view, so it can come into view
    // only by scrolling.
    editor->getScrollArea()->verticalScrollBar()->setValue(0);
    settle();
    const qint64 created = counter("authoring/material/created");
    const qint64 count = counter("authoring/material/count");
    QTest::mouseClick(editor->getNewMaterialButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(grid().models().size(), 201u);
    // New materials are appended, so the last model is the one just made.
    const MaterialId made = grid().models().back()->getMaterialId();
    EXPECT_EQ(editor->getCurrentMaterialId(), made);
    EXPECT_EQ(marked(), std::vector<MaterialId>{made});
    EXPECT_TRUE(inView(made)) << describe(made);
    EXPECT_EQ(counter("authoring/material/created"), created + 1);
    EXPECT_EQ(counter("authoring/material/count"), count + 1);
    // duplicateDefault() cleared the stack, so this one step is the click's.
    EXPECT_EQ(stack().count(), 1);
}

TEST_F(GuiMaterialEditor, RowsLeaveRoomForTheScrollBar)
{
    paint({exactColour(1, 2, 3)});
    QScrollArea* area = editor->getScrollArea();
    KydMaterialWidget* row = grid().itemWidgets().front();
    // A single row needs no scroll bar and takes the full width.
    EXPECT_EQ(row->width(), area->width());
    duplicateDefault(60);
    // A maximum above zero means that the rows are taller than the viewport, so the scroll bar is
    // needed.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    // The limit is checked on each row widget, the one from before the list grew included: an area
    // 300 wide leaves 288.
    for (KydMaterialWidget* each : grid().itemWidgets())
        EXPECT_EQ(each->maximumWidth(), area->width() - 12);
}

TEST_F(GuiMaterialEditor, ALibraryDragIsAcceptedAndItsDropDoesNothing)
{
    paint({exactColour(1, 2, 3)});
    QMimeData mime;
    mime.setData(QStringLiteral("application/kydMaterial.LibraryId"), "2");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events go straight to the grid, so no real drag and no pointer are needed.
    QApplication::sendEvent(&grid(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&grid(), &drop);
    // The accepted drop leaves the one painted material and makes no undo step.
    EXPECT_EQ(grid().models().size(), 1u);
    EXPECT_EQ(stack().count(), 0);

    // The same text under another format: the format decides what is accepted, not the content.
    QMimeData other;
    other.setText(QStringLiteral("2"));
    QDragEnterEvent foreign(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    // Starts out as not accepted, so that only the grid's handler could turn it into an accepted
    // one.
    foreign.setAccepted(false);
    QApplication::sendEvent(&grid(), &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

TEST_F(GuiMaterialEditor, TheProbeEndsAtTheFirstReleaseAndPicksOnlyForALeftClickInTheView)
{
    const std::vector<MaterialId> ids = paint({exactColour(1, 2, 3), exactColour(4, 5, 6)});
    QWidget* view = application().getGUI()->get3DView();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* name;
        bool inView;
        Qt::MouseButton button;
        bool picks;
    };
    const Case cases[] = {
        {"right click in the view", true, Qt::RightButton, false},
        {"left click outside the view", false, Qt::LeftButton, false},
        {"left click on empty space", true, Qt::LeftButton, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Marks a row beforehand, so that the cases without a pick can show that the mark stays as
        // it was.
        editor->onInstanciateMaterialSelected(ids[0], false);
        QTest::mouseClick(editor->getProbeButton(), Qt::LeftButton);
        ASSERT_TRUE(editor->isProbing()) << "the probe button's own release does not end it";
        // The usual picking is off while the probe waits for its click and has to be back after
        // the release, whether or not that release picked.
        EXPECT_FALSE(application().getSelection().isPickingEnabled());
        // The override cursor holds for the whole application and is kept on a stack, so the end
        // of the probe has to take it off again; hence the null check after the release.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        // The list's viewport stands for a place outside the view. A release there ends the probe
        // just the same.
        QWidget* target = row.inView ? view : editor->getScrollArea()->viewport();
        const QPoint point = target->rect().center();
        QMouseEvent release(QEvent::MouseButtonRelease, point, target->mapToGlobal(point), row.button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        EXPECT_FALSE(editor->isProbing());
        EXPECT_TRUE(application().getSelection().isPickingEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (!row.picks) {
            EXPECT_EQ(marked(), std::vector<MaterialId>{ids[0]});
            continue;
        }
        // The pick is only pending here, and its answer is the subject of the next test. The
        // picking case comes last in the table, so its pending pick cannot disturb another case.
        EXPECT_TRUE(application().getDMRenderer()->isPickPending()) << "the renderer picks at the click";
    }
}

TEST_F(GuiMaterialEditor, APickedPartMarksItsMaterialRowAndScrollsToIt)
{
    const std::vector<MaterialId> ids = paint({exactColour(1, 2, 3)});
    // Enough rows to push the first material far above the viewport once the list is scrolled to
    // its end.
    duplicateDefault(150);
    QScrollBar* bar = editor->getScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    ASSERT_FALSE(inView(ids[0]));
    // Stands in for the renderer: a listener is made for the editor and given the hits directly,
    // so the test needs no drawn picture and no pick position.
    const auto answer = [this](std::vector<KydPickingResult> hits) {
        // The renderer hands the listener the hits of the probe's pick.
        KydSelectMaterialPickListener listener(editor);
        listener.onPickingResult(hits, nullptr);
        settle();
    };
    KydPickingResult hit;
    // Only the instance is filled in; the editor gets from the leaf to the material painted on it.
    hit.instanceId = leaves[0];
    answer({hit});
    EXPECT_EQ(marked(), std::vector<MaterialId>{ids[0]});
    EXPECT_TRUE(inView(ids[0])) << describe(ids[0]);
    QPushButton* body = button(rowOf(ids[0]), "viewItemButton");
    EXPECT_TRUE(body->isChecked());
    // A row marked by a pick is current just like a clicked one, so a click on it takes the mark
    // away.
    QTest::mouseClick(body, Qt::LeftButton);
    EXPECT_TRUE(marked().empty());

    // Marks the row again, so that the empty answer after it has a mark to remove.
    answer({hit});
    answer({});
    EXPECT_TRUE(marked().empty()) << "empty space marks no row";
    EXPECT_EQ(editor->getCurrentMaterialId(), MaterialId::null);
}

} // namespace
} // namespace kyd::test
