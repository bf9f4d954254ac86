/*
 * Shows and edits the selected cut plane in a side panel, or offers the four types to create when
 * none is selected. The widgets are built in code and their slots are found by object name.
 * Changes of selection, view, units or plane state all lead to refreshEditingCutPlane, which looks
 * the object up again and has setEditingCutPlane refill the fields. Orientation, flip, snapping,
 * deletion and exclusion go out through actions, while activation, display and extents are set
 * directly. Fields are filled with their signals blocked, because a value set by the panel would
 * otherwise come back as an edit by the user.
 */
#include "viewer/cutplanes/CutPlaneParameters.h"

#include "viewer/actions/CutPlaneActions.h"
#include "viewer/actions/CutPlaneExclusionActions.h"
#include "viewer/commands/CutPlaneCommands.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/widgets/EditionFrameWidget.h"
#include "viewer/widgets/SceneLength.h"

#include "glview/widgets/oxNumberSpinBox.h"

#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/selection/oxDMSelection.h"
#include "kernel/tools/GizmoManager.h"

#include "manipulation/gizmo/oxGizmoNode.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/nodes/oxCutPlaneManager.h"

#include "system/oxAssert.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_set>

namespace kyd {

using Vec3 = Wm4::Vector3<float>;
using Mat3 = Wm4::Matrix3<float>;

// Plain pointers into the widget tree, filled by buildForm. The widgets belong to their Qt
// parents, so destroying the form deletes none of them.
struct CutPlaneParameters::Form {
    QWidget* headerFrame = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QWidget* noActiveCutPlaneFrame = nullptr;
    QScrollArea* scrollArea = nullptr;
    QLabel* cutplaneTypeIcon = nullptr;
    QLabel* cutplaneNameLabel = nullptr;
    QCheckBox* activeCheckbox = nullptr;
    QCheckBox* displayCheckbox = nullptr;
    QWidget* extraParameterFrame = nullptr;
    QWidget* gapSizeFrame = nullptr;
    QWidget* boxSizeFrame = nullptr;
    ox::oxNumberSpinBox* gapSizeSpinBox = nullptr;
    std::array<ox::oxNumberSpinBox*, 3> box{};
    QWidget* orientationFrame = nullptr;
    std::array<QPushButton*, 3> axes{};
    QWidget* flipFrame = nullptr;
    QPushButton* centerButton = nullptr;
    QCheckBox* showGizmoFrame = nullptr;
    QWidget* widget_modeSelectorContainer = nullptr;
    QWidget* widget_frameEditorContainer = nullptr;
    QPushButton* alignGizmoOnFrameButton = nullptr;
    QListWidget* excludedObjectList = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
};

namespace {

// The translation context is fixed here, and has to match the one in the QT_TRANSLATE_NOOP entries
// of the type table, or those captions would not be found.
QString panelText(const char* text)
{
    return QCoreApplication::translate("CutPlaneParameters", text);
}

// Names a widget and appends it to the parent's layout, which also makes it a child of that
// parent. Calls therefore run in display order. Without a parent, or with one that has no layout,
// the caller has to place the widget itself. The name matters: automatic slot connection and the
// style sheets both find widgets by it.
template <class Widget>
Widget* namedChild(Widget* widget, const char* name, QWidget* parent = nullptr)
{
    widget->setObjectName(QString::fromLatin1(name));
    if (parent && parent->layout())
        parent->layout()->addWidget(widget);
    return widget;
}

// The layout is installed on the new frame at once, so the frame can be passed straight on as a
// parent to namedChild. It is a box layout in both cases, which the casts in buildForm rely on.
QWidget* panelFrame(const char* name, QWidget* parent, bool row)
{
    auto* widget = namedChild(new QWidget, name, parent);
    QBoxLayout* layout =
        row ? static_cast<QBoxLayout*>(new QHBoxLayout(widget)) : static_cast<QBoxLayout*>(new QVBoxLayout(widget));
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

QLabel* panelLabel(const char* name, const char* text, QWidget* parent, const char* styleClass = nullptr)
{
    auto* widget = namedChild(new QLabel(panelText(text)), name, parent);
    // A dynamic property that style sheets can select on, so that a group of widgets shares one
    // look without sharing a name.
    if (styleClass)
        widget->setProperty("class", QString::fromLatin1(styleClass));
    return widget;
}

QPushButton* panelButton(const char* name, const char* text, QWidget* parent, const char* styleClass)
{
    auto* widget = namedChild(new QPushButton(text ? panelText(text) : QString()), name, parent);
    widget->setProperty("class", QString::fromLatin1(styleClass));
    widget->setCursor(Qt::PointingHandCursor);
    return widget;
}

// The button has no text or icon of its own: both are labels in a layout inside it, which puts the
// picture above the caption. No parent is given, so the caller has to add the button to a layout.
QPushButton* cutPlaneTypeButton(const char* name, const char* icon, const char* text)
{
    auto* widget = panelButton(name, nullptr, nullptr, "raisedButton");
    widget->setFixedSize(105, 105);
    widget->setStyleSheet(QStringLiteral("QLabel{color:white}"));
    auto* layout = new QVBoxLayout(widget);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QString::fromLatin1(icon)));
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumHeight(55);
    auto* caption = new QLabel(panelText(text));
    caption->setAlignment(Qt::AlignCenter);
    caption->setMaximumHeight(32);
    layout->addWidget(picture);
    layout->addWidget(caption);
    return widget;
}

ox::oxNumberSpinBox* panelSpinBox(const char* name, QWidget* parent)
{
    auto* widget = namedChild(new ox::oxNumberSpinBox, name, parent);
    // Keeps negative lengths out of the gap and the extents. The upper limit is set later, by
    // showExtent.
    widget->setMinimum(0.0);
    widget->setSingleStep(1.0);
    return widget;
}

// Scene planes the view's cut planes hold already.
size_t scenePlanesInUse(const CutPlaneManager& planes)
{
    // Counts scene planes and not cut planes, since one cut plane can hold several and the limit
    // in createCutPlane is on scene planes. Without a list of objects the result is 0.
    size_t used = 0;
    if (const auto* objects = planes.getCutPlaneObjects())
        for (const auto& object : *objects)
            used += object->getCutPlanes().size();
    return used;
}

} // namespace

