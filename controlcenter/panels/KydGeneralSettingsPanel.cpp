/*
 * Shows and edits the engine, units, cache and log file settings. For each of these groups a small
 * model struct is filled from the stored settings, from the defaults or from the widgets, and
 * comparing two of them tells whether there is something to apply or to reset. Until they are
 * applied, edits live in the widgets, with two exceptions: the background colour is kept in
 * mCurrentColor, and the full paths sit in the tool tips of their buttons. Applying hands the new
 * values to the running application, then works out whether a restart is needed, and stores last,
 * since the tests for changes compare the widgets with what is stored.
 */
#include "controlcenter/panels/KydGeneralSettingsPanel.h"

#include "controlcenter/panels/KydUserPrompts.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "ui_KydGeneralSettingsPanel.h"

#include "glview/view/ox3DViewInterface.h"
#include "kernel/application/kydAction.h"
#include "kernel/application/kydActionManager.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/kydValueUtils.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "scenegraph/engine/oxEngineInterface.h"

#include <QtCore/QSettings>
#include <QtCore/QThread>

namespace kyd {

namespace {

// Memory budgets are stored in bytes and shown in megabytes, so 512 in a box is stored as 512 <<
// 20 = 536870912.
constexpr int kMegabyteShift = 20;

// The position in this table becomes the combo box index, which applying and saving cast straight
// to Unit. The order must therefore follow that enum.
const char* const kUnitTexts[] = {QT_TRANSLATE_NOOP("KydGeneralSettingsPanel", "Millimeter (mm)"),
                                  QT_TRANSLATE_NOOP("KydGeneralSettingsPanel", "Centimeter (cm)"),
                                  QT_TRANSLATE_NOOP("KydGeneralSettingsPanel", "Meter (m)"),
                                  QT_TRANSLATE_NOOP("KydGeneralSettingsPanel", "Inch (in)")};

// Stored colours, default colours and the one picked in the dialog all pass through this parser,
// which lets sameColor compare them exactly.
Wm4::ColorRGBA colorFromText(const QString& text)
{
    return ColorFromString(text.toLocal8Bit().toStdString());
}

// Compares floats without a tolerance. This works for colours that came through colorFromText; one
// computed some other way could differ in the last bits and count as a change.
bool sameColor(const Wm4::ColorRGBA& a, const Wm4::ColorRGBA& b)
{
    return a.R() == b.R() && a.G() == b.G() && a.B() == b.B() && a.A() == b.A();
}

// Cuts the fraction off instead of rounding, so 0.5 gives 127. Nothing is clamped: the result is a
// valid byte only for channels from 0 to 1.
int channelByte(float channel)
{
    return int(channel * 255.0f);
}

} // namespace

// Directories are compared as plain text, so two spellings of the same folder count as a change.
bool KydGeneralSettingsPanel::CacheModel::operator!=(const CacheModel& other) const
{
    return cacheDirectory != other.cacheDirectory || cacheSize != other.cacheSize;
}

bool KydGeneralSettingsPanel::UnitsModel::operator!=(const UnitsModel& other) const
{
    return unit != other.unit || nbDecimals != other.nbDecimals;
}

bool KydGeneralSettingsPanel::EngineModel::operator!=(const EngineModel& other) const
{
    // Past this test both sides name the same engine. Moving the core slider while the deferred
    // engine is selected is therefore no change by itself; the new number is stored only along
    // with some other change.
    if (softwareEngine != other.softwareEngine || trianglesCap != other.trianglesCap)
        return true;
    // The core number only matters to the software engine.
    if (softwareEngine && other.softwareEngine && coreNumber != other.coreNumber)
        return true;
    return !sameColor(backgroundColor, other.backgroundColor) || useFXAA != other.useFXAA ||
           useOutline != other.useOutline || maxCPUMemory3D != other.maxCPUMemory3D ||
           maxGPUMemory != other.maxGPUMemory;
}

// mStartedDeferred is read from the settings once, here. Applying another engine later does not
// alter it, so it keeps standing for the setting as it was when the panel was built.
KydGeneralSettingsPanel::KydGeneralSettingsPanel(oxDMIApplication* application, QSettings& settings,
                                                 QWidget* parent, Qt::WindowFlags flags)
    : KydSettingsPanel(application, settings, parent, flags),
      mForm(std::make_unique<Ui::KydGeneralSettingsPanel>()), mCurrentColor(0.0f, 0.0f, 0.0f, 0.0f),
      mStartedDeferred(StartsDeferredEngine(settings))
{
    // setupUi also connects the on_<object>_<signal> slots by object name, so renaming a widget in
    // the form cuts its slot off.
    mForm->setupUi(this);
    setPanelName(tr("GENERAL"));
    setPanelCategory(GeneralCategory);
    // Has to happen before values are shown, because the slider clamps to its maximum: a stored 32
    // on a machine with 8 threads shows as 8. With -1 the maximum from the form stays.
    if (QThread::idealThreadCount() != -1)
        mForm->coreUsedSlider->setMaximum(QThread::idealThreadCount());
    for (ox::oxDropShadowWidget* frame : {mForm->engineFrame, mForm->parametersFrame, mForm->unitsFrame,
                                          mForm->performancesFrame, mForm->cacheFrame, mForm->folderFrame})
        frame->setElevationLevel(0);
    mForm->softwareTextLabel->setText(softwareModeText(application, runsSoftwareEngine()));
    connect(mForm->softwareTextLabel, &QLabel::linkActivated, this,
            &KydGeneralSettingsPanel::onSoftwareTextLableLinkActivated);
    // The cache size is part of what apply stores: its edits are changes too.
    connect(mForm->databaseSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &KydGeneralSettingsPanel::stateChanged);
}

KydGeneralSettingsPanel::~KydGeneralSettingsPanel() = default;

QString KydGeneralSettingsPanel::softwareModeText(oxDMIApplication* application, bool running)
{
    // The target "User manual" is not an address but the name of the action that
    // onSoftwareTextLableLinkActivated looks up and triggers, so it must not be translated.
    // Without an application the support address is left empty.
    const QString links = QStringLiteral("<a href=\"User manual\">") + QCoreApplication::translate("", "documentation") +
                          QStringLiteral("</a>") + QCoreApplication::translate("", ".You can also contact ") +
                          QStringLiteral("<a href=\"") + (application ? application->getSupportUrl() : QString()) +
                          QStringLiteral("/contact/\">") + QCoreApplication::translate("", "client support") +
                          QStringLiteral("</a>") +
                          QCoreApplication::translate("", " for more information about rendering modes.");
    if (running)
        return QCoreApplication::translate(
                   "", "You are currently using software rendering mode. This mode allow you to run 3D Trelk Qor "
                       "without using graphics card however it has some limitation described in the ") +
               links;
    // Chosen, not yet in use: the engine changes only when the viewer starts again.
    return QCoreApplication::translate(
               "", "After you apply and restart 3D Trelk Qor, it will use software rendering mode. This mode allow "
                   "you to run 3D Trelk Qor without using graphics card however it has some limitation described in "
                   "the ") +
           links;
}

// The live renderer has the first word. If there is none, or it reports NoEngine, the answer falls
// back to the setting read at construction: with "engine" set to software at that time,
// mStartedDeferred is false and this returns true.
bool KydGeneralSettingsPanel::runsSoftwareEngine() const
{
    if (oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr)
        if (renderer->getEngineType() != oxDMRenderer::NoEngine)
            return renderer->getEngineType() == oxDMRenderer::SoftwareEngine;
    return !mStartedDeferred;
}

void KydGeneralSettingsPanel::readSettings(FolderModel& model) const
{
    // A missing key gives an empty path, which ends up as an empty tool tip on the button.
    model.logFile = mSettings.value(QStringLiteral("Logging/logFile"), QString()).toString();
}

void KydGeneralSettingsPanel::readSettings(CacheModel& model) const
{
    model.cacheDirectory = mSettings.value(QStringLiteral("DBCache/cacheDirectory"), QString()).toString();
    // A missing or unreadable number converts to 0 without an error.
    model.cacheSize = mSettings.value(QStringLiteral("DBCache/cacheSize"), QString()).toInt();
}

void KydGeneralSettingsPanel::readSettings(UnitsModel& model) const
{
    model.unit = oxDMIApplication::GetUnitEnumFromString(mSettings.value(QStringLiteral("units/name")).toString());
    model.nbDecimals = mSettings.value(QStringLiteral("units/nbDecimals"), QString()).toUInt();
}

void KydGeneralSettingsPanel::readSettings(EngineModel& model) const
{
    // The empty string as fallback makes a missing key read as false or 0 below, not as the
    // registry's default.
    const auto value = [this](const char* key) { return mSettings.value(QLatin1String(key), QString()); };
    // Just the exact text "software" selects the software button; any other text, or none, shows
    // as deferred.
    model.softwareEngine = value("engine").toString() == QLatin1String("software");
    model.useFXAA = value("engine/useFXAA").toBool();
    model.useOutline = value("engine/useOutline").toBool();
    model.coreNumber = value("engine/coreNumber").toInt();
    model.backgroundColor = colorFromText(value("engine/backgroundColor").toString());
    model.maxCPUMemory3D = value("Resources/MaxCPUMemory3D").toULongLong();
    model.maxGPUMemory = value("Resources/MaxGPUMemory").toULongLong();
    model.trianglesCap = value("Resources/LODTrianglesCap").toULongLong();
}

void KydGeneralSettingsPanel::getDefaultSettings(FolderModel& model) const
{
    // Defaults come from the registry as text and do not depend on what is stored, so they can be
    // compared with the widgets at any time.
    model.logFile = KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("Logging/logFile"));
}

