/*
 * Implements one row of the scene tree panel, used for instances, cut planes, measurements, tags
 * and the headers above them. The kind given at construction picks the fixed look from a table,
 * and a set...Data() call then fills in id, name and states. The setters compare with the stored
 * state first and mostly report whether a style class changed, so that a caller can gather several
 * changes and call restyle() once. User input arrives through the event filter on the background
 * frame and through the button slots, which pass it on to the panel, the application's actions or
 * the cut plane manager. The row listens to material and thumbnail signals only between
 * setConnected(true) and setConnected(false).
 */
#include "viewer/scenetree/SceneGraphTreeItemWidget.h"

#include "viewer/actions/detail/kydInstanceListAction.h"
#include "viewer/actions/CutPlaneActions.h"
#include "viewer/actions/ImportAction.h"
#include "viewer/scenetree/SceneGraphTreeWidget.h"
#include "viewer/scenetree/detail/SceneGraphTreeItemForm.h"

#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/database/LeafBuilderVisitor.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/renderer/ThumbnailManager.h"

#include "scenegraph/nodes/oxSpatial.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

#include <sstream>

namespace kyd {

namespace {

// The same sheet serves the container and rows that stand alone; restyle() compares the parent's
// sheet with it to tell the two cases apart.
const QString& rowStyleSheet()
{
    static const QString sheet =
        QStringLiteral(".treeItem{background:transparent;}\n.treeItem:hover{background:rgb(245,245,245);}\n\n"
                       ".treeItemSelected{ background-color: rgb(235,235,235);}\n"
                       ".treeItemSelected:hover{ background-color: rgb(235,235,235);}\n\n\n\n");
    return sheet;
}

// The fixed look of one kind of row. A null header means that the text comes later from a
// set...Data() call, and a header kind with enabled false is shown but takes no input.
struct KindLook {
    bool expand;
    bool typeIcon;
    bool quickStates;
    bool material;
    const char* header;
    bool enabled;
    // Indent in multiples of kIndentStep: level 2 gives a left margin of 2 * kIndentStep. Instance
    // rows replace it through setDepth().
    int level;
};

// Indexed by TreeItemType.
constexpr KindLook kKindLooks[kTreeItemTypeCount] = {
    {true, false, true, true, nullptr, true, 0},          {false, false, false, false, nullptr, true, 0},
    {false, false, true, true, nullptr, true, 0},         {false, true, true, false, nullptr, true, 2},
    {false, true, false, false, nullptr, true, 2},        {false, false, false, false, nullptr, true, 2},
    {true, false, false, false, "Applications", true, 0}, {false, false, false, false, "Applications", false, 0},
    {true, false, false, false, "Cut planes", true, 1},   {false, false, false, false, "Cut planes", false, 1},
    {true, false, false, false, "Measurements", true, 1}, {false, false, false, false, "Measurements", false, 1},
    {true, false, false, false, "Tags", true, 1},         {false, false, false, false, "Tags", false, 1},
};

// A tool tip is shown as rich text when it looks like markup; a name from a
// file must show as typed.
QString plainToolTip(const QString& text)
{
    // Escaping comes before wrapping, so a less-than sign in a name shows as that character. Empty
    // text stays empty, because a wrapped empty string would still count as a tool tip.
    return text.isEmpty() ? text : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

} // namespace

// The order matters: setupUi() creates the widgets that initItemType() then shows, hides and
// labels, and the frame must exist before the filter is installed on it.
SceneGraphTreeItemWidget::SceneGraphTreeItemWidget(TreeItemType kind, oxDMIApplication* application, QWidget* parent,
                                                   Qt::WindowFlags flags)
    : QWidget(parent, flags),
      mForm(std::make_unique<detail::SceneGraphTreeItemForm>()),
      mApplication(application),
      mKind(kind)
{
    // An explicit hide() keeps Qt from showing the row along with its parent; whoever places the
    // row has to show it.
    hide();
    mForm->setupUi(this);
    initItemType();
    // Clicks and hover crossings reach the frame and not the row itself, so eventFilter() picks
    // them up there.
    mForm->treeBackgroundFrame->installEventFilter(this);
    mForm->buttonFrame->hide();
}

// Defined here because destroying the unique_ptr needs the complete form type, which this file
// includes.
SceneGraphTreeItemWidget::~SceneGraphTreeItemWidget() = default;

// mId is shared by all kinds, so the kind must be checked before it is read as an instance id.
// Other kinds give the null id.
oxDMInstanceId SceneGraphTreeItemWidget::getInstanceId() const
{
    return isInstanceKind(mKind) ? oxDMInstanceId(uint32_t(mId)) : oxDMInstanceId::null;
}

// Gives 0 for any kind other than a cut plane, even when mId is set.
int SceneGraphTreeItemWidget::getCutPlaneId() const
{
    return mKind == CutPlaneItem ? mId : 0;
}

// Returns the text as shown, including a suffix such as " - empty" or " - invalid", so it is not
// always the bare name from the model.
QString SceneGraphTreeItemWidget::getName() const
{
    return mForm->treeItemLabel->text();
}

// Applies the kind's entry of the look table and puts the states into a known start, which the
// early returns of the later setters rely on.
void SceneGraphTreeItemWidget::initItemType()
{
    // The index is not checked: the kind must lie below kTreeItemTypeCount.
    const KindLook& look = kKindLooks[mKind];
    mForm->expandButton->setVisible(look.expand);
    mForm->treeItemType->setVisible(look.typeIcon);
    // The type icon and the expand area exclude each other; a kind without a type icon keeps the
    // area even if its expand button is hidden, so that labels line up.
    mForm->expandFrame->setVisible(!look.typeIcon);
    mForm->visibleStateButton->setVisible(look.quickStates);
    mForm->ghostButton->setVisible(look.quickStates);
    mForm->materialButton->setVisible(look.material);
    if (!look.enabled)
        setEnabled(false);
    // Kinds with quick buttons start as visible (state 0). The second argument picks the hint
    // rules: false for cut planes, true for the rest.
    if (look.quickStates)
        (void)setVisibilityState(0, mKind != CutPlaneItem);
    // Flag and label are set together, so setLoaded() and setTransformed() later see a real
    // difference only when the state departs from loaded and untransformed.
    mLoaded = true;
    mForm->unloadedLabel->hide();
    mTransformed = false;
    mForm->transformedLabel->hide();
    const bool empty = mKind == EmptyInstanceItem;
    setLabelClass(QStringLiteral("textItalic"), empty);
    setLabelClass(QStringLiteral("textSecondary"), empty);
    if (look.header) {
        const QString text = QCoreApplication::translate("SceneGraphTreeWidget", look.header);
        mForm->treeItemLabel->setText(text);
        mForm->treeItemLabel->setToolTip(plainToolTip(text));
    }
    mForm->treeBackgroundFrame->layout()->setContentsMargins(look.level * kIndentStep, 0, 0, 0);
    // Comes last, so that one pass covers the classes set above.
    restyle();
}

// Makes changed style classes visible, since Qt does not evaluate a sheet again when a dynamic
// property changes. Setters record a change in mClassChanged; without that flag a row inside the
// panel is left alone.
void SceneGraphTreeItemWidget::restyle()
{
    // Inside the panel the rows take the sheet from their container, set once:
    // parsing it per row made the first rows of a kind cost milliseconds each.
    // A changed class then only needs the widgets polished again.
    if (parentWidget() && parentWidget()->styleSheet() == rowStyleSheet()) {
        // A row not yet polished takes its classes when it is first shown;
        // polishing it here as well made every new row pay twice.
        if (!testAttribute(Qt::WA_WState_Polished)) {
            // Clearing the flag loses nothing: the first polish reads whatever classes the widgets
            // hold by then.
            mClassChanged = false;
            return;
        }
        // A state that changed no class leaves the look as it is; polishing
        // anyway made every row taken from a pool pay for a new look.
        if (!mClassChanged)
            return;
        mClassChanged = false;
        // These are the widgets whose look depends on classes: the frame carries treeItem or
        // treeItemSelected and the label the text classes. Unpolishing first drops the rules
        // matched for the old class.
        for (QWidget* widget :
             {static_cast<QWidget*>(this), mForm->treeBackgroundFrame, static_cast<QWidget*>(mForm->treeItemLabel)}) {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        update();
        return;
    }
    // A row outside such a container carries the sheet itself; setting it makes Qt style the row
    // and its children anew.
    setStyleSheet(rowStyleSheet());
}

// The container must set exactly this string. With any other sheet on the parent, restyle() falls
// back to a sheet per row.
const QString& SceneGraphTreeItemWidget::styleSheetOfRows()
{
    return rowStyleSheet();
}

// The widget must be a QPushButton, as the cast is not checked. The path is kept as a property, so
// the icon in use can be told later.
void SceneGraphTreeItemWidget::setIcon(QWidget* widget, const QString& path)
{
    auto* button = static_cast<QPushButton*>(widget);
    button->setIcon(detail::SceneGraphTreeItemForm::sharedIcon(path));
    button->setProperty("iconPath", path);
}

// Adds or removes one class on the label and leaves the others in place. With "textItalic" already
// present, switching it on returns false and changes nothing; switching it off removes it, sets
// mClassChanged and returns true. The look changes only at the next restyle().
bool SceneGraphTreeItemWidget::setLabelClassChanged(const QString& name, bool on)
{
    QLabel* label = mForm->treeItemLabel;
    const QVariant property = label->property("class");
    // The property may hold a single string or a list; both are read as a list, and an empty
    // string means no classes.
    QStringList classes = property.type() == QVariant::StringList
                              ? property.toStringList()
                              : (property.toString().isEmpty() ? QStringList() : QStringList{property.toString()});
    const bool has = classes.contains(name);
    if (has == on)
        return false;
    if (on)
        classes << name;
    else
        classes.removeAll(name);
    label->setProperty("class", classes);
    mClassChanged = true;
    return true;
}

void SceneGraphTreeItemWidget::setLabelClass(const QString& name, bool on)
{
    (void)setLabelClassChanged(name, on);
}

// Fills an instance row, also one that showed another instance before. The inner setters only note
// class changes, so the row is polished at most once, at the end.
void SceneGraphTreeItemWidget::setInstanceData(int id, bool expanded, bool selected, int depth, bool transformed,
                                               bool loaded, int visibility, int ghost, MaterialId material)
{
    mId = id;
    setExpanded(expanded);
    const bool selectionChanged = setSelected(selected, false);
    setDepth(depth);
    setTransformed(transformed);
    const bool loadedChanged = setLoaded(loaded);
    const bool visibilityChanged = setVisibilityState(visibility, true);
    const bool ghostChanged = setGhostState(ghost, true);
    setMaterial(material);
    // "n/a" stays as the name when there is no manager or the name found is empty.
    QString name = QCoreApplication::translate("SceneGraphTreeItemWidget", "n/a");
    if (const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr) {
        QString found;
        manager->getDatabase().getInstanceName(oxDMInstanceId(uint32_t(id)), found, name, nullptr);
        if (!found.isEmpty())
            name = found;
    }
    // Added after the lookup, so an empty instance without a name reads "n/a - empty".
    if (mKind == EmptyInstanceItem)
        name += QCoreApplication::translate("SceneGraphTreeItemWidget", " - empty");
    setName(name);
    // Depth, transformed mark, material and name change no style class and need no restyle.
    if (selectionChanged || loadedChanged || visibilityChanged || ghostChanged)
        restyle();
}

// For a cut plane the two states use the cut plane rules for icons and text hints, hence the false
// passed to both setters.
void SceneGraphTreeItemWidget::setCutPlaneData(int id, const QString& name, bool selected, const QString& iconPath,
                                               int visibility, int ghost)
{
    mId = id;
    setName(name);
    // The path stored as a property spares loading the same pixmap again on each update.
    if (mForm->treeItemType->property("iconPath").toString() != iconPath) {
        mForm->treeItemType->setPixmap(QPixmap(iconPath));
        mForm->treeItemType->setProperty("iconPath", iconPath);
    }
    // Each result gets its own variable because all three setters must run; chained with || the
    // first change would skip the rest.
    const bool a = setSelected(selected, false);
    const bool b = setVisibilityState(visibility, false);
    const bool c = setGhostState(ghost, false);
    if (a || b || c)
        restyle();
}

// An invalid measurement gets a suffix and the italic, secondary look: "Gap" becomes "Gap -
// invalid". A later valid update takes both away again.
void SceneGraphTreeItemWidget::setMeasurementData(int id, const QString& name, bool selected, const QString& iconPath,
                                                  bool valid)
{
    mId = id;
    QString text = name;
    if (!valid)
        text += QCoreApplication::translate("", " - invalid");
    setName(text);
    (void)setSelected(selected, true);
    if (mForm->treeItemType->property("iconPath").toString() != iconPath) {
        mForm->treeItemType->setPixmap(QPixmap(iconPath));
        mForm->treeItemType->setProperty("iconPath", iconPath);
    }
    // Both calls must run before the test, or a change of the first class would keep the second
    // from being set.
    const bool italic = setLabelClassChanged(QStringLiteral("textItalic"), !valid);
    const bool secondary = setLabelClassChanged(QStringLiteral("textSecondary"), !valid);
    if (italic || secondary)
        restyle();
}

// Returns whether the selection state changed; the restyle for it has already been done by then.
bool SceneGraphTreeItemWidget::setTagData(int id, const QString& name, bool selected)
{
    mId = id;
    setName(name);
    return setSelected(selected, true);
}

void SceneGraphTreeItemWidget::setHeaderData(int id, bool expanded)
{
    mId = id;
    setExpanded(expanded);
}

// Sets the arrow from the model's side. Signals are blocked so that this is not taken for a user's
// click, and the earlier blocking state is restored rather than simply switched off.
void SceneGraphTreeItemWidget::setExpanded(bool expanded)
{
    if (mForm->expandButton->isChecked() == expanded)
        return;
    const bool blocked = mForm->expandButton->blockSignals(true);
    mForm->expandButton->setChecked(expanded);
    mForm->expandButton->blockSignals(blocked);
}

// Brings the row's hover state in line with the widget at the cursor, where null means none. This
// serves cases in which Qt sends no crossing of its own.
void SceneGraphTreeItemWidget::followCursor(const QWidget* at)
{
    QWidget* const frame = mForm->treeBackgroundFrame;
    // A hidden row never counts as hovered; the frame and anything inside it do.
    const bool under = at && !isHidden() && (at == frame || frame->isAncestorOf(at));
    // An event goes out only on a real change, so repeated calls with the same widget cost little.
    if (under == frame->testAttribute(Qt::WA_UnderMouse))
        return;
    // The style sheet's hover state reads this attribute; the event shows or
    // hides the buttons as a real crossing does.
    frame->setAttribute(Qt::WA_UnderMouse, under);
    setAttribute(Qt::WA_UnderMouse, under);
    QEvent crossing(under ? QEvent::Enter : QEvent::Leave);
    // sendEvent() delivers at once and passes through eventFilter(), which shows or hides the
    // button frame before this call returns.
    QApplication::sendEvent(frame, &crossing);
    frame->update();
}

// With restyleNow false the caller must restyle if true is returned; otherwise the old background
// stays on screen.
bool SceneGraphTreeItemWidget::setSelected(bool selected, bool restyleNow)
{
    if (mSelected == selected)
        return false;
    mSelected = selected;
    mForm->treeBackgroundFrame->setProperty("class",
                                            selected ? QStringLiteral("treeItemSelected") : QStringLiteral("treeItem"));
    mClassChanged = true;
    if (restyleNow)
        restyle();
    return true;
}

// State 0 is visible, 1 hidden, and any other value shows the unknown icon. The text hints depend
// on this state and the ghost state together, so both setters refresh them.
bool SceneGraphTreeItemWidget::setVisibilityState(int state, bool instanceStyle)
{
    if (mVisibility == state)
        return false;
    mVisibility = state;
    setIcon(mForm->visibleStateButton, state == 0   ? QStringLiteral(":/icons/icons/visibility_show.png")
                                       : state == 1 ? QStringLiteral(":/icons/icons/visibility_hide.png")
                                                    : QStringLiteral(":/icons/icons/visibility_unknown.png"));
    updateTextHints(instanceStyle);
    return true;
}

// The same numbers mean different things by kind: for an instance 0 is not ghosted and 1 ghosted,
// for a cut plane 0 is enabled and 1 disabled.
bool SceneGraphTreeItemWidget::setGhostState(int state, bool instanceStyle)
{
    if (mGhost == state)
        return false;
    mGhost = state;
    QString path = QStringLiteral(":/icons/icons/visibility_unknown.png");
    if (mKind == CutPlaneItem) {
        if (state == 0)
            path = QStringLiteral(":/icons/icons/cutplane_enabled.png");
        else if (state == 1)
            path = QStringLiteral(":/icons/icons/cutplane_disabled.png");
    } else if (state == 0) {
        path = QStringLiteral(":/icons/icons/visibility_ghost_off.png");
    } else if (state == 1) {
        path = QStringLiteral(":/icons/icons/visibility_ghost_on.png");
    }
    setIcon(mForm->ghostButton, path);
    updateTextHints(instanceStyle);
    return true;
}

// Derives two label classes that are never on together. An instance with visibility 0 and ghost 1
// gets the coloured hint; with visibility 1 it gets the plain hint whatever its ghost state.
// Callers restyle afterwards.
void SceneGraphTreeItemWidget::updateTextHints(bool instanceStyle)
{
    bool hint = false;
    bool colored = false;
    if (instanceStyle || mKind != CutPlaneItem) {
        hint = mVisibility == 1;
        colored = mVisibility == 0 && mGhost == 1;
    } else {
        // For a cut plane being disabled comes first: ghost 1 gives the plain hint, while ghost 0
        // with visibility 1 gives the coloured one.
        hint = mGhost == 1;
        colored = !hint && mVisibility != 0;
    }
    setLabelClass(QStringLiteral("textHint"), hint);
    setLabelClass(QStringLiteral("textHintColored"), colored);
}

// The early return also protects the italic and secondary classes that initItemType() gives an
// empty instance: as long as the row stays loaded, they are not touched.
bool SceneGraphTreeItemWidget::setLoaded(bool loaded)
{
    if (mLoaded == loaded)
        return false;
    mLoaded = loaded;
    mForm->unloadedLabel->setVisible(!loaded);
    setLabelClass(QStringLiteral("textItalic"), !loaded);
    setLabelClass(QStringLiteral("textSecondary"), !loaded);
    return true;
}

// Only a label of its own is shown or hidden, so no class changes and no restyle follows.
void SceneGraphTreeItemWidget::setTransformed(bool transformed)
{
    if (mTransformed == transformed)
        return;
    mTransformed = transformed;
    mForm->transformedLabel->setVisible(transformed);
}

// The comparison avoids a new layout pass when the depth stays the same.
void SceneGraphTreeItemWidget::setDepth(int depth)
{
    QLayout* layout = mForm->treeBackgroundFrame->layout();
    if (layout->contentsMargins().left() != depth * kIndentStep)
        layout->setContentsMargins(depth * kIndentStep, 0, 0, 0);
}

void SceneGraphTreeItemWidget::setName(const QString& text)
{
    if (mForm->treeItemLabel->text() != text)
        mForm->treeItemLabel->setText(text);
    const QString tip = plainToolTip(text);
    if (mForm->treeItemLabel->toolTip() != tip)
        mForm->treeItemLabel->setToolTip(tip);
}

// Skips the thumbnail lookup while the same material is shown, unless the icon was marked
// outdated.
void SceneGraphTreeItemWidget::setMaterial(MaterialId material)
{
    if (material == mMaterial && !mMaterialIconOutdated)
        return;
    mMaterial = material;
    mMaterialIconOutdated = false;
    // mThumbnailId keeps its old value here, which is why onMaterialThumbnailReady() also tests
    // for the null material.
    if (material == MaterialId::null) {
        setIcon(mForm->materialButton, QStringLiteral(":/icons/icons/visibility_unknown.png"));
        return;
    }
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    const ThumbnailManager* thumbnails = mApplication ? mApplication->getThumbnailManager() : nullptr;
    // Remembered even if no pixmap exists yet, so that onMaterialThumbnailReady() can recognise
    // the one this row waits for.
    mThumbnailId = materials ? materials->getViewMaterialThumbnail(material) : 0;
    const QPixmap pixmap = thumbnails ? thumbnails->getPixmap(mThumbnailId) : QPixmap();
    // The default picture stands in until the thumbnail arrives.
    if (pixmap.isNull()) {
        setIcon(mForm->materialButton, QStringLiteral(":/Material/Material/defaultMaterial.png"));
    } else {
        mForm->materialButton->setIcon(QIcon(pixmap));
        // The icon no longer comes from a file, so the stored path is cleared.
        mForm->materialButton->setProperty("iconPath", QString());
    }
}

// Connects or disconnects the row as a whole. The guard matters because Qt would connect a second
// time on a repeated call, and each signal would then run its slot twice.
void SceneGraphTreeItemWidget::setConnected(bool connected, SceneGraphTreeWidget* panel)
{
    if (connected == mConnected)
        return;
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    ThumbnailManager* thumbnails = mApplication ? mApplication->getThumbnailManager() : nullptr;
    if (connected) {
        mPanel = panel;
        if (panel)
            connect(this, &SceneGraphTreeItemWidget::expandedChanged, panel,
                    &SceneGraphTreeWidget::onTreeItemExpandedChanged);
        // Other kinds show no material and so do not listen for thumbnails.
        if (isInstanceKind(mKind)) {
            if (materials)
                connect(materials, &kydMaterialManager::materialThumbnailIdChanged, this,
                        &SceneGraphTreeItemWidget::onMaterialThumbnailIdChanged);
            if (thumbnails)
                connect(thumbnails, &ThumbnailManager::thumbnailReady, this,
                        &SceneGraphTreeItemWidget::onMaterialThumbnailReady);
        }
    } else {
        // Uses the panel remembered when connecting, so the argument plays no part in
        // disconnecting.
        if (mPanel)
            disconnect(this, &SceneGraphTreeItemWidget::expandedChanged, mPanel,
                       &SceneGraphTreeWidget::onTreeItemExpandedChanged);
        // Null for signal and slot removes whatever connects this sender to the row, and does
        // nothing for kinds that were never connected.
        if (materials)
            disconnect(materials, nullptr, this, nullptr);
        if (thumbnails)
            disconnect(thumbnails, nullptr, this, nullptr);
    }
    mConnected = connected;
}

// When a checkable button reports a click its state has already flipped, so isChecked() is the
// wanted state. The kind goes along because the id of a header row is not an instance.
void SceneGraphTreeItemWidget::on_expandButton_clicked()
{
    emit expandedChanged(oxDMInstanceId(uint32_t(mId)), mForm->expandButton->isChecked(), mKind);
}

void SceneGraphTreeItemWidget::on_visibleStateButton_clicked()
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    if (isInstanceKind(mKind)) {
        // Hidden (1) and mixed (2) rows are shown on a click; only a fully visible one (0) is
        // hidden.
        const char* name = mVisibility == 1 || mVisibility == 2 ? "ShowAction" : "QuickHideAction";
        auto* action = qobject_cast<kydInstanceListAction*>(
            mApplication->getActionManager()->getActionByName(QString::fromLatin1(name)));
        if (!action)
            return;
        std::vector<oxDMInstanceId> unreachables;
        // The visitor writes into the action's own instance list, so the visit has to finish
        // before trigger(). The unreachable ids are collected but not used.
        LeafBuilderVisitor leaves(action->editInstances(), unreachables);
        manager->getDatabase().visitInstances(getInstanceId(), &leaves);
        action->trigger();
    } else if (mKind == CutPlaneItem) {
        // Toggles by the manager's current state, not by the row's mVisibility, which changes only
        // with the next data update.
        CutPlaneManager* planes =
            mApplication->getDMRenderer() ? mApplication->getDMRenderer()->getCutPlaneManager() : nullptr;
        if (planes)
            planes->setRenderable(mId, !planes->isRenderable(mId));
    }
}

void SceneGraphTreeItemWidget::on_ghostButton_clicked()
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    if (!manager)
        return;
    if (isInstanceKind(mKind)) {
        // Follows the visibility button: ghosted (1) and mixed (2) rows are unghosted, others
        // ghosted.
        const char* name = mGhost == 1 || mGhost == 2 ? "UnghostAction" : "QuickGhostAction";
        auto* action = qobject_cast<kydInstanceListAction*>(
            mApplication->getActionManager()->getActionByName(QString::fromLatin1(name)));
        if (!action)
            return;
        std::vector<oxDMInstanceId> unreachables;
        LeafBuilderVisitor leaves(action->editInstances(), unreachables);
        manager->getDatabase().visitInstances(getInstanceId(), &leaves);
        action->trigger();
    } else if (mKind == CutPlaneItem) {
        CutPlaneManager* planes =
            mApplication->getDMRenderer() ? mApplication->getDMRenderer()->getCutPlaneManager() : nullptr;
        if (planes)
            planes->toggleActiveCutPlane(mId);
    }
}

// Hands the row's material to the selection as the selected material; the selected instances are
// not changed here.
void SceneGraphTreeItemWidget::on_materialButton_clicked()
{
    if (!isInstanceKind(mKind) || !mApplication)
        return;
    mApplication->setActiveTool(5);
    mApplication->editSelection().setSelectedMaterialId(mMaterial);
}

// Lets the panel select this row; without a panel nothing happens. Forced means the modifier keys
// held down are ignored, so the row is selected as by a plain click.
void SceneGraphTreeItemWidget::selectTreeItemInstance(bool forced)
{
    if (!mPanel)
        return;
    const Qt::KeyboardModifiers modifiers = forced ? Qt::NoModifier : QGuiApplication::keyboardModifiers();
    // Only a tag name row passes its text; for the other kinds, kind and id must suffice.
    mPanel->selectItem(mKind, mId, mKind == TagNameItem ? mForm->treeItemLabel->text() : QString(), modifiers);
}

void SceneGraphTreeItemWidget::selectTreeItemInstance()
{
    selectTreeItemInstance(false);
}

// The signal arrives for thumbnails of other rows too, so the id is compared before a pixmap is
// fetched.
void SceneGraphTreeItemWidget::onMaterialThumbnailReady(uint thumbnail)
{
    if (thumbnail != mThumbnailId || mMaterial == MaterialId::null || !mApplication)
        return;
    if (const ThumbnailManager* thumbnails = mApplication->getThumbnailManager()) {
        const QPixmap pixmap = thumbnails->getPixmap(thumbnail);
        if (!pixmap.isNull())
            mForm->materialButton->setIcon(QIcon(pixmap));
    }
}

void SceneGraphTreeItemWidget::onMaterialThumbnailIdChanged(MaterialId material, int)
{
    if (material != mMaterial)
        return;
    // The material id is the same as before, so without this flag setMaterial() would return early
    // and keep the old thumbnail.
    mMaterialIconOutdated = true;
    setMaterial(material);
}

// Turns mouse events on the frame into selection and navigation. It returns false throughout, so
// the frame still handles each event itself.
bool SceneGraphTreeItemWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mForm->treeBackgroundFrame)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        mPressPosition = mouse->pos();
        mPressed = true;
        mSkipNextRelease = false;
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A release counts only if its press landed on this row and it does not end a double
        // click. Both flags are cleared for the next gesture.
        const bool skip = mSkipNextRelease || !mPressed;
        mSkipNextRelease = false;
        mPressed = false;
        // A click may wander a little: with a drag distance of 10, a release 6 right and 4 down of
        // the press still selects, one 7 right and 4 down does not.
        if (!skip && mouse->button() == Qt::LeftButton &&
            (mouse->pos() - mPressPosition).manhattanLength() <= QApplication::startDragDistance())
            selectTreeItemInstance(false);
        break;
    }
    case QEvent::MouseButtonDblClick: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        // The release that ends a double click is not a click of its own.
        mSkipNextRelease = true;
        // The first click of the pair has usually selected the row already; selecting again with
        // Ctrl held could undo that.
        if (!mSelected)
            selectTreeItemInstance(false);
        if (!mApplication)
            break;
        if (isInstanceKind(mKind)) {
            mApplication->gotoInstances({getInstanceId()}, false);
        } else if (mKind == CutPlaneItem) {
            const CutPlaneManager* planes =
                mApplication->getDMRenderer() ? mApplication->getDMRenderer()->getCutPlaneManager() : nullptr;
            const CutPlaneObject* plane = planes ? planes->getCutPlaneObject(mId) : nullptr;
            if (plane && mApplication->getNavigationManager())
                mApplication->getNavigationManager()->moveToCenterOfInterest(plane->getPositionWorld(), 500, true);
        }
        break;
    }
    case QEvent::Enter: mForm->buttonFrame->show(); break;
    case QEvent::Leave: mForm->buttonFrame->hide(); break;
    default: break;
    }
    return false;
}