CutPlaneParameters::CutPlaneParameters(ViewerApp* controller, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Form>()), mController(controller)
{
    // Both are used without a null check from here on, through application() and manager(). The
    // cut-plane manager may be missing, and is checked wherever it is used.
    OX_ASSERT(controller && controller->getPluginManager());
    buildForm();
    PluginManager* app = application();
    connect(app, &oxDMIApplication::activeIllustrateChanged, this, &CutPlaneParameters::onActiveIllustrateChanged);
    connect(app, &oxDMIApplication::unitsChanged, this, &CutPlaneParameters::onUnitsChanged);
    // These signals carry different arguments, but the slot takes none and reads the current state
    // again, so one slot can serve them all.
    if (CutPlaneManager* planes = manager()) {
        connect(planes, &CutPlaneManager::cutPlaneSelectedIdChanged, this,
                &CutPlaneParameters::onCutPlaneSelectedIdChanged);
        connect(planes, &CutPlaneManager::cutPlaneRenderableChanged, this,
                &CutPlaneParameters::onCutPlaneSelectedIdChanged);
        connect(planes, &CutPlaneManager::cutPlaneActiveChanged, this,
                &CutPlaneParameters::onCutPlaneSelectedIdChanged);
        connect(planes, &CutPlaneManager::cutPlaneCreated, this, &CutPlaneParameters::onCutPlaneSelectedIdChanged);
        connect(planes, &CutPlaneManager::cutPlaneRemoved, this, &CutPlaneParameters::onCutPlaneSelectedIdChanged);
        connect(planes, &CutPlaneManager::cutPlaneManagerActiveChanged, this,
                &CutPlaneParameters::onCutPlaneManagerActiveChanged);
    }
    // The editor starts as a child of the panel and moves into its container when it is added to
    // the layout there.
    mFrameEditor = new EditionFrameWidget(app, this);
    mForm->widget_frameEditorContainer->layout()->addWidget(mFrameEditor);
    // Starts on the type chooser. With a null object the call returns before it reaches
    // refreshCutPlaneButtonsUI, so it may run before the normal actions below exist.
    setEditingCutPlane(nullptr);
    mForm->excludedObjectList->clear();
    // A new naming policy changes just the texts of the excluded instances, so the list is rebuilt
    // and the rest of the panel left alone.
    if (oxDMManager* model = app->getDMManager())
        connect(model, &oxDMManager::instanceNamingPolicyChanged, this, &CutPlaneParameters::refreshExcludedList);
    // One action per axis button. refreshCutPlaneButtonsUI gives each its plane, direction and
    // label again whenever the plane shown changes, so they are reused and not created per plane.
    for (auto& action : mNormalActions)
        action = new SetCutPlaneNormalAction(app);
    // Extents are single precision in the scene's unit.
    for (ox::oxNumberSpinBox* field : {mForm->gapSizeSpinBox, mForm->box[0], mForm->box[1], mForm->box[2]})
        field->setKept(keptSceneLength(*app));
    refreshUnits();
}

CutPlaneParameters::~CutPlaneParameters()
{
    // The actions belong to the panel and not to the widget tree, so they are deleted by hand.
    for (SetCutPlaneNormalAction* action : mNormalActions)
        delete action;
}