void KydGeneralSettingsPanel::getDefaultSettings(CacheModel& model) const
{
    model.cacheDirectory = KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("DBCache/cacheDirectory"));
    model.cacheSize = KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("DBCache/cacheSize")).toInt();
}

void KydGeneralSettingsPanel::getDefaultSettings(UnitsModel& model) const
{
    model.unit = oxDMIApplication::GetUnitEnumFromString(
        KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("units/name")));
    model.nbDecimals = KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("units/nbDecimals")).toUInt();
}

void KydGeneralSettingsPanel::getDefaultSettings(EngineModel& model) const
{
    const auto value = [](const char* key) { return KydSettingsRegistry::GetDefaultSettingsValue(QLatin1String(key)); };
    model.softwareEngine = value("engine") == QLatin1String("software");
    // The default is a plain string here, not a QVariant, so just the exact text "true" switches
    // the option on. A default of "1" would read as off, although toBool in readSettings accepts
    // it.
    model.useFXAA = value("engine/useFXAA") == QLatin1String("true");
    model.useOutline = value("engine/useOutline") == QLatin1String("true");
    model.coreNumber = value("engine/coreNumber").toInt();
    model.backgroundColor = colorFromText(value("engine/backgroundColor"));
    model.maxCPUMemory3D = value("Resources/MaxCPUMemory3D").toULongLong();
    model.maxGPUMemory = value("Resources/MaxGPUMemory").toULongLong();
    model.trianglesCap = value("Resources/LODTrianglesCap").toULongLong();
}

