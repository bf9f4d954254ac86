/*
 * Shows the application's stored image, SVG, bill-of-materials and geometry export settings on
 * four tabs and writes edited values back. Data comes in as one Refresh snapshot that takeRefresh
 * spreads over the widgets, and goes out through getCurrentModel, which reads the widgets plus the
 * members holding colours, BOM characters and the simplification state. Edits reach the store on
 * apply, on an SVG export or through saveImageSettings, and the store's change signals refill the
 * whole panel. A refill blocks widget signals or sets the member state first, so that it does not
 * pass for a user edit; the BOM format box is the exception.
 */
#include "controlcenter/panels/KydExportSettingsPanel.h"

#include "controlcenter/panels/HeaderSelectorWidget.h"
#include "controlcenter/panels/KydUserPrompts.h"
#include "ui_KydExportSettingsPanel.h"

#include "kernel/application/kydValueUtils.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"

#include <QtCore/QSignalMapper>
#include <QtCore/QSize>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace kyd {

namespace {

using Settings = IllustrateExportSettings;

// The standard definitions; a size outside them becomes an item of its own.
constexpr int kDefinitionCount = 7;

// The target number of triangles offered when none is stored, and the
// largest the field takes when no scene bounds it.
constexpr int kOfferedTarget = 10000;
// QSpinBox works with int, so a larger triangle count has to be cut to this before it can serve as
// a maximum.
constexpr int kLargestTarget = INT32_MAX;

// Packs a canvas size into one int, so that a combo box item can be found by comparing plain
// numbers: height in the upper 16 bits, width in the lower. A4 portrait, 210 x 297, gives 297 *
// 65536 + 210 = 19464402; getCurrentModel unpacks it with & 0xFFFF (210) and >> 16 (297). The
// width must stay below 65536, or it would spill into the height.
int canvasData(int width, int height)
{
    return height * 65536 + width;
}

// Keeps the alpha channel, which QColor::name() would drop: a half transparent red becomes
// "background-color:rgba(255,0,0,128);".
QString rgbaStyle(const QColor& color)
{
    return QStringLiteral("background-color:") + QStringLiteral("rgba(%1,%2,%3,%4)")
                                                      .arg(color.red())
                                                      .arg(color.green())
                                                      .arg(color.blue())
                                                      .arg(color.alpha()) +
           QStringLiteral(";");
}

} // namespace

