#include "controlcenter/panels/KydImportSettingsPanel.h"

#include "controlcenter/settings/KydSettingsRegistry.h"
#include "ui_KydImportSettingsPanel.h"

#include <QtCore/QSettings>

namespace kyd {

namespace {

const QString kLoadHidden = QStringLiteral("Import/LoadHiddenObjects");
const QString kQualitySet = QStringLiteral("Tesselation/TesselationQualitySet");
const QString kHighQuality = QStringLiteral("Tesselation/TesselationIsHighQuality");
const QString kSagSet = QStringLiteral("Tesselation/TesselationMaxFaceSagSet");
const QString kSag = QStringLiteral("Tesselation/TesselationMaxFaceSag");
const QString kLengthSet = QStringLiteral("Tesselation/TesselationMaxFaceLengthSet");
const QString kLength = QStringLiteral("Tesselation/TesselationMaxFaceLength");
const QString kAngleSet = QStringLiteral("Tesselation/TesselationMaxFaceAngleSet");
const QString kAngle = QStringLiteral("Tesselation/TesselationMaxFaceAngle");

// One "default or explicit value" choice: the two radio buttons sit in
// frames of their own, so the page keeps them exclusive itself.
void setExplicit(QRadioButton* defaultButton, QRadioButton* explicitButton, QWidget* box, bool set)
{
    const QSignalBlocker blockDefault(defaultButton);
    const QSignalBlocker blockExplicit(explicitButton);
    defaultButton->setChecked(!set);
    explicitButton->setChecked(set);
    box->setEnabled(set);
}

bool isTrue(const QString& text)
{
    return text == QLatin1String("true");
}

} // namespace

bool KydImportSettingsPanel::ImportModel::operator!=(const ImportModel& other) const
{
    if (loadHiddenObjects != other.loadHiddenObjects || qualitySet != other.qualitySet ||
        maxFaceSagSet != other.maxFaceSagSet || maxFaceLengthSet != other.maxFaceLengthSet ||
        maxFaceAngleSet != other.maxFaceAngleSet)
        return true;
    return (qualitySet && isHighQuality != other.isHighQuality) ||
           (maxFaceSagSet && maxFaceSag != other.maxFaceSag) ||
           (maxFaceLengthSet && maxFaceLength != other.maxFaceLength) ||
           (maxFaceAngleSet && maxFaceAngle != other.maxFaceAngle);
}

KydImportSettingsPanel::KydImportSettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent,
                                               Qt::WindowFlags flags)
    : KydSettingsPanel(application, settings, parent, flags), mForm(std::make_unique<Ui::KydImportSettingsPanel>())
{
    mForm->setupUi(this);
    setPanelName(tr("IMPORT"));
    setPanelCategory(ImportExportCategory);
    mForm->importFrame->setElevationLevel(0);
    mForm->tesselationFrame->setElevationLevel(0);
}

KydImportSettingsPanel::~KydImportSettingsPanel() = default;

void KydImportSettingsPanel::readSettings(ImportModel& model) const
{
    const auto value = [this](const QString& key) { return mSettings.value(key, QString()); };
    model.loadHiddenObjects = value(kLoadHidden).toBool();
    model.qualitySet = value(kQualitySet).toBool();
    model.isHighQuality = value(kHighQuality).toBool();
    model.maxFaceSagSet = value(kSagSet).toBool();
    model.maxFaceSag = value(kSag).toDouble();
    model.maxFaceLengthSet = value(kLengthSet).toBool();
    model.maxFaceLength = value(kLength).toDouble();
    model.maxFaceAngleSet = value(kAngleSet).toBool();
    model.maxFaceAngle = value(kAngle).toInt();
}

void KydImportSettingsPanel::getDefaultSettings(ImportModel& model) const
{
    const auto value = [](const QString& key) { return KydSettingsRegistry::GetDefaultSettingsValue(key); };
    model.loadHiddenObjects = isTrue(value(kLoadHidden));
    model.qualitySet = isTrue(value(kQualitySet));
    model.isHighQuality = isTrue(value(kHighQuality));
    model.maxFaceSagSet = isTrue(value(kSagSet));
    model.maxFaceSag = value(kSag).toDouble();
    model.maxFaceLengthSet = isTrue(value(kLengthSet));
    model.maxFaceLength = value(kLength).toDouble();
    model.maxFaceAngleSet = isTrue(value(kAngleSet));
    model.maxFaceAngle = value(kAngle).toInt();
}

void KydImportSettingsPanel::getCurrentModel(ImportModel& model) const
{
    model.qualitySet = !mForm->defaultQuality->isChecked();
    model.maxFaceSagSet = !mForm->defaultSag->isChecked();
    model.maxFaceLengthSet = !mForm->defaultLength->isChecked();
    model.maxFaceAngleSet = !mForm->defaultAngle->isChecked();
    model.isHighQuality = !mForm->lowQuality->isChecked();
    model.maxFaceSag = mForm->faceSagSpin->value();
    model.maxFaceLength = mForm->faceLengthSpin->value();
    model.maxFaceAngle = mForm->faceAngleSpin->value();
    model.loadHiddenObjects = mForm->loadHiddenObjectsCheckBox->isChecked();
}