void KydGeneralSettingsPanel::getCurrentModel(FolderModel& model) const
{
    // The button's own text is shortened by elideText, and reading it would store a path with an
    // ellipsis in it. The tool tip holds the whole path.
    model.logFile = mForm->mLogFolderButton->toolTip();
}

void KydGeneralSettingsPanel::getCurrentModel(CacheModel& model) const
{
    model.cacheDirectory = mForm->databaseButton->toolTip();
    model.cacheSize = mForm->databaseSpinBox->value();
}

void KydGeneralSettingsPanel::getCurrentModel(UnitsModel& model) const
{
    // The index serves as the unit's number, which holds because onUnitsModelChanged adds the
    // items in table order.
    model.unit = mForm->units_comboBox->currentIndex();
    model.nbDecimals = uint32_t(mForm->nbDecimals_spinBox->value());
}

void KydGeneralSettingsPanel::getCurrentModel(EngineModel& model) const
{
    model.softwareEngine = mForm->softwareButton->isChecked();
    model.useFXAA = mForm->deferredFXAACheckBox->isChecked();
    model.useOutline = mForm->deferredEDCheckBox->isChecked();
    // The value is widened before the shift: 4096 << 20 is 4294967296, which no longer fits in 32
    // bits.
    model.maxCPUMemory3D = uint64_t(mForm->maxCPU3DSpinBox->value()) << kMegabyteShift;
    model.maxGPUMemory = uint64_t(mForm->maxGPUSPinBox->value()) << kMegabyteShift;
    // A negative box value is sign-extended, so -1 would become 18446744073709551615. The cast to
    // int in onRendererModelChanged turns that back into -1, so the value survives the round trip.
    model.trianglesCap = uint64_t(int64_t(mForm->maxTrianglesSpinBox->value()));
    model.coreNumber = mForm->coreUsedSlider->value();
    // The button shows the colour just as a style sheet, so the member is the place to read it
    // from.
    model.backgroundColor = mCurrentColor;
}