// The order matters: setupUi creates the widgets that all later steps use, the boxes are filled
// before any stored value can be selected in them, and the store's signals are connected last.
// Stored values are not shown here; that is left to initializeWidget or takeRefresh.
KydExportSettingsPanel::KydExportSettingsPanel(bool settingsMode, oxDMIApplication* application,
                                               QSettings& settings, QWidget* parent, Qt::WindowFlags flags)
    : KydSettingsPanel(application, settings, parent, flags), mForm(std::make_unique<Ui::KydExportSettingsPanel>()),
      mMapper(new QSignalMapper(this)), mSettingsMode(settingsMode)
{
    mForm->setupUi(this);
    setPanelName(tr("EXPORT"));
    setPanelCategory(ImportExportCategory);

    // The position in this list is the tab index. It has to match the order of tabButtons below,
    // since the mapper hands showTab nothing but that index.
    mTabs = {mForm->mTabbedWidgetImg, mForm->mTabbedWidgetVec, mForm->mTabbedWidgetBOM, mForm->mTabbedWidget3D};
    showTab(0);
    QPushButton* const tabButtons[] = {mForm->mSetting2DPushButton, mForm->mSettingVecPushButton,
                                       mForm->mSettingBOMPushButton, mForm->mSetting3DPushButton};
    for (int index = 0; index < 4; ++index) {
        connect(tabButtons[index], &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
        mMapper->setMapping(tabButtons[index], index);
    }
    connect(mMapper, &QSignalMapper::mappedInt, this, &KydExportSettingsPanel::showTab);

    // Queued, so the label is updated from the event loop in the panel's own thread and not in the
    // middle of the analyzer's emitting call.
    if (application && application->getDMRenderer())
        connect(&application->getDMRenderer()->getSceneGraphAnalyzer(), &kydSceneGraphAnalyzer::sceneStatsChanged,
                this, &KydExportSettingsPanel::updateTrianglesStatsLabel, Qt::QueuedConnection);

    // Each combo box owns its delegate, so that it goes with the box: a
    // delegate the box outlives, or one taken back with a null one, is what
    // Qt warns about.
    mForm->definitionCombobox->setItemDelegate(new QStyledItemDelegate(mForm->definitionCombobox));
    mForm->canvasSizeCombobox->setItemDelegate(new QStyledItemDelegate(mForm->canvasSizeCombobox));

    mForm->mHeaderSelectorWidget->setApplication(application);
    connect(mForm->mHeaderSelectorWidget, &HeaderSelectorWidget::headersChanged, this,
            &KydExportSettingsPanel::stateChanged);

    initializeExportSettings();
    // The three choices sit in rows of their own, where the buttons' own
    // exclusivity does not reach.
    auto* simplification = new QButtonGroup(this);
    // A QButtonGroup is exclusive by default: checking one button unchecks the one before. The
    // unchecked button's toggled(false) also arrives at its handler, which is why those handlers
    // return early on !checked.
    for (QRadioButton* button : {mForm->noSimplifButton, mForm->simplifRatioButton, mForm->simplifNoTrianglesButton})
        simplification->addButton(button);

    mForm->inSettingsFrame->setVisible(settingsMode);
    getActionWidget()->setVisible(settingsMode);
    mForm->inPanelWidget->setVisible(!settingsMode);
    for (ox::oxDropShadowWidget* frame :
         {mForm->imageFrame, mForm->vectorialFrame, mForm->bomFrame, mForm->geometricFrame})
        frame->setElevationLevel(0);
    // The contents are built once and shown in either place. Adding them to the frames' layouts
    // reparents them, so the same widgets, and every mForm pointer to them, serve both modes.
    if (settingsMode) {
        mForm->imageFrameContent->layout()->addWidget(mForm->imageContent);
        mForm->vectorialFrameContent->layout()->addWidget(mForm->vectorialContent);
        mForm->bomFrameContent->layout()->addWidget(mForm->bomContent);
        mForm->geometricFrameContent->layout()->addWidget(mForm->geometricContent);
    }

    // All four signals lead to the same slot, so a change to one group of settings refreshes every
    // tab.
    if (application) {
        const Settings* exportSettings = &application->getIllustrateExportSettings();
        for (auto signal : {&Settings::imageExportSettingsChanged, &Settings::svgExportSettingsChanged,
                            &Settings::bomExportSettingsChanged, &Settings::geometryExportSettingsChanged})
            connect(exportSettings, signal, this, &KydExportSettingsPanel::onSettingsChanged);
    }
}

// Defined here because destroying mForm needs the complete Ui class, which is included by this
// source.
KydExportSettingsPanel::~KydExportSettingsPanel() = default;

// Fills the combo boxes with their fixed choices while their signals are blocked, as setupUi has
// already connected the on_... slots and each would emit stateChanged. To be run once: the
// definition box is appended to without being cleared, and a second run would upset the count that
// onImageSettingsChanged relies on.
void KydExportSettingsPanel::initializeExportSettings()
{
    {
        const QSignalBlocker blocker(mForm->definitionCombobox);
        // The number of rows must equal kDefinitionCount. An extra row does not compile, while a
        // raised constant without a new row would add an entry with a null text.
        const struct {
            const char* text;
            int width;
            int height;
        } definitions[kDefinitionCount] = {
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "4096x2160\t(4K)"), 4096, 2160},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "2560x1600\t(WQXGA)"), 2560, 1600},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "1920x1080\t(HD1080)"), 1920, 1080},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "1600x1200\t(UXGA)"), 1600, 1200},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "1280x720\t(HD720)"), 1280, 720},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "800x600\t(SVGA)"), 800, 600},
            {QT_TRANSLATE_NOOP("ScreenshotProfileWidget", "320x200\t(CGA)"), 320, 200}};
        // The translation context is spelled out because these texts do not belong to this class.
        // It must be the same string here and in QT_TRANSLATE_NOOP, otherwise the lookup misses
        // and the English text is shown.
        for (const auto& definition : definitions)
            mForm->definitionCombobox->addItem(QCoreApplication::translate("ScreenshotProfileWidget", definition.text),
                                               QSize(definition.width, definition.height));
    }
    {
        const QSignalBlocker blocker(mForm->canvasSizeCombobox);
        mForm->canvasSizeCombobox->clearCombo();
        const struct {
            const char* text;
            int width;
            int height;
        } canvases[] = {{QT_TR_NOOP("A3 portrait"), 297, 420},  {QT_TR_NOOP("A4 portrait"), 210, 297},
                        {QT_TR_NOOP("A5 portrait"), 148, 210},  {QT_TR_NOOP("A3 landscape"), 420, 297},
                        {QT_TR_NOOP("A4 landscape"), 297, 210}, {QT_TR_NOOP("A5 landscape"), 210, 148}};
        for (const auto& canvas : canvases)
            mForm->canvasSizeCombobox->addItem(tr(canvas.text), canvasData(canvas.width, canvas.height));
    }
    const QSignalBlocker blocker(mForm->SuperSamplingComboBox);
    mForm->SuperSamplingComboBox->clearCombo();
    const char* const samplings[] = {QT_TR_NOOP("none"), QT_TR_NOOP("4X"), QT_TR_NOOP("8X"), QT_TR_NOOP("16X")};
    // The data equals the item's index, and the stored value is that index, not the number of
    // samples: "8X" is stored as 2. onImageSettingsChanged depends on this when it passes the
    // stored value to setCurrentIndex, so entries may not be reordered or inserted without
    // converting stored values.
    for (int index = 0; index < 4; ++index)
        mForm->SuperSamplingComboBox->addItem(tr(samplings[index]), index);
}