void KydImportSettingsPanel::applyModel(const ImportModel& model)
{
    setQuality(model.qualitySet, model.isHighQuality);
    setFaceSagSet(model.maxFaceSagSet);
    setFaceLengthSet(model.maxFaceLengthSet);
    setFaceAngleSet(model.maxFaceAngleSet);
    setLoadHiddenObjects(model.loadHiddenObjects);
    const QSignalBlocker blockSag(mForm->faceSagSpin);
    const QSignalBlocker blockLength(mForm->faceLengthSpin);
    const QSignalBlocker blockAngle(mForm->faceAngleSpin);
    mForm->faceSagSpin->setValue(model.maxFaceSag);
    mForm->faceLengthSpin->setValue(model.maxFaceLength);
    mForm->faceAngleSpin->setValue(model.maxFaceAngle);
}

void KydImportSettingsPanel::setQuality(bool set, bool high)
{
    const QSignalBlocker blockDefault(mForm->defaultQuality);
    const QSignalBlocker blockHigh(mForm->highQuality);
    const QSignalBlocker blockLow(mForm->lowQuality);
    mForm->defaultQuality->setChecked(!set);
    mForm->highQuality->setChecked(set && high);
    mForm->lowQuality->setChecked(set && !high);
}

void KydImportSettingsPanel::setFaceSagSet(bool set)
{
    setExplicit(mForm->defaultSag, mForm->sag, mForm->faceSagSpin, set);
}

void KydImportSettingsPanel::setFaceLengthSet(bool set)
{
    setExplicit(mForm->defaultLength, mForm->length, mForm->faceLengthSpin, set);
}

void KydImportSettingsPanel::setFaceAngleSet(bool set)
{
    setExplicit(mForm->defaultAngle, mForm->angle, mForm->faceAngleSpin, set);
}

void KydImportSettingsPanel::setLoadHiddenObjects(bool load)
{
    const QSignalBlocker blocker(mForm->loadHiddenObjectsCheckBox);
    mForm->loadHiddenObjectsCheckBox->setChecked(load);
}

void KydImportSettingsPanel::initializeWidget()
{
    ImportModel stored;
    readSettings(stored);
    applyModel(stored);
}

bool KydImportSettingsPanel::hasModifications() const
{
    ImportModel stored;
    ImportModel shown;
    readSettings(stored);
    getCurrentModel(shown);
    return stored != shown;
}

bool KydImportSettingsPanel::applyModifications()
{
    if (hasModifications())
        saveSettingsInternal();
    return false;
}

void KydImportSettingsPanel::saveSettingsInternal()
{
    mSettings.setValue(kQualitySet, !mForm->defaultQuality->isChecked());
    mSettings.setValue(kSagSet, !mForm->defaultSag->isChecked());
    mSettings.setValue(kLengthSet, !mForm->defaultLength->isChecked());
    mSettings.setValue(kAngleSet, !mForm->defaultAngle->isChecked());
    mSettings.setValue(kHighQuality, !mForm->lowQuality->isChecked());
    mSettings.setValue(kLoadHidden, mForm->loadHiddenObjectsCheckBox->isChecked());
    mSettings.setValue(kSag, mForm->faceSagSpin->value());
    mSettings.setValue(kLength, mForm->faceLengthSpin->value());
    mSettings.setValue(kAngle, mForm->faceAngleSpin->value());
}

bool KydImportSettingsPanel::cancelModifications()
{
    return showStoredValuesAgain();
}

bool KydImportSettingsPanel::canResetContent() const
{
    ImportModel defaults;
    ImportModel shown;
    getDefaultSettings(defaults);
    getCurrentModel(shown);
    return defaults != shown;
}

void KydImportSettingsPanel::resetContent()
{
    if (!canResetContent())
        return;
    ImportModel defaults;
    getDefaultSettings(defaults);
    applyModel(defaults);
    emit stateChanged();
}

void KydImportSettingsPanel::on_defaultQuality_clicked()
{
    setQuality(false, true);
    emit stateChanged();
}

void KydImportSettingsPanel::on_highQuality_clicked()
{
    setQuality(true, true);
    emit stateChanged();
}

void KydImportSettingsPanel::on_lowQuality_clicked()
{
    setQuality(true, false);
    emit stateChanged();
}

void KydImportSettingsPanel::on_defaultSag_clicked()
{
    setFaceSagSet(false);
    emit stateChanged();
}

void KydImportSettingsPanel::on_sag_clicked()
{
    setFaceSagSet(true);
    emit stateChanged();
}

void KydImportSettingsPanel::on_defaultLength_clicked()
{
    setFaceLengthSet(false);
    emit stateChanged();
}

void KydImportSettingsPanel::on_length_clicked()
{
    setFaceLengthSet(true);
    emit stateChanged();
}

void KydImportSettingsPanel::on_defaultAngle_clicked()
{
    setFaceAngleSet(false);
    emit stateChanged();
}

void KydImportSettingsPanel::on_angle_clicked()
{
    setFaceAngleSet(true);
    emit stateChanged();
}

void KydImportSettingsPanel::on_loadHiddenObjectsCheckBox_clicked()
{
    emit stateChanged();
}

} // namespace kyd