void KydGeneralSettingsPanel::onFolderModelChanged(const FolderModel& model)
{
    // The tool tip must be set first, because elideText builds the visible text from it.
    mForm->mLogFolderButton->setToolTip(model.logFile);
    elideText();
}

void KydGeneralSettingsPanel::onCacheModelChanged(const CacheModel& model)
{
    // The spin box is connected to stateChanged, so without the blocker showing a stored size
    // would be reported as an edit by the user.
    const QSignalBlocker blocker(mForm->databaseSpinBox);
    mForm->databaseButton->setToolTip(model.cacheDirectory);
    mForm->databaseSpinBox->setValue(model.cacheSize);
    elideText();
}

void KydGeneralSettingsPanel::onUnitsModelChanged(const UnitsModel& model)
{
    {
        // Clearing, filling and selecting can each emit currentIndexChanged, and its slot would
        // report edits that nobody made.
        const QSignalBlocker blocker(mForm->units_comboBox);
        mForm->units_comboBox->clearCombo();
        // The bound 4 must match the length of kUnitTexts. Refilling on each call also picks up
        // the translation in force at that moment.
        for (int unit = 0; unit < 4; ++unit)
            mForm->units_comboBox->addItem(tr(kUnitTexts[unit]), unit);
        mForm->units_comboBox->setCurrentIndex(model.unit);
    }
    const QSignalBlocker blocker(mForm->nbDecimals_spinBox);
    mForm->nbDecimals_spinBox->setValue(int(model.nbDecimals));
}

void KydGeneralSettingsPanel::onRendererModelChanged(const EngineModel& model)
{
    // The blockers last until the end of the method, so a refresh from settings or defaults does
    // not emit stateChanged. resetContent, which does want the signal, emits it itself.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(mForm->softwareButton),   QSignalBlocker(mForm->deferredButton),
        QSignalBlocker(mForm->deferredFXAACheckBox), QSignalBlocker(mForm->deferredEDCheckBox),
        QSignalBlocker(mForm->coreUsedSlider),   QSignalBlocker(mForm->maxCPU3DSpinBox),
        QSignalBlocker(mForm->maxGPUSPinBox),    QSignalBlocker(mForm->maxTrianglesSpinBox)};
    mForm->softwareButton->setChecked(model.softwareEngine);
    mForm->deferredButton->setChecked(!model.softwareEngine);
    mForm->deferredFXAACheckBox->setChecked(model.useFXAA);
    mForm->deferredEDCheckBox->setChecked(model.useOutline);
    mForm->coreUsedSlider->setValue(model.coreNumber);
    mCurrentColor = model.backgroundColor;
    setBackgroundButtonColor(mCurrentColor);
    // Just whole megabytes are shown: 1572864 bytes appear as 1 and read back as 1048576.
    mForm->maxCPU3DSpinBox->setValue(int(model.maxCPUMemory3D >> kMegabyteShift));
    mForm->maxGPUSPinBox->setValue(int(model.maxGPUMemory >> kMegabyteShift));
    mForm->maxTrianglesSpinBox->setValue(int(model.trianglesCap));
    // The slider's slot normally updates this label, but the slider's signals are blocked here.
    setNbCoresTxt(model.coreNumber);
    forceRenderingMode(model.softwareEngine ? oxDMRenderer::SoftwareEngine : oxDMRenderer::DeferredEngine);
}