// Without an application the model keeps its default-constructed settings, so callers can go on
// without a check of their own.
void KydExportSettingsPanel::readSettings(ExportModel& model) const
{
    if (mApplication)
        model.settings = mApplication->getIllustrateExportSettings();
}

// Overlays what the panel shows on the settings already in the model. Callers run readSettings
// first, because the SVG part is edited in place and keeps what no widget covers, such as
// exportAsImage.
void KydExportSettingsPanel::getCurrentModel(ExportModel& model) const
{
    Settings::ImageExportSettings image;
    const QSize size = mForm->definitionCombobox->currentData().toSize();
    image.width = size.width();
    image.height = size.height();
    image.backgroundColor = mBackgroundColor;
    image.overrideBackground = mForm->overrideBgCheckBox->isChecked();
    image.superSampling = mForm->SuperSamplingComboBox->currentData().toInt();
    model.settings.setImageExportSettings(image);

    // Starts from the model's SVG settings rather than from defaults; a fresh object would lose
    // exportAsImage and make hasModifications report a difference the user did not cause.
    Settings::SVGExportSettings svg = model.settings.getSVGExportSettings();
    const int canvas = mForm->canvasSizeCombobox->currentData().toInt();
    svg.canvasWidth = canvas & 0xFFFF;
    svg.canvasHeight = canvas >> 16;
    svg.salientEdgeColor = mSalientEdgeColor;
    svg.salientEdgeWidth = float(mForm->salientEdgeWidthSpinBox->value());
    svg.silhouetteEdgeColor = mSilhouetteEdgeColor;
    svg.silhouetteEdgeWidth = float(mForm->silhouetteEdgeWidthSpinBox->value());
    model.settings.setSVGExportSettings(svg);

    Settings::BOMExportSettings bom;
    bom.separator = mBomSeparator;
    bom.decimalPoint = mBomDecimalPoint;
    bom.quote = mBomQuote;
    bom.flag = false;
    bom.columns = mForm->mHeaderSelectorWidget->getHeaders();
    model.settings.setBOMExportSettings(bom);

    // One signed number carries both mode and value: negative is a ratio in percent, positive a
    // target number of triangles, 0 no simplification. A ratio of 40 is stored as -40, a target of
    // 10000 as 10000. showGeometry takes the sign apart again.
    int geometry = 0;
    if (mSimplificationState == RatioSimplification)
        geometry = -mForm->simplifRatioSpinBox->value();
    else if (mSimplificationState == TargetSimplification)
        geometry = mForm->simplifNoTrianglesSpinBox->value();
    model.settings.setGeometryExportSettings(geometry);
}

// Built on the settings' != operator, the same comparison hasModifications uses, so both agree on
// what counts as a change.
bool KydExportSettingsPanel::Refresh::operator==(const Refresh& other) const
{
    return !(settings != other.settings) && triangles == other.triangles && attributeNames == other.attributeNames;
}

// Collects everything a refresh displays in one go, so that takeRefresh can fill the widgets
// without asking the application again. With a null application it yields default settings and a
// count of 0.
KydExportSettingsPanel::Refresh KydExportSettingsPanel::ReadRefresh(oxDMIApplication* application)
{
    Refresh refresh;
    if (application)
        refresh.settings = application->getIllustrateExportSettings();
    refresh.triangles = SceneTriangleCount(application);
    refresh.attributeNames = HeaderSelectorWidget::AllNamesOf(application);
    return refresh;
}

// Tells in advance whether takeRefresh will emit stateChanged. The one unblocked emitter in a
// refresh is the BOM format box, and it fires when its index changes, that is, when the separator
// turns into or away from ";". With no previous refresh the box counts as showing ",": a next
// separator of ";" gives true, "," gives false. A new unblocked widget in the refresh path would
// have to be reflected here.
bool KydExportSettingsPanel::RefreshEmitsStateChanged(const Refresh* previous, const Refresh& next)
{
    // The format box starts at its first entry.
    const auto semicolon = [](const Refresh& refresh) {
        return refresh.settings.getBOMExportSettings().separator == QLatin1String(";");
    };
    return (previous && semicolon(*previous)) != semicolon(next);
}