// Builds the whole widget tree from top to bottom; the order of the calls is the order on screen.
// Object names are part of the wiring: renaming a widget here breaks the slot or the style rule
// that uses its name, without a compile error.
void CutPlaneParameters::buildForm()
{
    Form& f = *mForm;
    setObjectName(QStringLiteral("CutPlaneParameters"));
    setWindowTitle(panelText("Editor"));
    resize(350, 1255);
    setStyleSheet(
        QStringLiteral("#activeCheckbox::indicator{width:24px;height:24px;}"
                       "#activeCheckbox::indicator:checked{image:url(:/icons/icons/cutplane_enabled.png);}"
                       "#activeCheckbox::indicator:unchecked{image:url(:/icons/icons/cutplane_disabled.png);}"
                       "#displayCheckbox::indicator{width:24px;height:24px;}"
                       "#displayCheckbox::indicator:checked{image:url(:/icons/icons/visibility_show.png);}"
                       "#displayCheckbox::indicator:unchecked{image:url(:/icons/icons/visibility_hide.png);}"));
    // The root layout has to exist before the first frame, since namedChild adds a widget to the
    // panel only if the panel has a layout.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    f.headerFrame = panelFrame("headerFrame", this, true);
    f.headerFrame->setFixedHeight(42);
    f.headerFrame->setStyleSheet(QStringLiteral("#headerFrame{border-bottom:1px solid rgb(201,201,201);}"));
    static_cast<QBoxLayout*>(f.headerFrame->layout())->setSpacing(6);
    f.headerFrame->layout()->setContentsMargins(9, 0, 9, 0);
    f.backButton = panelButton("backButton", nullptr, f.headerFrame, "flatButton");
    f.backButton->setFixedSize(32, 32);
    f.backButton->setIcon(QIcon(QStringLiteral(":/icons/icons/arrow_back.png")));
    panelLabel("label_8", "Cut plane", f.headerFrame, "textPrimary");
    static_cast<QBoxLayout*>(f.headerFrame->layout())->addStretch();
    f.deleteButton = panelButton("deleteButton", nullptr, f.headerFrame, "flatButton");
    f.deleteButton->setFixedSize(32, 32);
    f.deleteButton->setIcon(QIcon(QStringLiteral(":/icons/icons/delete_enabled.png")));
    f.deleteButton->setIconSize(QSize(24, 24));

    // Takes the place of the scroll area while no cut plane is selected; setEditingCutPlane shows
    // one and hides the other.
    f.noActiveCutPlaneFrame = panelFrame("noActiveCutPlaneFrame", this, false);
    // The captions are only marked for translation here. The lookup happens in cutPlaneTypeButton,
    // so the table can hold plain string pointers.
    const struct {
        const char* name;
        const char* icon;
        const char* text;
    } kTypes[] = {
        {"singleButton", ":/icons/icons/cutplane_singlePlane_white.png",
         QT_TRANSLATE_NOOP("CutPlaneParameters", "Single")},
        {"sectionButton", ":/icons/icons/cutplane_section_white.png",
         QT_TRANSLATE_NOOP("CutPlaneParameters", "Section")},
        {"quarterButton", ":/icons/icons/cutplane_quarter_white.png",
         QT_TRANSLATE_NOOP("CutPlaneParameters", "Quarter")},
        {"boxButton", ":/icons/icons/cutplane_boxing_white.png", QT_TRANSLATE_NOOP("CutPlaneParameters", "Boxing")},
    };
    auto* chooser = static_cast<QVBoxLayout*>(f.noActiveCutPlaneFrame->layout());
    chooser->setSpacing(20);
    // The stretches before and after the rows, and at both ends of each row, keep the block of
    // buttons centred when the panel grows.
    chooser->addStretch();
    for (int rowIndex = 0; rowIndex < 2; ++rowIndex) {
        auto* row = new QHBoxLayout;
        row->setSpacing(20);
        row->addStretch();
        for (int column = 0; column < 2; ++column) {
            // The table is read row by row: row 1, column 0 is entry 2, the quarter cut.
            const auto& type = kTypes[rowIndex * 2 + column];
            row->addWidget(cutPlaneTypeButton(type.name, type.icon, type.text));
        }
        row->addStretch();
        chooser->addLayout(row);
    }
    chooser->addStretch();

    f.scrollArea = namedChild(new QScrollArea, "scrollArea", this);
    f.scrollArea->setFrameShape(QFrame::NoFrame);
    f.scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below takes ownership. It already has its layout
    // by then, as QScrollArea requires for its content to show.
    QWidget* parameters = panelFrame("parametersFrame", nullptr, false);
    static_cast<QBoxLayout*>(parameters->layout())->setSpacing(9);
    f.scrollArea->setWidget(parameters);

    QWidget* title = panelFrame("cutplaneTitleFrame", parameters, true);
    f.cutplaneTypeIcon = namedChild(new QLabel, "cutplaneTypeIcon", title);
    f.cutplaneTypeIcon->setFixedSize(24, 24);
    f.cutplaneTypeIcon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/cutplane_singlePlane.png")));
    f.cutplaneNameLabel = panelLabel("cutplaneNameLabel", "Cut plane name", title);
    // A name is the user's text, never markup.
    f.cutplaneNameLabel->setTextFormat(Qt::PlainText);
    static_cast<QBoxLayout*>(title->layout())->addStretch();

    QWidget* display = panelFrame("displaySettingsFrame", parameters, false);
    panelLabel("label_10", "Display settings", display, "groupBoxTitle");
    QWidget* mainRow = panelFrame("mainCutPlaneFrame", display, true);
    f.activeCheckbox = namedChild(new QCheckBox(panelText("Cutting activated")), "activeCheckbox", mainRow);
    f.displayCheckbox = namedChild(new QCheckBox(panelText("Display")), "displayCheckbox", mainRow);

    // Holds the gap row and the extents row. At most one of the two is shown, depending on the
    // type, and the whole group is hidden for types that have neither.
    f.extraParameterFrame = panelFrame("extraParameterFrame", parameters, false);
    panelLabel("label_5", "Parameters", f.extraParameterFrame, "groupBoxTitle");
    f.gapSizeFrame = panelFrame("gapSizeFrame", f.extraParameterFrame, true);
    panelLabel("label_6", "Gap", f.gapSizeFrame)->setFixedWidth(60);
    f.gapSizeSpinBox = panelSpinBox("gapSizeSpinBox", f.gapSizeFrame);
    f.boxSizeFrame = panelFrame("boxSizeFrame", f.extraParameterFrame, true);
    QLabel* extentsLabel = panelLabel("label_7", "Extents", f.boxSizeFrame);
    extentsLabel->setFixedWidth(60);
    // Beside the first field, not in the middle of the three.
    extentsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    extentsLabel->setContentsMargins(0, 6, 0, 0);
    // One above the other: side by side, three lengths with their unit do
    // not fit the panel's width.
    QWidget* extents = panelFrame("boxExtentsFrame", f.boxSizeFrame, false);
    f.box = {panelSpinBox("boxXSpinBox", extents), panelSpinBox("boxYSpinBox", extents),
             panelSpinBox("boxZSpinBox", extents)};

    f.orientationFrame = panelFrame("orientationFrame", parameters, false);
    panelLabel("label", "Orientation", f.orientationFrame, "groupBoxTitle");
    QWidget* axisRow = panelFrame("axisFrame", f.orientationFrame, true);
    const char* const kAxisNames[] = {"axe1Button", "axe2Button", "axe3Button"};
    const char* const kAxisTexts[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        f.axes[axis] = panelButton(kAxisNames[axis], kAxisTexts[axis], axisRow, "outlinedButton");
        f.axes[axis]->setCheckable(true);
        // The buttons are not exclusive because refreshCutPlaneButtonsUI sets each on its own. Two
        // can be checked when a normal lies equally close to two axes, and none when a quarter cut
        // matches no pair.
        f.axes[axis]->setAutoExclusive(false);
    }
    f.axes[0]->setChecked(true);
    static_cast<QBoxLayout*>(axisRow->layout())->addStretch();
    f.flipFrame = panelFrame("flipFrame", axisRow, true);
    QPushButton* flip = panelButton("flipButton", "FLIP", f.flipFrame, "outlinedButton");
    flip->setMinimumWidth(75);

    QWidget* helper = panelFrame("helperWidget", parameters, false);
    panelLabel("label_9", "Position", helper, "groupBoxTitle");
    f.centerButton = panelButton("centerButton", "MOVE TO CENTER OF SELECTION", helper, "outlinedButton");
    f.centerButton->setToolTip(panelText("Move cutplane to center of the selection"));
    // Needs a selection to centre on; onSelectionChanged enables it.
    f.centerButton->setEnabled(false);
    QWidget* alignmentRow = panelFrame("alignmentFrame", helper, true);
    panelLabel("label_11", "Alignment", alignmentRow, "groupBoxTitle");
    static_cast<QBoxLayout*>(alignmentRow->layout())->addStretch();
    f.showGizmoFrame = namedChild(new QCheckBox, "showGizmoFrame", alignmentRow);
    f.widget_modeSelectorContainer = panelFrame("widget_modeSelectorContainer", helper, true);
    f.widget_modeSelectorContainer->setMinimumHeight(28);
    // Usable only while the gizmo box above is ticked; its state slot switches this container on
    // and off.
    f.widget_modeSelectorContainer->setEnabled(false);
    panelLabel("label_12", "Mode", f.widget_modeSelectorContainer);
    f.widget_frameEditorContainer = panelFrame("widget_frameEditorContainer", f.widget_modeSelectorContainer, true);
    f.widget_frameEditorContainer->setMinimumHeight(17);
    f.widget_frameEditorContainer->layout()->setContentsMargins(9, 0, 9, 0);
    f.alignGizmoOnFrameButton =
        panelButton("alignGizmoOnFrameButton", "ALIGN ON GIZMO FRAME", helper, "outlinedButton");
    f.alignGizmoOnFrameButton->setToolTip(panelText("Orient the cut plane with the current gizmo frame"));
    f.alignGizmoOnFrameButton->setEnabled(false);

    QWidget* exclusion = panelFrame("excludeObjectFrame", parameters, false);
    panelLabel("label_2", "Excluded objects list", exclusion, "groupBoxTitle");
    f.excludedObjectList = namedChild(new QListWidget, "excludedObjectList", exclusion);
    f.excludedObjectList->setFrameShape(QFrame::NoFrame);
    f.excludedObjectList->setStyleSheet(QStringLiteral("border:1px solid rgba(0,0,0,30);"));
    f.excludedObjectList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QWidget* listButtons = panelFrame("excludeButtonsFrame", exclusion, true);
    // The names are crossed on purpose: "addButton" takes the selection off
    // the list, "removeButton" puts it on.
    f.addButton = panelButton("addButton", "REMOVE", listButtons, "outlinedButton");
    f.addButton->setToolTip(panelText("Remove selection to excluded objects list"));
    f.addButton->setEnabled(false);
    f.removeButton = panelButton("removeButton", "ADD", listButtons, "outlinedButton");
    f.removeButton->setToolTip(panelText("Add selection to excluded objects list"));
    f.removeButton->setEnabled(false);
    static_cast<QBoxLayout*>(parameters->layout())->addStretch();

    // Connects slots named on_<object name>_<signal> to the children that exist at this moment. It
    // has to stay after the last widget is created and placed, since a child added later would not
    // be connected.
    QMetaObject::connectSlotsByName(this);
}