// Replaces whatever the widgets show with the stored values, so edits not yet applied are lost. It
// emits no stateChanged, as the methods it calls keep the widgets silent.
void KydGeneralSettingsPanel::initializeWidget()
{
    EngineModel engine;
    UnitsModel units;
    CacheModel cache;
    FolderModel folder;
    readSettings(engine);
    readSettings(units);
    readSettings(cache);
    readSettings(folder);
    onRendererModelChanged(engine);
    onUnitsModelChanged(units);
    onCacheModelChanged(cache);
    onFolderModelChanged(folder);
}

// Does not switch the running engine. It just arranges the panel for the one selected; the choice
// takes effect through the stored setting at the next start.
void KydGeneralSettingsPanel::forceRenderingMode(int engine)
{
    const bool software = engine == oxDMRenderer::SoftwareEngine;
    // The text is built again because the renderer may have been created, or have started its
    // engine, since the constructor set it.
    if (software)
        mForm->softwareTextLabel->setText(softwareModeText(mApplication, runsSoftwareEngine()));
    mForm->hardwareFrame->setVisible(!software);
    mForm->softwareTextMessage->setVisible(software);
    mForm->performancesHeader->setVisible(software);
    mForm->performancesFrame->setVisible(software);
    mForm->maxThreadsFrame->setVisible(software);
    // The software engine's CPU budget is "Resources/MaxCPUMemory3D"; the
    // GPU budget means nothing to it, and the deferred engine takes its
    // budget from the GPU side.
    mForm->GPUMemoryFrame->setVisible(software);
    mForm->GPUMemory->setVisible(false);
    // Follows the engine setting from construction and not the argument, so clicking between the
    // two buttons does not change whether the action is enabled.
    EnableRenderingModeAction(mApplication, mStartedDeferred);
}

// Goes through EngineForSetting instead of comparing text, so a missing or unusual value is
// resolved by the renderer's own rule.
bool KydGeneralSettingsPanel::StartsDeferredEngine(const QSettings& settings)
{
    return oxDMRenderer::EngineForSetting(settings.value(QStringLiteral("engine")).toString()) ==
           oxDMRenderer::DeferredEngine;
}

// Does nothing when the application, its action manager or the action itself is absent.
void KydGeneralSettingsPanel::EnableRenderingModeAction(oxDMIApplication* application, bool startedDeferred)
{
    if (application && application->getActionManager())
        if (kydAction* action = application->getActionManager()->getActionByName(QStringLiteral("renderingMode")))
            action->setEnabled(startedDeferred);
}

// Stored values are read afresh on each call and no baseline is kept, so the answer follows the
// settings at once after a save.
bool KydGeneralSettingsPanel::hasEngineModifications() const
{
    EngineModel stored;
    EngineModel shown;
    readSettings(stored);
    getCurrentModel(shown);
    return stored != shown;
}

bool KydGeneralSettingsPanel::hasUnitsModifications() const
{
    UnitsModel stored;
    UnitsModel shown;
    readSettings(stored);
    getCurrentModel(shown);
    return stored != shown;
}

// Covers the cache size as well as the two paths, since CacheModel compares both of its fields.
bool KydGeneralSettingsPanel::hasPathModifications() const
{
    CacheModel storedCache;
    CacheModel shownCache;
    FolderModel storedFolder;
    FolderModel shownFolder;
    readSettings(storedCache);
    getCurrentModel(shownCache);
    readSettings(storedFolder);
    getCurrentModel(shownFolder);
    return storedCache != shownCache || storedFolder != shownFolder;
}

// Every group counts: a change the host does not see is dropped silently
// when the column closes, and apply would not store it.
bool KydGeneralSettingsPanel::hasModifications() const
{
    return hasEngineModifications() || hasUnitsModifications() || hasPathModifications();
}