void KydExportSettingsPanel::initializeWidget()
{
    takeRefresh(ReadRefresh(mApplication));
}

// Each step leaves its own part of the panel consistent; geometry comes last and writes the
// triangle label again, since that text depends on the radio buttons and spin boxes it has just
// set.
void KydExportSettingsPanel::takeRefresh(const Refresh& refresh)
{
    writeTriangleLabel(refresh.triangles);
    ExportModel model;
    model.settings = refresh.settings;
    onImageSettingsChanged(model);
    onSvgSettingsChanged(model);
    showBom(model, refresh.attributeNames);
    showGeometry(model.settings.getGeometryExportSettings(), refresh.triangles);
}

// Reloads every tab from the store, whichever group changed, so edits not yet stored on the other
// tabs give way to the stored values.
void KydExportSettingsPanel::onSettingsChanged()
{
    initializeWidget();
}

// Both models start from the same stored settings and one is then overlaid with the widgets, so
// settings that the panel does not edit compare equal.
bool KydExportSettingsPanel::hasModifications() const
{
    ExportModel stored;
    ExportModel shown;
    readSettings(stored);
    readSettings(shown);
    getCurrentModel(shown);
    return shown.settings != stored.settings;
}

// The result is false whether or not something was stored; it does not report success.
bool KydExportSettingsPanel::applyModifications()
{
    if (hasModifications())
        saveSettingsInternal();
    return false;
}

bool KydExportSettingsPanel::cancelModifications()
{
    return showStoredValuesAgain();
}

void KydExportSettingsPanel::saveSettingsInternal()
{
    if (!mApplication)
        return;
    // Everything shown is copied before the first setter runs. A change signal raised by a setter
    // reaches onSettingsChanged, which refills the widgets from the store; reading the widgets
    // between the setters would then pick up old stored values in place of the user's edits.
    ExportModel shown;
    readSettings(shown);
    getCurrentModel(shown);
    Settings& target = mApplication->grabIllustrateExportSettings();
    target.setImageExportSettings(shown.settings.getImageExportSettings());
    target.setSVGExportSettings(shown.settings.getSVGExportSettings());
    target.setBOMExportSettings(shown.settings.getBOMExportSettings());
    target.setGeometryExportSettings(shown.settings.getGeometryExportSettings());
}

// mReady is false while the widgets are being filled, which keeps saveImageSettings from storing a
// half-filled panel.
void KydExportSettingsPanel::onImageSettingsChanged(const ExportModel& model)
{
    mReady = false;
    const Settings::ImageExportSettings& image = model.settings.getImageExportSettings();
    const QSize size(image.width, image.height);
    {
        const QSignalBlocker blocker(mForm->definitionCombobox);
        // Drops the extra item a former refresh may have added, so at most one stands behind the
        // standard seven. A stored 1000x500 becomes item 7; when 1920x1080 is stored next, that
        // item goes and index 2 is selected.
        while (mForm->definitionCombobox->count() > kDefinitionCount)
            mForm->definitionCombobox->removeItem(mForm->definitionCombobox->count() - 1);
        int selected = -1;
        for (int index = 0; index < mForm->definitionCombobox->count(); ++index)
            if (mForm->definitionCombobox->itemData(index).toSize() == size)
                selected = index;
        // A size of another origin stays what it is instead of turning into
        // the first definition at the next apply.
        if (selected < 0) {
            mForm->definitionCombobox->addItem(QStringLiteral("%1x%2").arg(image.width).arg(image.height), size);
            selected = mForm->definitionCombobox->count() - 1;
        }
        mForm->definitionCombobox->setCurrentIndex(selected);
    }
    mBackgroundColor = image.backgroundColor;
    {
        const QSignalBlocker blocker(mForm->overrideBgCheckBox);
        mForm->overrideBgCheckBox->setChecked(image.overrideBackground);
    }
    // The checkbox was set with its signals blocked, so its handler did not run; the button's
    // enabled state and colour have to be brought in line by hand.
    mForm->backgroundColorButton->setEnabled(image.overrideBackground);
    refreshBackgroundButton(image.overrideBackground);
    {
        const QSignalBlocker blocker(mForm->SuperSamplingComboBox);
        mForm->SuperSamplingComboBox->setCurrentIndex(image.superSampling);
    }
    mReady = true;
}