PluginManager* CutPlaneParameters::application() const
{
    return mController->getPluginManager();
}

CutPlaneManager* CutPlaneParameters::manager() const
{
    return mController->getCutPlaneManager();
}

// Looks the object up by id on each call instead of using mEditing, so an edit goes to what the
// manager has selected now. Id 0 stands for no selection.
CutPlaneObject* CutPlaneParameters::selectedObject() const
{
    CutPlaneManager* planes = manager();
    return planes && planes->getSelectedId() != 0 ? planes->editCutPlaneObject(planes->getSelectedId()) : nullptr;
}

// Returns true once the command is pushed, and false without a manager, a model or room. The test
// counts the planes the new type needs: at the limit of 16 that the message names, with 15 in use,
// a type with one plane passes and a type with two is refused.
bool CutPlaneParameters::createCutPlane(CutPlaneType type)
{
    PluginManager* app = application();
    CutPlaneManager* planes = manager();
    const oxDMManager* model = app->getDMManager();
    if (!planes || !model)
        return false;
    // Refused before an id is spent: a command for a plane the kernel will
    // not make would leave an undo step whose undo copies nothing.
    if (scenePlanesInUse(*planes) + CutPlaneObject::PlaneCount(type) > size_t(ox::oxCutPlaneManager::kMaxPlanes)) {
        if (kydGUIInterface* gui = app->getGUI())
            gui->showToastMessage(
                QCoreApplication::translate("CutPlaneManager", "Unable to create more cutplane (limit to 16)."),
                QString(), nullptr, nullptr, ViewerApp::kToastMs, 0, false);
        return false;
    }
    // The starting origin, orientation and extent are worked out before the push and handed to the
    // command, so the command carries fixed values.
    const NewCutPlaneFrame frame = newCutPlaneFrame(*app, type);
    const CutPlaneId id = planes->acquireNextCutPlaneId();
    app->pushCommand(new CreateCutPlaneCommand(planes, id, type, frame.origin, frame.orientation, frame.extent));
    return true;
}