// The return value says whether a restart is needed, not whether something was applied: false can
// also mean that the changes are already in effect.
bool KydGeneralSettingsPanel::applyModifications()
{
    const bool engineChanged = hasEngineModifications();
    const bool unitsChanged = hasUnitsModifications();
    if (!engineChanged && !unitsChanged && !hasPathModifications())
        return false;
    if (unitsChanged && mApplication)
        mApplication->updateAppUnits(Unit(mForm->units_comboBox->currentIndex()),
                                     uint32_t(mForm->nbDecimals_spinBox->value()));
    if (engineChanged)
        applyToRenderer();
    // Must come before the save. shouldRestart compares the widgets with the stored values, and
    // once these are written the two would agree and no restart would be asked for.
    const bool restart = shouldRestart();
    // Writes all groups, even if just one of them changed.
    saveSettingsInternal();
    return restart;
}

void KydGeneralSettingsPanel::applyToRenderer()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    if (renderer) {
        renderer->setFXAAEnabled(mForm->deferredFXAACheckBox->isChecked());
        renderer->setEdgeHiglightEnabled(mForm->deferredEDCheckBox->isChecked());
    }
    // The core number goes to the engine of the 3D view, not to the renderer, so it is passed on
    // even when there is no renderer. The dynamic_cast yields null for a view of another type,
    // which is then skipped.
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        if (auto* view = dynamic_cast<ox::ox3DViewInterface*>(gui->get3DView()))
            if (ox::oxEngineInterface* engine = view->getEngine())
                engine->setCoreNumber(uint32_t(mForm->coreUsedSlider->value()));
    if (!renderer)
        return;
    renderer->setBackgroundColor(mCurrentColor);
    // The budgets the boxes show, as they are stored: the running engine's
    // request client keeps the one of its kind.
    renderer->setupResourceController(uint64_t(mForm->maxCPU3DSpinBox->value()) << kMegabyteShift,
                                      uint64_t(mForm->maxGPUSPinBox->value()) << kMegabyteShift);
    renderer->setTargetTriangles(uint64_t(int64_t(mForm->maxTrianglesSpinBox->value())));
}

// Colour, units, anti-aliasing, outline, core number and memory budgets are left out of this test,
// because applyModifications hands them to the running application.
bool KydGeneralSettingsPanel::shouldRestart() const
{
    // Only a change of the engine that a start would run asks for one.
    const oxDMRenderer::Engine stored =
        oxDMRenderer::EngineForSetting(mSettings.value(QStringLiteral("engine")).toString());
    // Both sides pass through EngineForSetting, so a stored text that maps to the engine already
    // shown asks for no restart, even though saving rewrites it.
    const oxDMRenderer::Engine shown = oxDMRenderer::EngineForSetting(
        mForm->softwareButton->isChecked() ? QStringLiteral("software") : QStringLiteral("deferred"));
    // The renderer reads the triangle cap only when it is set up.
    const bool capChanged = mSettings.value(QStringLiteral("Resources/LODTrianglesCap")).toULongLong() !=
                            uint64_t(int64_t(mForm->maxTrianglesSpinBox->value()));
    // Paths are compared as text, so choosing another spelling of the same folder also asks for a
    // restart.
    return stored != shown || capChanged ||
           mForm->databaseButton->toolTip() != mSettings.value(QStringLiteral("DBCache/cacheDirectory")).toString() ||
           mForm->mLogFolderButton->toolTip() != mSettings.value(QStringLiteral("Logging/logFile")).toString();
}