void KydExportSettingsPanel::onSvgSettingsChanged(const ExportModel& model)
{
    mReady = false;
    const Settings::SVGExportSettings& svg = model.settings.getSVGExportSettings();
    {
        const QSignalBlocker blocker(mForm->canvasSizeCombobox);
        const int data = canvasData(svg.canvasWidth, svg.canvasHeight);
        int selected = -1;
        for (int index = 0; index < mForm->canvasSizeCombobox->count(); ++index)
            if (mForm->canvasSizeCombobox->itemData(index).toInt() == data)
                selected = index;
        if (selected >= 0)
            mForm->canvasSizeCombobox->setCurrentIndex(selected);
    }
    // The buttons are painted from these members, so both are set before refreshEdgeButtons.
    mSalientEdgeColor = svg.salientEdgeColor;
    mSilhouetteEdgeColor = svg.silhouetteEdgeColor;
    refreshEdgeButtons();
    const QSignalBlocker blockSalient(mForm->salientEdgeWidthSpinBox);
    const QSignalBlocker blockSilhouette(mForm->silhouetteEdgeWidthSpinBox);
    mForm->silhouetteEdgeWidthSpinBox->setValue(double(svg.silhouetteEdgeWidth));
    mForm->salientEdgeWidthSpinBox->setValue(double(svg.salientEdgeWidth));
    mReady = true;
}

void KydExportSettingsPanel::onBomSettingsChanged(const ExportModel& model)
{
    showBom(model, HeaderSelectorWidget::AllNamesOf(mApplication));
}

// Takes the attribute names as an argument, so that a refresh can use those of its snapshot;
// onBomSettingsChanged reads them from the application instead.
void KydExportSettingsPanel::showBom(const ExportModel& model, const QStringList& attributeNames)
{
    mReady = false;
    const Settings::BOMExportSettings& bom = model.settings.getBOMExportSettings();
    // This box is not blocked: a changed index runs its handler at once, which overwrites the
    // three mBom members with the characters of the chosen format and emits stateChanged. The
    // members are therefore assigned afterwards. A stored separator of "|" shows the first entry,
    // yet stays "|" until the user picks another format.
    mForm->bomFormatComboBox->setCurrentIndex(bom.separator == QLatin1String(";") ? 1 : 0);
    mBomSeparator = bom.separator;
    mBomDecimalPoint = bom.decimalPoint;
    mBomQuote = bom.quote;
    // Columns this model does not list stay: they belong to the project.
    mForm->mHeaderSelectorWidget->showHeaders(bom.columns, attributeNames);
    mReady = true;
}

void KydExportSettingsPanel::onGeometrySettingsChanged(const ExportModel& model)
{
    showGeometry(model.settings.getGeometryExportSettings(), SceneTriangleCount(mApplication));
}

// Reverses the encoding of getCurrentModel: -40 checks the ratio button and shows 40, 10000 checks
// the target button and shows 10000, 0 checks neither of the two but the button for no
// simplification.
void KydExportSettingsPanel::showGeometry(int setting, uint64_t count)
{
    mReady = false;
    {
        const QSignalBlocker blockRatio(mForm->simplifRatioSpinBox);
        const QSignalBlocker blockTarget(mForm->simplifNoTrianglesSpinBox);
        // The maximum has to be right before setValue below, which clamps to it. With the 500 of
        // an earlier small scene still in place, a stored target of 8000 would be shown as 500.
        boundTarget(count, setting);
        // The state goes first, so that the buttons' handlers see nothing new.
        if (setting < 0) {
            mSimplificationState = RatioSimplification;
            mForm->simplifRatioButton->setChecked(true);
            mForm->simplifRatioSpinBox->setValue(-setting);
        } else if (setting > 0) {
            mSimplificationState = TargetSimplification;
            mForm->simplifNoTrianglesButton->setChecked(true);
            mForm->simplifNoTrianglesSpinBox->setValue(setting);
        } else {
            mSimplificationState = NoSimplification;
            mForm->noSimplifButton->setChecked(true);
        }
        mForm->preview3DButton->setEnabled(mSimplificationState != NoSimplification);
        writeTriangleLabel(count);
    }
    writeTriangleLabel(count);
    mReady = true;
}

// A missing application or renderer counts as 0 triangles, the same as an empty scene, so callers
// need no separate case. The other statistics are output parameters the call demands and are
// discarded.
uint64_t KydExportSettingsPanel::SceneTriangleCount(const oxDMIApplication* application)
{
    const oxDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
    if (!renderer)
        return 0;
    uint64_t unused[5];
    uint64_t triangles = 0;
    renderer->getSceneGraphAnalyzer().getSceneStats(unused[0], unused[1], unused[2], unused[3], triangles, unused[4],
                                                    false);
    return triangles;
}