// Works out which axis buttons match the plane's orientation, and points the three actions at the
// selected plane. It has to run before applyNormal triggers one of them, or the action would still
// refer to an earlier plane.
void CutPlaneParameters::refreshCutPlaneButtonsUI()
{
    const CutPlaneObject* object = selectedObject();
    if (!object)
        return;
    const CutPlaneId id = object->getId();
    const Mat3 R = object->getOrientationWorld();
    const auto& locals = object->getLocalPlanesTransforms();
    // Guards the indexing below against the two lists having different lengths.
    const size_t planeCount = std::min(object->getCutPlanes().size(), locals.size());
    // Absolute dot products of a normal with the three columns of the orientation. The sign is
    // dropped so that a normal and its opposite mark the same button.
    auto dots = [&](const Vec3& n) {
        return Vec3(std::fabs(n.Dot(R.GetColumn(0))), std::fabs(n.Dot(R.GetColumn(1))),
                    std::fabs(n.Dot(R.GetColumn(2))));
    };
    const CutPlaneType type = object->getType();
    if ((type == CUTPLANE_SINGLE || type == CUTPLANE_SECTION) && planeCount >= 1) {
        const Vec3 c = dots(locals[0].GetMatrix().GetColumn(0));
        // The largest value is a copy of one of the three, so the exact comparison below is sound.
        // For (0.6, 0.8, 0) just the second button is checked; two equal largest values check two
        // buttons.
        const float largest = std::max({c.X(), c.Y(), c.Z()});
        static const Vec3 kAxes[] = {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z};
        static const char* const kLabels[] = {"X", "Y", "Z"};
        for (int axis = 0; axis < 3; ++axis) {
            mNormalActions[axis]->setNormal(id, kAxes[axis], QCoreApplication::translate("", kLabels[axis]));
            mNormalActions[axis]->setChecked(c[axis] == largest);
        }
    } else if (type == CUTPLANE_QUARTER && planeCount >= 2) {
        // One bit per axis: 1 for X, 2 for Y, 4 for Z. Each of the two planes adds the bit of its
        // dominant axis, so X and Y give 3. If both planes give the same axis a single bit is
        // left, which matches no pair.
        int bits = 0;
        for (size_t k = 0; k < 2; ++k) {
            const Vec3 c = dots(locals[k].GetMatrix().GetColumn(0));
            // Ties are settled in a fixed order so that each plane adds exactly one bit. X has to
            // beat both others; Y wins a tie with X but not with Z; Z takes what is left. So (0.7,
            // 0.7, 0) counts as Y and (0, 0.7, 0.7) as Z.
            if (c.X() > c.Y() && c.X() > c.Z())
                bits |= 1;
            else if (c.Y() >= c.X() && c.Y() > c.Z())
                bits |= 2;
            else
                bits |= 4;
        }
        const Mat3 rotations[] = {Mat3::IDENTITY, Mat3(0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f),
                                  Mat3(0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f)};
        static const char* const kLabels[] = {"XY", "YZ", "ZX"};
        // Shares its index with rotations and kLabels: 3 is X with Y, 6 is Y with Z, and 5 is Z
        // with X. A change of order has to be made in all three arrays.
        static const int kBits[] = {3, 6, 5};
        for (int i = 0; i < 3; ++i) {
            mNormalActions[i]->setRotation(id, rotations[i], QCoreApplication::translate("", kLabels[i]));
            mNormalActions[i]->setChecked(bits == kBits[i]);
        }
    }
    // Copies text and check state from the actions to the buttons. A box matches neither branch
    // above and leaves the actions as they were, but its orientation group is hidden.
    for (int axis = 0; axis < 3; ++axis) {
        mForm->axes[axis]->setText(mNormalActions[axis]->text());
        mForm->axes[axis]->setChecked(mNormalActions[axis]->isChecked());
    }
    // A refresh ends gizmo alignment. The signal is left unblocked on purpose: the state slot is
    // what hides the gizmo and disables the mode selector.
    if (mForm->showGizmoFrame->isChecked())
        mForm->showGizmoFrame->setChecked(false);
}

// Connected only while the cut-plane manager is active, see onCutPlaneManagerActiveChanged.
// Updates the buttons that need a selection, moves the gizmo if it is shown, and marks the
// selected instances in the excluded list.
void CutPlaneParameters::onSelectionChanged()
{
    PluginManager* app = application();
    const oxDMSelection& selection = app->getSelection();
    const bool any = !selection.isEmpty();
    mForm->centerButton->setEnabled(any);
    mForm->addButton->setEnabled(any);
    mForm->removeButton->setEnabled(any);
    if (mForm->showGizmoFrame->isChecked()) {
        showGizmoOnSelection();
        mForm->alignGizmoOnFrameButton->setEnabled(any);
    } else {
        mForm->alignGizmoOnFrameButton->setEnabled(false);
    }
    const auto& ids = selection.getInstances();
    std::unordered_set<uint32_t> selected;
    for (const oxDMInstanceId& id : ids)
        selected.insert(id.id);
    // Without this, marking rows would run on_excludedObjectList_itemSelectionChanged, which makes
    // the marked rows the selection. With instances 5 and 9 selected and just 5 in the list, 9
    // would be dropped.
    const QSignalBlocker blocker(mForm->excludedObjectList);
    for (int row = 0; row < mForm->excludedObjectList->count(); ++row) {
        QListWidgetItem* item = mForm->excludedObjectList->item(row);
        item->setSelected(selected.count(item->data(Qt::UserRole).toUInt()) != 0);
    }
}

