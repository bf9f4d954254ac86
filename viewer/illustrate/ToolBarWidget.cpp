#include "viewer/illustrate/ToolBarWidget.h"

#include "ui_ToolBarWidget.h"

#include "viewer/cutplanes/CutPlaneParameters.h"
#include "viewer/illustrate/CutPlaneEditorTool.h"
#include "viewer/illustrate/ExportManagerInterface.h"
#include "viewer/illustrate/ExporterTool.h"
#include "viewer/illustrate/IllustrateToolType.h"
#include "viewer/illustrate/MaterialsTool.h"
#include "viewer/illustrate/MeasurementsTool.h"
#include "viewer/illustrate/TransformationTool.h"
#include "viewer/materials/KydMaterialEditorWidget.h"
#include "viewer/measurement/MeasurementsSelector.h"
#include "viewer/measurement/MeasurementsWidget.h"
#include "viewer/shell/PluginManager.h"
#include "viewer/shell/ViewerApp.h"
#include "viewer/transformation/TransformationManager.h"
#include "viewer/transformation/TransformationParameters.h"

#include "controlcenter/panels/KydExportSettingsPanel.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/application/AppStatus.h"
#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/illustrate/IllustrateExportSettings.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/search/AttributesDictionary.h"
#include "kernel/tools/GizmoManager.h"

#include "system/oxAssert.h"

#include <QtCore/QSignalBlocker>

#include <algorithm>
#include <utility>