void KydExportSettingsPanel::updateTrianglesStatsLabel()
{
    showTriangleCount(SceneTriangleCount(mApplication));
}

// Passes the stored geometry setting, not the one on display, as the value boundTarget may go back
// to. Without an application the field keeps its bounds and the label alone is updated.
void KydExportSettingsPanel::showTriangleCount(uint64_t count)
{
    if (mApplication)
        boundTarget(count, mApplication->getIllustrateExportSettings().getGeometryExportSettings());
    writeTriangleLabel(count);
}

// Fits the target field to the scene. A count of 4000 gives a maximum of 4000 and a step of 400,
// and the offered 10000 is clamped to 4000; a count of 5 still steps by 1, and a million steps by
// 1000. The signals are blocked so that opening a scene does not emit stateChanged. The blocker
// may nest inside the one of showGeometry, because it restores the earlier state rather than
// unblocking.
void KydExportSettingsPanel::boundTarget(uint64_t count, int setting)
{
    QSpinBox* target = mForm->simplifNoTrianglesSpinBox;
    const QSignalBlocker blocker(target);
    // An empty scene bounds no target: a default chosen in the settings
    // without a model stays what it is.
    target->setMaximum(count != 0 ? int(std::min<uint64_t>(count, kLargestTarget)) : kLargestTarget);
    target->setSingleStep(int(std::clamp<uint64_t>(count / 10, 1, 1000)));
    // A scene opened or closed shows the stored target, or the offer, bounded
    // by the new count; not the value of the scene before.
    const TargetShownFor shownFor = count == 0 ? TargetShownFor::EmptyScene : TargetShownFor::Triangles;
    // True on a change between empty and non-empty. While the count merely varies above zero, a
    // typed value stays, apart from being cut to a lower maximum; this also lets the spin box's
    // own handler come through here without losing what was just typed.
    if (shownFor != mTargetShownFor) {
        target->setValue(setting > 0 ? setting : kOfferedTarget);
        mTargetShownFor = shownFor;
    }
    // The export panel has nothing to simplify in an empty scene.
    if (!mSettingsMode) {
        target->setEnabled(count != 0);
        mForm->simplifRatioSpinBox->setEnabled(count != 0);
    }
}

// Goes by the checked radio button rather than mSimplificationState, so the button must be set
// before this is called. The last branch relies on the three being exclusive.
void KydExportSettingsPanel::writeTriangleLabel(uint64_t count)
{
    const QString total = FormatUInteger(count, ' ');
    QString text;
    if (mForm->noSimplifButton->isChecked()) {
        text = QCoreApplication::translate("ExportSettingsWidget", "%1 tri. in scene").arg(total);
    } else {
        text = QCoreApplication::translate("ExportSettingsWidget", "%1 tri. (before)").arg(total);
        if (mForm->simplifRatioButton->isChecked()) {
            // Rounded up: 50 % of 1001 triangles is 500.5 and shows as 501.
            const auto after = uint64_t(std::ceil(double(count) * mForm->simplifRatioSpinBox->value() / 100.0));
            text += QCoreApplication::translate("ExportSettingsWidget", "\n %1 tri. (after)")
                        .arg(FormatUInteger(after, ' '));
        } else {
            // An empty scene keeps all of its nothing.
            const uint64_t target = uint64_t(mForm->simplifNoTrianglesSpinBox->value());
            // A target above the scene's count is taken as the count, so the ratio does not pass
            // 100. 1000 of 3000 triangles is 33.3 and shows as 34. The test for 0 avoids dividing
            // by zero.
            const uint64_t ratio =
                count == 0 ? 100 : uint64_t(std::ceil(double(std::min(count, target)) / double(count) * 100.0));
            text += QCoreApplication::translate("ExportSettingsWidget", "\n simplification ratio %1 % (after)")
                        .arg(ratio, 0, 10);
        }
    }
    mForm->trianglesStatsLabel->setText(text);
}

void KydExportSettingsPanel::showTab(int index)
{
    for (size_t tab = 0; tab < mTabs.size(); ++tab)
        mTabs[tab]->setVisible(int(tab) == index);
    // Set before the signal, so that a receiver asking for the active tab gets the new one. The
    // signal goes out even when the same tab is chosen again.
    mActiveTab = index;
    emit activeTabChanged(index);
}

// Releases the preview buttons without emitting previewToggled(false), as blocked buttons do not
// reach their toggled handlers. For use where the preview has already ended.
void KydExportSettingsPanel::clearPreviewButton()
{
    for (QPushButton* button : {mForm->previewIMGButton, mForm->previewVECButton, mForm->preview3DButton}) {
        const QSignalBlocker blocker(button);
        button->setChecked(false);
    }
}