void CutPlaneParameters::on_centerButton_clicked()
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    // The action is found by name. The cast gives null for a missing action or one of another
    // class, and the click then does nothing. The other action slots below follow the same
    // pattern.
    if (auto* snap = qobject_cast<SnapCutPlaneAction*>(
            application()->getActionManager()->getActionByName(QStringLiteral("SnapCutPlaneAction")))) {
        // This button and the alignment button share one action and differ in the flag, so plane
        // and flag are both set before each trigger.
        snap->setCutPlane(planes->getSelectedId(), false);
        snap->trigger();
    }
}

// The ids are ignored, as refreshEditingCutPlane asks the application for the active view itself.
void CutPlaneParameters::onActiveIllustrateChanged(const IllustrateId&, const IllustrateId&)
{
    refreshEditingCutPlane();
}

void CutPlaneParameters::onCutPlaneSelectedIdChanged()
{
    refreshEditingCutPlane();
}

// Flips the plane's state instead of applying the state of the box. The two therefore have to
// agree before a click, and code that sets the box has to block its signals, as setEditingCutPlane
// does.
void CutPlaneParameters::on_activeCheckbox_stateChanged(int)
{
    CutPlaneManager* planes = manager();
    if (planes && planes->getSelectedId() != 0)
        planes->toggleActiveCutPlane(planes->getSelectedId());
}

// Negates the current visibility and does not read the box, so the same rule holds as for the
// active box.
void CutPlaneParameters::on_displayCheckbox_stateChanged(int)
{
    CutPlaneManager* planes = manager();
    if (planes && planes->getSelectedId() != 0)
        planes->setRenderable(planes->getSelectedId(), !planes->isRenderable(planes->getSelectedId()));
}

// Expects an axis from 0 to 2. The action already knows its plane from the last refresh.
void CutPlaneParameters::applyNormal(int axis)
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    mNormalActions[axis]->trigger();
    // The buttons are checkable, so a click has already flipped the one pressed. Reading the
    // states back from the plane corrects that, for example when the button of the current axis is
    // pressed again.
    refreshCutPlaneButtonsUI();
}

// Also runs when other code unticks the box, which is how the gizmo gets hidden after an
// alignment, on a refresh or when the manager goes inactive.
void CutPlaneParameters::on_showGizmoFrame_stateChanged(int state)
{
    PluginManager* app = application();
    mForm->widget_modeSelectorContainer->setEnabled(state != 0);
    // Aligning needs both the gizmo and a selection that it can stand on.
    mForm->alignGizmoOnFrameButton->setEnabled(state != 0 && !app->getSelection().isEmpty());
    GizmoManager* gizmo = app->getGizmoManager();
    if (state == Qt::Checked) {
        showGizmoOnSelection();
        // Switched on just for the Feature frame mode, but switched off below whatever the mode
        // is, so a mode changed in the meantime leaves nothing on.
        if (gizmo && gizmo->getCurrentFrameMode() == GizmoManager::Feature)
            gizmo->enableFeatureOrientationAction(true);
    } else if (gizmo) {
        gizmo->enableFeatureOrientationAction(false);
        gizmo->hideGizmo();
    }
}

void CutPlaneParameters::on_alignGizmoOnFrameButton_clicked()
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    if (auto* snap = qobject_cast<SnapCutPlaneAction*>(
            application()->getActionManager()->getActionByName(QStringLiteral("SnapCutPlaneAction")))) {
        snap->setCutPlane(planes->getSelectedId(), true);
        snap->trigger();
    }
    // Closes the gizmo through the state slot, also if the action was not found. If a refresh has
    // unticked the box already, this changes nothing and sends no signal.
    mForm->showGizmoFrame->setChecked(false);
}

void CutPlaneParameters::on_flipButton_clicked()
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    if (auto* flip = qobject_cast<FlipCutPlaneAction*>(
            application()->getActionManager()->getActionByName(QStringLiteral("FlipCutPlaneAction")))) {
        // The action is shared, so the plane is named afresh before each trigger.
        flip->setCutPlaneId(planes->getSelectedId());
        flip->trigger();
    }
}

// Common path of the two list buttons: hands the current selection and the selected plane to the
// named action. The list is not touched here; it follows the plane's excludedInstancesChanged
// signal.
void CutPlaneParameters::triggerExclusion(const char* name)
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    PluginManager* app = application();
    if (auto* action = qobject_cast<kydCutPlaneExclusionAction*>(
            app->getActionManager()->getActionByName(QString::fromLatin1(name)))) {
        action->setInstances(app->getSelection().getInstances(), planes->getSelectedId());
        action->trigger();
    }
}

void CutPlaneParameters::on_addButton_clicked()
{
    // Including an instance means that the plane cuts it again, so it leaves the excluded list.
    triggerExclusion("IncludeCutplaneAction");
}

void CutPlaneParameters::on_removeButton_clicked()
{
    triggerExclusion("ExcludeCutplaneAction");
}