namespace kyd {

namespace {

// Each panel is made in the frame that shows it: made in the bar and then
// moved there, it was restyled whole a second time.
using ToolMaker = std::unique_ptr<IllustrateToolInterface> (*)(ViewerApp*, QWidget*);

std::unique_ptr<IllustrateToolInterface> makeCutPlaneTool(ViewerApp* controller, QWidget* container)
{
    return std::make_unique<CutPlaneEditorTool>(controller, controller->getCutPlaneManager(),
                                                new CutPlaneParameters(controller, container));
}

std::unique_ptr<IllustrateToolInterface> makeMeasurementsTool(ViewerApp* controller, QWidget* container)
{
    QWidget* panel = controller->getMeasurementsSelector() ? new MeasurementsWidget(controller, container) : nullptr;
    return std::make_unique<MeasurementsTool>(controller, panel);
}

std::unique_ptr<IllustrateToolInterface> makeMaterialsTool(ViewerApp* controller, QWidget* container)
{
    return std::make_unique<MaterialsTool>(controller->getPluginManager(), container);
}

std::unique_ptr<IllustrateToolInterface> makeTransformationTool(ViewerApp* controller, QWidget*)
{
    return std::make_unique<TransformationTool>(controller, new TransformationParameters(controller, nullptr));
}

// The tools by type; the export tool has a maker of its own
// (ToolBarWidget::makeExportTool).
struct ToolRow {
    int type;
    ToolMaker make;
};
const ToolRow kToolRows[] = {
    {IllustrateToolTransformation, makeTransformationTool},
    {IllustrateToolCutPlane, makeCutPlaneTool},
    {IllustrateToolMeasurements, makeMeasurementsTool},
    {IllustrateToolMaterials, makeMaterialsTool},
};

} // namespace

ToolBarWidget::ToolBarWidget(ViewerApp* controller)
    : QWidget(nullptr), mForm(std::make_unique<Ui::ToolBarWidget>()), mController(controller)
{
    OX_ASSERT(controller && controller->getPluginManager());
    mForm->setupUi(this);
    // The measurement panel puts the selector in its between mode when
    // made: from the start, whenever the panel comes.
    if (MeasurementsSelector* measurements = mController->getMeasurementsSelector();
        measurements && !measurements->isBetweenMode())
        measurements->setBetweenMode(true);
    mForm->informationButton->hide();
    // The export tool is active at first, but its panel, the largest of all,
    // is made only once it is to be seen or asked for: at a start the
    // identity card takes its place before the window shows. Until then the
    // bar keeps what the panel's refreshes would have read, starting with
    // the one it had when made.
    mActiveType = IllustrateToolExport;
    if (ExportManagerInterface* exporter = mController->getExportManager())
        exporter->setEnabled(true);
    checkButtonOf(IllustrateToolExport);

    PluginManager* app = mController->getPluginManager();
    mMissedExportRefreshes.push_back(KydExportSettingsPanel::ReadRefresh(app));
    using Settings = IllustrateExportSettings;
    for (auto signal : {&Settings::imageExportSettingsChanged, &Settings::svgExportSettingsChanged,
                        &Settings::bomExportSettingsChanged, &Settings::geometryExportSettingsChanged})
        mExportRefreshRecorders.push_back(
            connect(&app->getIllustrateExportSettings(), signal, this, &ToolBarWidget::refreshExportSettings));
    if (oxDMRenderer* renderer = app->getDMRenderer())
        connect(&renderer->getSceneGraphAnalyzer(), &kydSceneGraphAnalyzer::sceneStatsChanged, this,
                &ToolBarWidget::onSceneStatsChanged, Qt::QueuedConnection);
    connect(app, &oxDMIApplication::activeIllustrateChanged, this, &ToolBarWidget::onActiveIllustrateChanged);
    if (oxDMRenderer* renderer = app->getDMRenderer())
        connect(renderer, &oxDMRenderer::visibleSpaceChanged, this, &ToolBarWidget::onVisibleSpaceChanged);
    if (TransformationManager* transformations = mController->getTransformationManager()) {
        connect(transformations, &TransformationManager::isActiveChanged, this,
                &ToolBarWidget::onTransformationActiveChanged);
        if (transformations->isActive())
            setActiveTool(IllustrateToolTransformation);
    }
    if (CutPlaneManager* cutPlanes = mController->getCutPlaneManager())
        connect(cutPlanes, &CutPlaneManager::cutPlaneSelectedIdChanged, this,
                &ToolBarWidget::onCutPlaneSelectedIdChanged);
    if (oxDMManager* manager = app->getDMManager())
        connect(manager, &oxDMManager::cleared, this, &ToolBarWidget::onDMManagerCleared);
    if (MeasurementsSelector* measurements = mController->getMeasurementsSelector())
        connect(measurements, &MeasurementsSelector::measurementSelectedChanged, this,
                &ToolBarWidget::onMeasurementSelectedChanged);
    if (GizmoManager* gizmos = app->getGizmoManager())
        connect(gizmos, &GizmoManager::frameModeChanged, this, [this] { mGizmoFrameModeChanged = true; });
    setEnabled(false);
    (void)app->registerAppEventListener(this);
}

ToolBarWidget::~ToolBarWidget()
{
    // Each tool deletes its panel while the container still holds it.
    mTools.clear();
    if (PluginManager* app = mController->getPluginManager())
        (void)app->unregisterAppEventListener(this);
}

void ToolBarWidget::addTool(int type, std::unique_ptr<IllustrateToolInterface> tool)
{
    if (QWidget* panel = tool->getWidget()) {
        panel->hide();
        mForm->toolsContainerFrame->layout()->addWidget(panel);
    }
    mTools[type] = std::move(tool);
}

// A panel made after the start missed the signals it would have followed:
// it reads now what they would have told it. What reached it queued reaches
// it queued here too.
void ToolBarWidget::makeTool(int type)
{
    if (type == IllustrateToolExport) {
        if (mTools.count(type) == 0)
            makeExportTool();
        return;
    }
    const auto row = std::find_if(std::begin(kToolRows), std::end(kToolRows),
                                  [type](const ToolRow& candidate) { return candidate.type == type; });
    if (row == std::end(kToolRows) || !row->make || mTools.count(type) != 0)
        return;
    addTool(type, row->make(mController, mForm->toolsContainerFrame));
    QWidget* panel = mTools[type]->getWidget();
    PluginManager* app = mController->getPluginManager();
    switch (type) {
    case IllustrateToolTransformation:
        if (auto* parameters = qobject_cast<TransformationParameters*>(panel)) {
            parameters->onActiveIllustrateChanged(app->getActiveIllustrateId(), IllustrateId());
            if (mGizmoFrameModeChanged)
                parameters->changeNeedUpdateRotateRef();
            QMetaObject::invokeMethod(parameters, &TransformationParameters::onTransformationActiveChanged,
                                      Qt::QueuedConnection);
        }
        break;
    case IllustrateToolCutPlane:
        if (auto* parameters = qobject_cast<CutPlaneParameters*>(panel)) {
            if (const CutPlaneManager* cutPlanes = mController->getCutPlaneManager(); cutPlanes && cutPlanes->isActive())
                parameters->onCutPlaneManagerActiveChanged(true);
            parameters->onCutPlaneSelectedIdChanged();
        }
        break;
    case IllustrateToolMeasurements:
        if (auto* measurements = qobject_cast<MeasurementsWidget*>(panel); measurements && mMeasurementSelectionChanged)
            measurements->onMeasurementFeatureChanged();
        break;
    case IllustrateToolMaterials:
        if (auto* editor = qobject_cast<KydMaterialEditorWidget*>(panel)) {
            editor->initializeMaterials();
            editor->onMaterialSelectedChanged();
        }
        break;
    default: break;
    }
}

// Made with the bar, the panel was filled once, restyled whole when the bar
// went into the window and measured there, disabled with the bar; buttons
// and combo boxes keep the size hints of their first measuring (a checked
// tab measured enabled is 2 px taller, a combo box measured before its items
// came keeps the empty box's width). A late panel goes the same way, then
// takes the refreshes it missed, each with what it read then: the state
// after a refresh depends on those before it.
void ToolBarWidget::makeExportTool()
{
    PluginManager* app = mController->getPluginManager();
    auto* panel = new KydExportSettingsPanel(false, app, app->getSettings(), nullptr);
    const std::vector<KydExportSettingsPanel::Refresh> missed = std::exchange(mMissedExportRefreshes, {});
    auto refresh = missed.begin();
    if (refresh != missed.end())
        panel->takeRefresh(*refresh++);
    panel->setEnabled(false);
    addTool(IllustrateToolExport, std::make_unique<ExporterTool>(app, panel, mController->getExportManager()));
    (void)panel->sizeHint();
    (void)panel->minimumSizeHint();
    for (; refresh != missed.end(); ++refresh)
        panel->takeRefresh(*refresh);
    if (mMissedTriangleCount)
        panel->showTriangleCount(*std::exchange(mMissedTriangleCount, std::nullopt));
    // The panel follows the settings itself from now on.
    for (const QMetaObject::Connection& recorder : mExportRefreshRecorders)
        disconnect(recorder);
    mExportRefreshRecorders.clear();
    panel->setEnabled(mExportPanelEnabled);
    if (ExportManagerInterface* exporter = mController->getExportManager())
        exporter->setExportSettingsPanel(panel);
    // Active since the bar was made: shown, and already activated.
    if (mActiveType == IllustrateToolExport)
        panel->show();
}

IllustrateToolInterface* ToolBarWidget::getTool(int type) const
{
    if (type == IllustrateToolInformation)
        return mInformationTool;
    // The bar itself is never const: a const caller asks for a tool that,
    // to it, has always been there.
    const_cast<ToolBarWidget*>(this)->makeTool(type);
    return findTool(type);
}

QPushButton* ToolBarWidget::getButton(int type) const
{
    switch (type) {
    case IllustrateToolTransformation: return mForm->transformationButton;
    case IllustrateToolCutPlane: return mForm->cutplaneButton;
    case IllustrateToolExport: return mForm->exportButton;
    case IllustrateToolMeasurements: return mForm->measurementsButton;
    case IllustrateToolMaterials: return mForm->materialsButton;
    case IllustrateToolInformation: return mForm->informationButton;
    default: return nullptr;
    }
}

KydExportSettingsPanel* ToolBarWidget::getExportSettingsPanel() const
{
    const IllustrateToolInterface* tool = getTool(IllustrateToolExport);
    return tool ? static_cast<KydExportSettingsPanel*>(tool->getWidget()) : nullptr;
}

QWidget* ToolBarWidget::getMaterialEditor() const
{
    const IllustrateToolInterface* tool = getTool(IllustrateToolMaterials);
    return tool ? tool->getWidget() : nullptr;
}

QWidget* ToolBarWidget::findMaterialEditor() const
{
    const IllustrateToolInterface* tool = findTool(IllustrateToolMaterials);
    return tool ? tool->getWidget() : nullptr;
}

void ToolBarWidget::setInformationTool(IllustrateToolInterface* tool)
{
    QLayout* container = mForm->toolsContainerFrame->layout();
    if (mInformationTool && mInformationTool->getWidget())
        container->removeWidget(mInformationTool->getWidget());
    mInformationTool = tool;
    if (!tool) {
        mForm->informationButton->hide();
        return;
    }
    mForm->informationButton->show();
    if (QWidget* card = tool->getWidget()) {
        if (mActiveType != IllustrateToolInformation)
            card->hide();
        static_cast<QBoxLayout*>(container)->insertWidget(0, card);
    }
}

void ToolBarWidget::setActiveTool(int type)
{
    if (type != mActiveType) {
        if (mActiveType == IllustrateToolExport && !findTool(IllustrateToolExport)) {
            // Never seen, so nothing to hide: only the export manager hears
            // that its tool is left.
            if (ExportManagerInterface* exporter = mController->getExportManager())
                exporter->setEnabled(false);
        } else if (IllustrateToolInterface* previous = getTool(mActiveType)) {
            previous->deactivate();
            if (QWidget* panel = previous->getWidget())
                panel->hide();
        }
        if (IllustrateToolInterface* next = getTool(type)) {
            if (QWidget* panel = next->getWidget())
                panel->show();
            next->activate();
        }
        mActiveType = type;
    }
    checkButtonOf(type);
}

void ToolBarWidget::checkButtonOf(int type)
{
    // A click on the checked button must not leave it unchecked, and
    // setting the states must not click anything.
    for (int buttonType = IllustrateToolTransformation; buttonType <= IllustrateToolInformation; ++buttonType) {
        QPushButton* button = getButton(buttonType);
        const QSignalBlocker blocker(button);
        button->setChecked(buttonType == type);
    }
}

IllustrateToolInterface* ToolBarWidget::findTool(int type) const
{
    const auto it = mTools.find(type);
    return it == mTools.end() ? nullptr : it->second.get();
}

void ToolBarWidget::showEvent(QShowEvent* event)
{
    if (mActiveType == IllustrateToolExport)
        makeTool(IllustrateToolExport);
    QWidget::showEvent(event);
}

void ToolBarWidget::onTransformationActiveChanged()
{
    const TransformationManager* transformations = mController->getTransformationManager();
    if (transformations && transformations->isActive())
        setActiveTool(IllustrateToolTransformation);
}

void ToolBarWidget::onActiveIllustrateChanged(const IllustrateId& current, const IllustrateId&)
{
    if (mController->getPluginManager()->getIllustrateData(current))
        setEnabled(true);
}

void ToolBarWidget::onCutPlaneSelectedIdChanged()
{
    const CutPlaneManager* cutPlanes = mController->getCutPlaneManager();
    if (cutPlanes && cutPlanes->getSelectedId() != 0)
        setActiveTool(IllustrateToolCutPlane);
}

void ToolBarWidget::onMeasurementSelectedChanged(int id)
{
    mMeasurementSelectionChanged = true;
    if (id != 0)
        setActiveTool(IllustrateToolMeasurements);
}

void ToolBarWidget::on_exportButton_clicked()
{
    setActiveTool(IllustrateToolExport);
}

void ToolBarWidget::on_cutplaneButton_clicked()
{
    setActiveTool(IllustrateToolCutPlane);
}

void ToolBarWidget::on_transformationButton_clicked()
{
    setActiveTool(IllustrateToolTransformation);
}

void ToolBarWidget::on_measurementsButton_clicked()
{
    setActiveTool(IllustrateToolMeasurements);
}

void ToolBarWidget::on_materialsButton_clicked()
{
    setActiveTool(IllustrateToolMaterials);
}

void ToolBarWidget::on_informationButton_clicked()
{
    setActiveTool(IllustrateToolInformation);
}

void ToolBarWidget::refreshExportSettings()
{
    if (KydExportSettingsPanel* panel = findExportSettingsPanel()) {
        panel->initializeWidget();
        return;
    }
    KydExportSettingsPanel::Refresh refresh =
        KydExportSettingsPanel::ReadRefresh(mController->getPluginManager());
    const KydExportSettingsPanel::Refresh* previous =
        mMissedExportRefreshes.empty() ? nullptr : &mMissedExportRefreshes.back();
    if (KydExportSettingsPanel::RefreshEmitsStateChanged(previous, refresh)) {
        // The panel would tell the export manager, which applies what the
        // panel shows a moment later: it is made now to do so.
        makeTool(IllustrateToolExport);
        if (KydExportSettingsPanel* panel = findExportSettingsPanel())
            panel->takeRefresh(refresh);
        return;
    }
    // A refresh writes the label again; taken twice in a row, it leaves the
    // panel as taken once.
    mMissedTriangleCount.reset();
    if (!previous || !(*previous == refresh))
        mMissedExportRefreshes.push_back(std::move(refresh));
}

// Queued, as the panel's own label update: an update that was on its way
// when the panel was made still reaches it.
void ToolBarWidget::onSceneStatsChanged()
{
    if (KydExportSettingsPanel* panel = findExportSettingsPanel())
        panel->updateTrianglesStatsLabel();
    else
        mMissedTriangleCount = KydExportSettingsPanel::SceneTriangleCount(mController->getPluginManager());
}

KydExportSettingsPanel* ToolBarWidget::findExportSettingsPanel() const
{
    const IllustrateToolInterface* tool = findTool(IllustrateToolExport);
    return tool ? static_cast<KydExportSettingsPanel*>(tool->getWidget()) : nullptr;
}

void ToolBarWidget::onDMManagerCleared()
{
    mController->getPluginManager()->setIllustrateExportSettings(IllustrateExportSettings());
    refreshExportSettings();
}

void ToolBarWidget::onVisibleSpaceChanged()
{
    const oxDMRenderer* renderer = mController->getPluginManager()->getDMRenderer();
    if (!renderer)
        return;
    mExportPanelEnabled = renderer->getVisibleSpace() == 0;
    if (KydExportSettingsPanel* panel = findExportSettingsPanel())
        panel->setEnabled(mExportPanelEnabled);
}

void ToolBarWidget::onAppEvent(kydAppEvent event)
{
    PluginManager* app = mController->getPluginManager();
    switch (event) {
    case kydAppEventLoading:
    case kydAppEventBusy: setEnabled(false); break;
    case kydAppEventLoadTakenOver: {
        // The columns are the first load's attributes: a later load keeps
        // what the user may have chosen since, until the model is cleared.
        IllustrateExportSettings& settings = app->grabIllustrateExportSettings();
        if (!settings.getApplication()) {
            IllustrateExportSettings::BOMExportSettings bom = settings.getBOMExportSettings();
            bom.columns.clear();
            if (const oxDMManager* manager = app->getDMManager())
                manager->getAttributesDictionary().getComponentAttributeNames(bom.columns);
            settings.setBOMExportSettings(bom);
            settings.setApplication(app);
        }
        refreshExportSettings();
        setEnabled(true);
        break;
    }
    case kydAppEventLeftBusy: setEnabled(true); break;
    default: break;
    }
}

} // namespace kyd