// Selection comes first because the menu is built from the application's selection. Accepting the
// event keeps it from going on to the parent.
void SceneGraphTreeItemWidget::contextMenuEvent(QContextMenuEvent* event)
{
    selectTreeItemInstance(true);
    private_ContextMenuEvent();
    event->accept();
}

// Builds the menu for instances and cut planes; for other kinds it stays null, and the panel is
// still called with that null and the kind.
void SceneGraphTreeItemWidget::private_ContextMenuEvent()
{
    QMenu* menu = nullptr;
    kydActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
    if (isInstanceKind(mKind) && actions) {
        menu = new QMenu;
        const std::vector<oxDMInstanceId>& selection = mApplication->getSelection().getInstances();
        // Adds an action by name and returns it, or null if there is none. qobject_cast passes
        // null through, so a missing action just leaves its entry out.
        auto add = [&](const char* name) -> kydAction* {
            kydAction* action = actions->getActionByName(QString::fromLatin1(name));
            if (action)
                menu->addAction(action);
            return action;
        };
        // Show and Hide are each left out only if they would change nothing: state 0 offers Hide,
        // 1 offers Show, and mixed (2) offers both. The ghost entries follow the same pattern.
        if (mVisibility != 0)
            if (auto* show = qobject_cast<kydInstanceListAction*>(add("ShowAction")))
                show->setInstances(selection);
        if (mVisibility != 1)
            add("QuickHideAction");
        if (mGhost != 1)
            add("QuickGhostAction");
        if (mGhost != 0)
            if (auto* unghost = qobject_cast<kydInstanceListAction*>(add("UnghostAction")))
                unghost->setInstances(selection);
        menu->addSeparator();
        if (auto* only = qobject_cast<kydInstanceListAction*>(add("ShowOnly"))) {
            // Works on a copy, since the row's own id is appended; that id may then occur twice if
            // the row is in the selection.
            std::vector<oxDMInstanceId> ids = selection;
            ids.push_back(getInstanceId());
            only->setInstances(ids);
        }
        add("ShowAllAction");
        menu->addSeparator();
        add("TagAction");
        if (auto* import = qobject_cast<ImportAction*>(add("ImportAction")))
            if (const oxDMManager* manager = mApplication->getDMManager())
                import->setComponentId(manager->getComponentId(getInstanceId()));
        // QMenu::addMenu() does not take ownership, so the submenu outlives this menu and can be
        // added again next time.
        if (mContextSubMenu) {
            menu->addSeparator();
            menu->addMenu(mContextSubMenu);
        }
    } else if (mKind == CutPlaneItem) {
        const oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
        const CutPlaneManager* planes = renderer ? renderer->getCutPlaneManager() : nullptr;
        // The panel adds its own Delete, which acts on the selected plane.
        if (const CutPlaneObject* plane = planes ? planes->getCutPlaneObject(mId) : nullptr)
            menu = createCutPlaneContextMenu(mApplication, mId, plane->getType(), false);
    }
    // The menu has no parent: it is handed to the panel, or deleted here if there is none.
    if (mPanel)
        mPanel->showContextMenu(menu, mKind);
    else
        delete menu;
}

// Puts the metadata of the instance's scene node into the row's tool tip; a row without a node
// gets an empty one.
void SceneGraphTreeItemWidget::debugMetadata()
{
    const oxDMManager* manager = mApplication ? mApplication->getDMManager() : nullptr;
    const ox::oxSpatial* spatial =
        manager && isInstanceKind(mKind) ? manager->getInstanceSpatial(getInstanceId()) : nullptr;
    setToolTip(spatial ? QString::fromStdString(oxDMManager::PrintMetadata(spatial)) : QString());
}

void SceneGraphTreeItemWidget::debugLocalMatrix()
{}
void SceneGraphTreeItemWidget::debugWorldMatrix()
{}
void SceneGraphTreeItemWidget::debugDecomposeWorldMatrix()
{}

} // namespace kyd