void CutPlaneParameters::on_gapSizeSpinBox_valueChanged(double value)
{
    CutPlaneObject* object = selectedObject();
    if (!object)
        return;
    PluginManager* app = application();
    // The field shows application units and the object stores scene units. Going from metres to
    // millimetres, 1e36 becomes 1e39, which is past the largest float and turns into infinity.
    const float gap = app->ConvertUnits(float(value), app->getAppUnits(), app->getSceneUnits());
    // The field reaches the largest float: a value past it in scene units
    // would give the plane an infinite gap.
    if (!std::isfinite(gap)) {
        // Puts the stored gap back in the field, so that the panel does not show a value the plane
        // did not take.
        showExtent(*object);
        return;
    }
    // A section keeps its gap in the first component; showExtent reads it back from there.
    object->setExtent(Vec3(gap, 0.0f, 0.0f));
}

// Reads all three fields whichever one was edited, since the object takes its extent as one
// vector. Nothing is applied until each value has proved finite, so one bad field leaves the whole
// box as it was.
void CutPlaneParameters::applyBoxExtent()
{
    CutPlaneObject* object = selectedObject();
    if (!object)
        return;
    PluginManager* app = application();
    Vec3 extent;
    for (int axis = 0; axis < 3; ++axis) {
        extent[axis] = app->ConvertUnits(float(mForm->box[axis]->value()), app->getAppUnits(), app->getSceneUnits());
        if (!std::isfinite(extent[axis])) {
            showExtent(*object);
            return;
        }
    }
    object->setExtent(extent);
}

// Fills the gap or the box fields from the object, in application units. Single and quarter cuts
// have no extent to show, so nothing happens for them.
void CutPlaneParameters::showExtent(const CutPlaneObject& object)
{
    PluginManager* app = application();
    const Vec3 extent = object.getExtent();
    if (object.getType() == CUTPLANE_SECTION) {
        // Keeps the value set here from coming back through the valueChanged slot as an edit of
        // the plane.
        const QSignalBlocker blocker(mForm->gapSizeSpinBox);
        // Has to come before setValue, which clamps to the range: with Qt's default maximum of
        // 99.99, a gap of 250 would show as 99.99.
        mForm->gapSizeSpinBox->setMaximum(double(FLT_MAX));
        mForm->gapSizeSpinBox->setValue(double(app->ConvertUnits(extent.X())));
    } else if (object.getType() == CUTPLANE_BOXING) {
        for (int axis = 0; axis < 3; ++axis) {
            const QSignalBlocker blocker(mForm->box[axis]);
            mForm->box[axis]->setMaximum(double(FLT_MAX));
            mForm->box[axis]->setValue(double(app->ConvertUnits(extent[axis])));
        }
    }
}

void CutPlaneParameters::on_deleteButton_clicked()
{
    CutPlaneManager* planes = manager();
    if (!planes || planes->getSelectedId() == 0)
        return;
    if (auto* remove = qobject_cast<DeleteCutPlaneAction*>(
            application()->getActionManager()->getActionByName(QStringLiteral("DeleteCutPlaneAction")))) {
        // The panel does not clear itself after the trigger. It follows the manager's
        // cutPlaneRemoved signal, which leads to a refresh.
        remove->setCutPlaneId(planes->getSelectedId());
        remove->trigger();
    }
}

// Rebuilds the list from the plane being edited, and leaves it empty if there is none. The rows
// are new items and therefore start unselected. Without a model each row reads as unnamed.
void CutPlaneParameters::refreshExcludedList()
{
    QListWidget* list = mForm->excludedObjectList;
    list->clear();
    if (!mEditing)
        return;
    const oxDMManager* model = application()->getDMManager();
    for (const oxDMInstanceId& id : mEditing->getExcludedInstanceIds()) {
        QString name;
        if (model)
            model->getDatabase().getInstanceName(id, name, QString(),
                                                 &model->getDatabase().getDefaultInstanceNamingPolicy());
        auto* item = new QListWidgetItem;
        // List rows show text as it is: an unnamed instance says so in
        // italics rather than with markup.
        if (name.isEmpty()) {
            item->setText(panelText("unnamed"));
            QFont font = item->font();
            font.setItalic(true);
            item->setFont(font);
        } else {
            item->setText(name);
        }
        // The row carries the instance id because its text does not identify it: several instances
        // can share a name or have none. Both selection slots read the id back from this role.
        item->setData(Qt::UserRole, QVariant::fromValue<uint>(id.id));
        list->addItem(item);
    }
}

void CutPlaneParameters::on_excludedObjectList_itemSelectionChanged()
{
    // The selected rows are passed on as a whole, so with no row selected the list is empty. The
    // change of selection then comes back to onSelectionChanged, which blocks the list's signals,
    // and the loop ends there.
    std::vector<oxDMInstanceId> ids;
    for (const QListWidgetItem* item : mForm->excludedObjectList->selectedItems())
        ids.push_back(oxDMInstanceId(item->data(Qt::UserRole).toUInt()));
    (void)application()->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, true);
}

// The signal comes from the QObject destructor, when the derived part is already gone. The pointer
// can only be forgotten here; kept, it would be used by the disconnect in setEditingCutPlane.
void CutPlaneParameters::onEditingCutplaneDestroyed(QObject*)
{
    mEditing = nullptr;
}

void CutPlaneParameters::onUnitsChanged()
{
    // Suffix and decimals come first, because the refresh then writes the converted lengths and
    // the fields round them to the decimals in force.
    refreshUnits();
    refreshEditingCutPlane();
}