void KydGeneralSettingsPanel::saveSettingsInternal()
{
    // readSettings tests for this exact "software", so the two must be changed together.
    mSettings.setValue(QStringLiteral("engine"), mForm->softwareButton->isChecked() ? QStringLiteral("software")
                                                                                      : QStringLiteral("deferred"));
    mSettings.setValue(QStringLiteral("engine/coreNumber"), mForm->coreUsedSlider->value());
    mSettings.setValue(QStringLiteral("engine/backgroundColor"), QString::fromStdString(ColorToString(mCurrentColor)));
    mSettings.setValue(QStringLiteral("engine/useFXAA"), mForm->deferredFXAACheckBox->isChecked());
    mSettings.setValue(QStringLiteral("engine/useOutline"), mForm->deferredEDCheckBox->isChecked());
    // The unit is stored by name, so settings already saved do not depend on the numbering of the
    // enum.
    mSettings.setValue(QStringLiteral("units/name"),
                       oxDMIApplication::GetUnitNameFromEnum(Unit(mForm->units_comboBox->currentIndex())));
    mSettings.setValue(QStringLiteral("units/nbDecimals"), mForm->nbDecimals_spinBox->value());
    // The cast to qulonglong is needed because uint64_t can be unsigned long, for which QVariant
    // has no unambiguous constructor.
    mSettings.setValue(QStringLiteral("Resources/MaxCPUMemory3D"),
                       qulonglong(uint64_t(mForm->maxCPU3DSpinBox->value()) << kMegabyteShift));
    mSettings.setValue(QStringLiteral("Resources/MaxGPUMemory"),
                       qulonglong(uint64_t(mForm->maxGPUSPinBox->value()) << kMegabyteShift));
    mSettings.setValue(QStringLiteral("Resources/LODTrianglesCap"),
                       qulonglong(int64_t(mForm->maxTrianglesSpinBox->value())));
    mSettings.setValue(QStringLiteral("DBCache/cacheDirectory"), mForm->databaseButton->toolTip());
    mSettings.setValue(QStringLiteral("DBCache/cacheSize"), mForm->databaseSpinBox->value());
    mSettings.setValue(QStringLiteral("Logging/logFile"), mForm->mLogFolderButton->toolTip());
}

bool KydGeneralSettingsPanel::cancelModifications()
{
    return showStoredValuesAgain();
}

// Compares the defaults, at index 0, with what the widgets show, at index 1. Stored values play no
// part, so edits not yet applied count too.
bool KydGeneralSettingsPanel::canResetContent() const
{
    EngineModel engine[2];
    UnitsModel units[2];
    CacheModel cache[2];
    FolderModel folder[2];
    getDefaultSettings(engine[0]);
    getCurrentModel(engine[1]);
    getDefaultSettings(units[0]);
    getCurrentModel(units[1]);
    getDefaultSettings(cache[0]);
    getCurrentModel(cache[1]);
    getDefaultSettings(folder[0]);
    getCurrentModel(folder[1]);
    return engine[0] != engine[1] || units[0] != units[1] || cache[0] != cache[1] || folder[0] != folder[1];
}

// Puts the defaults into the widgets without storing them; that takes applyModifications. If the
// defaults are already shown, it returns without a signal.
void KydGeneralSettingsPanel::resetContent()
{
    if (!canResetContent())
        return;
    EngineModel engine;
    UnitsModel units;
    CacheModel cache;
    FolderModel folder;
    getDefaultSettings(engine);
    getDefaultSettings(units);
    getDefaultSettings(cache);
    getDefaultSettings(folder);
    onRendererModelChanged(engine);
    onUnitsModelChanged(units);
    onCacheModelChanged(cache);
    onFolderModelChanged(folder);
    // One signal stands for the whole reset, as the widgets were filled with their signals
    // blocked.
    emit stateChanged();
}