void KydExportSettingsPanel::setExportButtonStates(bool enabled)
{
    for (QPushButton* button : {mForm->previewVECButton, mForm->exportVECButton, mForm->preview3DButton,
                                mForm->export3DButton, mForm->previewIMGButton, mForm->exportIMGButton,
                                mForm->exportBOMButton})
        button->setEnabled(enabled);
}

// The state is set first, ahead of the callers' stateChanged, because getCurrentModel derives the
// geometry setting from it.
void KydExportSettingsPanel::setSimplificationState(tSimplificationState state)
{
    mSimplificationState = state;
    mForm->preview3DButton->setEnabled(state != NoSimplification);
    updateTrianglesStatsLabel();
}

// Stores the image group alone; edits on the other tabs are read into the model too but are not
// written. Does nothing during a refill or without an application.
void KydExportSettingsPanel::saveImageSettings()
{
    if (!mReady || !mApplication)
        return;
    ExportModel shown;
    readSettings(shown);
    getCurrentModel(shown);
    mApplication->grabIllustrateExportSettings().setImageExportSettings(shown.settings.getImageExportSettings());
}

// Grey stands for a background that is not overridden. mBackgroundColor itself is kept, so
// switching the override on again brings the chosen colour back.
void KydExportSettingsPanel::refreshBackgroundButton(bool enabled)
{
    mForm->backgroundColorButton->setStyleSheet(rgbaStyle(enabled ? mBackgroundColor : QColor(205, 205, 205, 255)));
}

void KydExportSettingsPanel::refreshEdgeButtons()
{
    // name() yields "#rrggbb" without alpha, so edge colours are shown opaque.
    const auto style = [](const QColor& color) {
        return QStringLiteral("background-color:\"") + color.name() + QStringLiteral("\"");
    };
    mForm->salientEdgeColorButton->setStyleSheet(style(mSalientEdgeColor));
    mForm->silhouetteEdgeColorButton->setStyleSheet(style(mSilhouetteEdgeColor));
}

// Stores the SVG settings as shown before asking for the export, so that the request finds them in
// the store. exportAsImage is written on each call; otherwise a former "Export as image" would
// carry over to the next plain vector export.
void KydExportSettingsPanel::exportSvg(bool asImage)
{
    if (mApplication) {
        ExportModel shown;
        readSettings(shown);
        getCurrentModel(shown);
        Settings::SVGExportSettings svg = shown.settings.getSVGExportSettings();
        svg.exportAsImage = asImage;
        mApplication->grabIllustrateExportSettings().setSVGExportSettings(svg);
    }
    emit exportRequested();
}

void KydExportSettingsPanel::on_previewIMGButton_toggled(bool checked)
{
    emit previewToggled(checked);
}

void KydExportSettingsPanel::on_previewVECButton_toggled(bool checked)
{
    emit previewToggled(checked);
}

void KydExportSettingsPanel::on_preview3DButton_toggled(bool checked)
{
    emit previewToggled(checked);
}

// Emits the request without storing anything, as do the BOM and 3D buttons: the store stays as the
// last save left it, unlike with exportSvg.
void KydExportSettingsPanel::on_exportIMGButton_clicked()
{
    emit exportRequested();
}

void KydExportSettingsPanel::on_exportBOMButton_clicked()
{
    emit exportRequested();
}

void KydExportSettingsPanel::on_export3DButton_clicked()
{
    emit exportRequested();
}

void KydExportSettingsPanel::on_exportVECButton_clicked()
{
    exportSvg(false);
}

void KydExportSettingsPanel::on_exportVECMoreButton_clicked()
{
    QMenu menu(this);
    QAction* asImage = menu.addAction(tr("Export as image"));
    // exec() returns null when the menu is dismissed, which does not equal asImage, so nothing is
    // exported then.
    if (menu.exec(mForm->exportVECMoreButton->mapToGlobal(mForm->exportVECMoreButton->rect().bottomLeft())) ==
        asImage)
        exportSvg(true);
}

void KydExportSettingsPanel::on_definitionCombobox_currentIndexChanged(int)
{
    emit stateChanged();
}

void KydExportSettingsPanel::on_canvasSizeCombobox_currentIndexChanged(int)
{
    emit stateChanged();
}

void KydExportSettingsPanel::on_SuperSamplingComboBox_currentIndexChanged(int)
{
    emit stateChanged();
}

void KydExportSettingsPanel::on_salientEdgeWidthSpinBox_valueChanged(double)
{
    emit stateChanged();
}