// Listens to the selection only while cut planes are active. Dropping the old connection first
// means that two activations in a row do not leave two connections; on a connection that was never
// made, the disconnect does nothing.
void CutPlaneParameters::onCutPlaneManagerActiveChanged(bool active)
{
    disconnect(mSelectionConnection);
    if (active) {
        mSelectionConnection = connect(&application()->editSelection(), &oxDMSelection::changed, this,
                                       &CutPlaneParameters::onSelectionChanged);
    } else if (mForm->showGizmoFrame->isChecked()) {
        // With the selection connection gone the gizmo could no longer follow the selection, so it
        // is closed.
        mForm->showGizmoFrame->setChecked(false);
    }
}

void CutPlaneParameters::refreshUnits()
{
    PluginManager* app = application();
    const QString suffix = QStringLiteral(" ") + app->getAppUnitsName();
    const int decimals = int(app->getAppUnitsNbDecimals());
    QDoubleSpinBox* const boxes[] = {mForm->gapSizeSpinBox, mForm->box[0], mForm->box[1], mForm->box[2]};
    for (QDoubleSpinBox* box : boxes) {
        // setDecimals rounds the value and can report a change. Going from three decimals to one,
        // 12.345 would become 12.3 and be written to the plane, though only the display changed.
        const QSignalBlocker blocker(box);
        box->setSuffix(suffix);
        box->setDecimals(decimals);
    }
}

// Called when the gizmo box is ticked and again on each change of selection while it stays ticked.
void CutPlaneParameters::showGizmoOnSelection()
{
    PluginManager* app = application();
    GizmoManager* gizmo = app->getGizmoManager();
    const oxDMManager* model = app->getDMManager();
    if (!gizmo || !model)
        return;
    std::vector<ox::oxSpatial*> spatials;
    // Instances without a scene node are skipped. A selection can therefore be non-empty and still
    // give no nodes, in which case the gizmo is hidden below.
    for (const oxDMInstanceId& id : app->getSelection().getInstances())
        if (ox::oxSpatial* spatial = model->getInstanceSpatial(id))
            spatials.push_back(spatial);
    gizmo->setGizmoMode(GizmoManager::GizmoMode(0));
    if (spatials.empty()) {
        gizmo->hideGizmo();
        return;
    }
    if (ox::oxGizmoNode* node = gizmo->editGizmoNode())
        node->setDirty(64, true, false);
    gizmo->showGizmo(spatials);
    gizmo->updateCustomOrientation();
}

// Switches the panel to an object, or to the type chooser for null. It is also called with the
// object already shown, as a full reload, so each step has to bear repeating.
void CutPlaneParameters::setEditingCutPlane(CutPlaneObject* object)
{
    // Without this, each reload of the same object would add another set of the three connections
    // below, and one change would refresh the panel several times over.
    if (mEditing)
        disconnect(mEditing, nullptr, this, nullptr);
    Form& f = *mForm;
    f.backButton->setVisible(object != nullptr);
    f.scrollArea->setVisible(object != nullptr);
    f.deleteButton->setVisible(object != nullptr);
    f.noActiveCutPlaneFrame->setVisible(object == nullptr);
    // Set before the rest is filled in, because refreshExcludedList reads mEditing and not the
    // argument.
    mEditing = object;
    if (!object) {
        f.excludedObjectList->clear();
        return;
    }
    connect(object, &QObject::destroyed, this, &CutPlaneParameters::onEditingCutplaneDestroyed);
    connect(object, &CutPlaneObject::excludedInstancesChanged, this, &CutPlaneParameters::refreshExcludedList);
    connect(object, &CutPlaneObject::cutplaneNormalChanged, this, &CutPlaneParameters::refreshCutPlaneButtonsUI);
    f.cutplaneNameLabel->setText(object->getName());
    f.cutplaneTypeIcon->setPixmap(QPixmap(object->getIconPath()));
    {
        // The slots of both boxes flip the plane's state. When going from an active plane to an
        // inactive one, an unblocked setChecked(false) would switch the second plane on.
        const QSignalBlocker active(f.activeCheckbox);
        const QSignalBlocker display(f.displayCheckbox);
        f.activeCheckbox->setChecked(object->isActive());
        f.displayCheckbox->setChecked(object->isRenderable());
    }
    const CutPlaneType type = object->getType();
    // A box has extents but no orientation or flip, a section has orientation and gap, a quarter
    // has orientation alone, and a single plane has orientation and flip.
    f.orientationFrame->setVisible(type != CUTPLANE_BOXING);
    f.flipFrame->setVisible(type == CUTPLANE_SINGLE);
    // Works on the manager's selected object and not on the argument, so the two have to be the
    // same plane.
    refreshCutPlaneButtonsUI();
    f.extraParameterFrame->setVisible(type == CUTPLANE_SECTION || type == CUTPLANE_BOXING);
    f.boxSizeFrame->setVisible(type == CUTPLANE_BOXING);
    f.gapSizeFrame->setVisible(type == CUTPLANE_SECTION);
    showExtent(*object);
    refreshExcludedList();
}

// Resolves the selected id in the data of the active view. With no manager, no selection or no
// such view the object stays null, and the panel goes back to the type chooser.
void CutPlaneParameters::refreshEditingCutPlane()
{
    PluginManager* app = application();
    CutPlaneManager* planes = manager();
    CutPlaneObject* object = nullptr;
    if (planes && planes->getSelectedId() != 0)
        if (IllustrateData* view = app->editIllustrateData(app->getActiveIllustrateId()))
            object = view->editCutPlaneObject(planes->getSelectedId());
    setEditingCutPlane(object);
}

} // namespace kyd