// Bound to clicked, which setChecked does not emit, so this runs for the user's clicks and not
// when a model is shown.
void KydGeneralSettingsPanel::on_deferredButton_clicked()
{
    forceRenderingMode(oxDMRenderer::DeferredEngine);
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_softwareButton_clicked()
{
    forceRenderingMode(oxDMRenderer::SoftwareEngine);
    emit stateChanged();
}

// Keeps the label in step while the user drags; when a model is shown, onRendererModelChanged
// updates it instead.
void KydGeneralSettingsPanel::on_coreUsedSlider_valueChanged(int value)
{
    setNbCoresTxt(value);
    emit stateChanged();
}

// Like the similar slots below, this reports that a value moved, not that it differs from the
// stored one. Ticking the box and unticking it again emits twice, after which hasModifications
// compares equal for it.
void KydGeneralSettingsPanel::on_deferredFXAACheckBox_stateChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_deferredEDCheckBox_stateChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_maxCPU3DSpinBox_valueChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_maxGPUSPinBox_valueChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_maxTrianglesSpinBox_valueChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_nbDecimals_spinBox_valueChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_units_comboBox_currentIndexChanged(int)
{
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_mLogFolderButton_clicked()
{
    const QString path =
        KydUserPrompts::Get().getOpenFileName(this, tr("Set your log file"), mForm->mLogFolderButton->toolTip());
    // An empty path means that the dialog was cancelled: the old path stays and no change is
    // reported.
    if (path.isEmpty())
        return;
    mForm->mLogFolderButton->setToolTip(path);
    elideText();
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_databaseButton_clicked()
{
    // Engine updates are switched off while the folder dialog is open.
    if (mApplication)
        mApplication->setUpdateEngineEnabled(false);
    const QString path = KydUserPrompts::Get().getExistingDirectory(
        this, tr("Please set your database cache folder"), mForm->databaseButton->toolTip());
    // Comes before the test for an empty path, so that updates are switched on again after a
    // cancelled dialog too.
    if (mApplication)
        mApplication->setUpdateEngineEnabled(true);
    if (path.isEmpty())
        return;
    mForm->databaseButton->setToolTip(path);
    elideText();
    emit stateChanged();
}

void KydGeneralSettingsPanel::on_backgroundColorButton_clicked()
{
    // The dialog takes channels from 0 to 255, while the colour is kept as floats from 0 to 1: (1,
    // 0.5, 0, 1) opens as (255, 127, 0, 255).
    const QColor initial(channelByte(mCurrentColor.R()), channelByte(mCurrentColor.G()),
                         channelByte(mCurrentColor.B()), channelByte(mCurrentColor.A()));
    const QColor chosen = KydUserPrompts::Get().getColor(initial, true, this);
    // Through the stored text form, so that the colour reads back exactly
    // as it is kept and shows no change once applied.
    if (chosen.isValid())
        mCurrentColor = colorFromText(chosen.name(QColor::HexArgb));
    // Also runs after a cancelled dialog. The colour is then unchanged, so the button looks the
    // same and hasModifications gives the same answer.
    setBackgroundButtonColor(mCurrentColor);
    emit stateChanged();
}

void KydGeneralSettingsPanel::setBackgroundButtonColor(const Wm4::ColorRGBA& color)
{
    // For the colour (1, 0.5, 0, 1) this produces background-color:rgba(255,127,0,255);
    mForm->backgroundColorButton->setStyleSheet(QStringLiteral("background-color:") +
                                                QStringLiteral("rgba(%1,%2,%3,%4);")
                                                    .arg(channelByte(color.R()))
                                                    .arg(channelByte(color.G()))
                                                    .arg(channelByte(color.B()))
                                                    .arg(channelByte(color.A())));
}

void KydGeneralSettingsPanel::setNbCoresTxt(int cores)
{
    // Values below 2 take the singular, so 0 reads "0 core" and 2 reads "2 cores".
    mForm->coreUsedLabel->setText(cores < 2 ? tr("%1 core").arg(cores) : tr("%1 cores").arg(cores));
}

// Has to run again whenever a path or a button's width changes, as the shortened text is fixed at
// the time of the call.
void KydGeneralSettingsPanel::elideText()
{
    // The start of the path is cut so that its last folders or file name stay visible. A button
    // 200 pixels wide leaves 188 for the text, and the max keeps a very narrow one from passing a
    // negative width.
    for (QPushButton* button : {mForm->databaseButton, mForm->mLogFolderButton})
        button->setText(button->fontMetrics().elidedText(button->toolTip(), Qt::ElideLeft,
                                                         std::max(0, button->width() - 12)));
}

// The link's target is used as an action name; a name that the manager does not know is ignored.
void KydGeneralSettingsPanel::onSoftwareTextLableLinkActivated(const QString& link)
{
    if (mApplication && mApplication->getActionManager())
        if (kydAction* action = mApplication->getActionManager()->getActionByName(link))
            action->trigger();
}

void KydGeneralSettingsPanel::showEvent(QShowEvent* event)
{
    // Paths are usually set before the panel is first laid out, when the buttons do not have their
    // real width yet, so the text is cut again on showing.
    elideText();
    KydSettingsPanel::showEvent(event);
}

void KydGeneralSettingsPanel::resizeEvent(QResizeEvent* event)
{
    elideText();
    KydSettingsPanel::resizeEvent(event);
}

} // namespace kyd