void KydExportSettingsPanel::on_silhouetteEdgeWidthSpinBox_valueChanged(double)
{
    emit stateChanged();
}

void KydExportSettingsPanel::on_backgroundColorButton_clicked()
{
    const QColor chosen = KydUserPrompts::Get().getColor(mBackgroundColor, true, this);
    // An invalid colour means that none was chosen; the former one stays and no change is
    // announced.
    if (!chosen.isValid())
        return;
    mBackgroundColor = chosen;
    // Passing true fits because this button is enabled only while the override is on.
    refreshBackgroundButton(true);
    emit stateChanged();
}

void KydExportSettingsPanel::on_salientEdgeColorButton_clicked()
{
    const QColor chosen = KydUserPrompts::Get().getColor(mSalientEdgeColor, false, this);
    if (chosen.isValid())
        mSalientEdgeColor = chosen;
    refreshEdgeButtons();
}

void KydExportSettingsPanel::on_silhouetteEdgeColorButton_clicked()
{
    const QColor chosen = KydUserPrompts::Get().getColor(mSilhouetteEdgeColor, false, this);
    if (chosen.isValid())
        mSilhouetteEdgeColor = chosen;
    refreshEdgeButtons();
}

// Any state other than Qt::Checked, a partial check included, counts as off.
void KydExportSettingsPanel::on_overrideBgCheckBox_stateChanged(int state)
{
    const bool enabled = state == Qt::Checked;
    mForm->backgroundColorButton->setEnabled(enabled);
    refreshBackgroundButton(enabled);
    emit stateChanged();
}

// Takes the defaults from a default-constructed settings object, so they are defined in one place.
// Edge colours and widths are reset, the canvas size is not, and nothing is stored until the
// values are saved.
void KydExportSettingsPanel::on_resetSVGButton_clicked()
{
    const Settings::SVGExportSettings defaults;
    mSalientEdgeColor = defaults.salientEdgeColor;
    mSilhouetteEdgeColor = defaults.silhouetteEdgeColor;
    mForm->salientEdgeWidthSpinBox->setValue(double(defaults.salientEdgeWidth));
    mForm->silhouetteEdgeWidthSpinBox->setValue(double(defaults.silhouetteEdgeWidth));
    refreshEdgeButtons();
    // The spin boxes announce changed widths themselves; this covers the case where the colours
    // alone differ, since assigning them raises no signal.
    emit stateChanged();
}

void KydExportSettingsPanel::on_bomFormatComboBox_currentIndexChanged(int index)
{
    // Separator and decimal point change together because they must differ: with ";" between
    // fields 2.5 can be written as 2,5, whereas a "," separator would split that number into two
    // columns.
    mBomSeparator = index == 1 ? QStringLiteral(";") : QStringLiteral(",");
    mBomDecimalPoint = index == 1 ? QStringLiteral(",") : QStringLiteral(".");
    mBomQuote = QStringLiteral("\"");
    emit stateChanged();
}

void KydExportSettingsPanel::on_noSimplifButton_toggled(bool checked)
{
    // The second test catches showGeometry, which sets the state before it checks the button, so
    // showing a stored setting neither ends a preview nor emits stateChanged. The other two
    // buttons' handlers use the same guard.
    if (!checked || mSimplificationState == NoSimplification)
        return;
    // The preview is ended before the state changes, as setSimplificationState then disables the
    // 3D preview button.
    emit previewToggled(false);
    setSimplificationState(NoSimplification);
    emit stateChanged();
}

void KydExportSettingsPanel::on_simplifRatioButton_toggled(bool checked)
{
    if (!checked || mSimplificationState == RatioSimplification)
        return;
    setSimplificationState(RatioSimplification);
    emit stateChanged();
}

void KydExportSettingsPanel::on_simplifNoTrianglesButton_toggled(bool checked)
{
    if (!checked || mSimplificationState == TargetSimplification)
        return;
    setSimplificationState(TargetSimplification);
    emit stateChanged();
}

void KydExportSettingsPanel::on_simplifRatioSpinBox_valueChanged(int)
{
    // The ratio has no part in the geometry setting while another mode is active, so a change to
    // it is no modification then.
    if (mSimplificationState != RatioSimplification)
        return;
    updateTrianglesStatsLabel();
    emit stateChanged();
}

void KydExportSettingsPanel::on_simplifNoTrianglesSpinBox_valueChanged(int)
{
    if (mSimplificationState != TargetSimplification)
        return;
    // Leads back to boundTarget, which touches this same spin box; its signal blocker keeps that
    // from calling this handler again.
    updateTrianglesStatsLabel();
    emit stateChanged();
}

} // namespace kyd
