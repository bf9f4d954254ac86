/*
 * Edits one view material by keeping a copy of its definition at load, previewing changes on the
 * live material and settling the result when the dialog finishes. setMaterialId fills the kept
 * fields; a colour or type change then runs through setModified and getShadingInfos to
 * actionChangeMaterialNoUndo. Both accept() and reject() lead to onFinished, which commits through
 * actionChangeMaterial or puts the kept definition back, then returns the dialog to idle. Library
 * indices double as material type numbers, so initializeLibrary has to run before a type can be
 * picked.
 */
#include "viewer/materials/KydMaterialLibraryWidget.h"

#include "viewer/materials/KydMaterialLibraryWidgetItem.h"
#include "viewer/materials/detail/MaterialLibraryWidgetForm.h"

#include "glview/widgets/ColorDialog.h"
#include "glview/widgets/oxMovableObject.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/MaterialLibrary.h"
#include "kernel/materials/kydMaterialManager.h"

#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxLog.h"

#include <QtGui/QKeyEvent>

#include <cstdio>

namespace kyd {

namespace {

// An upper limit, not a required count: a library of six entries yields four items, a library of
// two yields two.
constexpr int kLibraryItems = 4;

QString titleText(bool modified)
{
    return modified ? QCoreApplication::translate("KydMaterialLibraryWidget", "Edit material *")
                    : QCoreApplication::translate("KydMaterialLibraryWidget", "Edit material");
}

// The command-line trail of a failed preview or commit.
void report(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    // Flushed at once so the line does not wait in the buffer when stdout is a pipe or a file.
    std::fflush(stdout);
}

// Truncates, then clamps: 0.5 gives 127, and 1.2 gives 306, cut to 255. Read back as a float, 127
// is about 0.498, so mColor can differ slightly from the material's own colour.
int channel(float value)
{
    return qBound(0, int(value * 255.0f), 255);
}

// Copies a state so that later changes to the source do not reach the copy. A null state counts as
// success with an empty pointer, so callers learn of a failed clone from ok, not from the pointer.
template <class State>
ox::oxPointer<State> cloneOf(const State* state, bool& ok)
{
    ok = true;
    if (!state)
        return {};
    ox::oxRttiInterface* copy = nullptr;
    if (!state->Clone(copy) || !copy) {
        delete copy;
        ok = false;
        return {};
    }
    return ox::oxPointer<State>(static_cast<State*>(copy));
}

// Same contract as cloneOf, but the copy is made by the material manager instead of the state's
// own Clone.
ox::oxPointer<ox::oxTextureState> textureCloneOf(const ox::oxTextureState* texture, bool& ok)
{
    ok = true;
    if (!texture)
        return {};
    ox::oxRttiInterface* copy = nullptr;
    if (!kydMaterialManager::CloneTextureState(texture, copy) || !copy) {
        delete copy;
        ok = false;
        return {};
    }
    return ox::oxPointer<ox::oxTextureState>(static_cast<ox::oxTextureState*>(copy));
}

} // namespace

KydMaterialLibraryWidget::KydMaterialLibraryWidget(oxDMIApplication* application, QWidget* parent,
                                                   Qt::WindowFlags flags)
    : QDialog(parent, flags), mForm(std::make_unique<detail::MaterialLibraryWidgetForm>()), mApplication(application)
{
    // The form comes first: headerFrame, the anchor used below, does not exist until setupUi has
    // run.
    mForm->setupUi(this);
    // OK, Cancel, the close button and Escape all end in accept() or reject(), so this one
    // connection serves them all.
    connect(this, &QDialog::finished, this, &KydMaterialLibraryWidget::onFinished);
    mMovable = std::make_unique<ox::oxMovableObject>();
    mMovable->setAnchorObject(mForm->headerFrame, this);
}

KydMaterialLibraryWidget::~KydMaterialLibraryWidget()
{
    // A widget deleted here leaves its parent's child list, so the base destructor does not delete
    // it again.
    for (KydMaterialLibraryWidgetItem* item : mItems)
        delete item;
    mItems.clear();
    mMovable.reset();
    releaseKeptDefinition();
}

QString KydMaterialLibraryWidget::getTitle() const
{
    return mForm->title->text();
}

QWidget* KydMaterialLibraryWidget::nameLineEdit() const
{
    return mForm->nameLineEdit;
}

QWidget* KydMaterialLibraryWidget::colorButton() const
{
    return mForm->colorButton;
}

QWidget* KydMaterialLibraryWidget::okButton() const
{
    return mForm->okButton;
}

QWidget* KydMaterialLibraryWidget::cancelButton() const
{
    return mForm->cancelButton;
}

QWidget* KydMaterialLibraryWidget::closeButton() const
{
    return mForm->closeButton;
}

void KydMaterialLibraryWidget::initializeLibrary()
{
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    // A second call does nothing, so items are neither doubled nor registered twice.
    if (!materials || !mItems.empty())
        return;
    const MaterialLibrary& library = materials->getMaterialLibrary();
    std::vector<QString> identifiers;
    for (int index = 0; index < kLibraryItems && index < library.getLibraryCount(); ++index) {
        auto* item = new KydMaterialLibraryWidgetItem(mApplication, this);
        connect(item, &KydMaterialLibraryWidgetItem::itemSelected, this,
                &KydMaterialLibraryWidget::setLibraryItemSelected);
        item->setLibraryIndex(index);
        item->setLibraryName(library.getMaterialGuiName(index));
        mItems.push_back(item);
        mForm->materialFrame->layout()->addWidget(item);
        identifiers.push_back(library.getMaterialId(index));
    }
    // The position in this list equals the library index, which lets a type number be used
    // directly as an item index.
    materials->setMaterialTypes(identifiers);
}

void KydMaterialLibraryWidget::setMaterialId(MaterialId id)
{
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    if (!materials)
        return;
    // Only a different id reloads. The kept definition must stay the one from before the first
    // preview, or Cancel would restore an already previewed state.
    if (id != mEditedId) {
        mEditedId = id;
        mTouched = false;
        const Wm4::ColorRGB& diffuse = materials->getViewDiffuseColor(id);
        mColor = QColor(channel(diffuse.R()), channel(diffuse.G()), channel(diffuse.B()), 255);
        refreshColorButton();
        // Recolours the library items to match the loaded material; passing false keeps this from
        // counting as an edit or starting a preview.
        setColorInternal(mColor, false);
        if (id == MaterialId::null) {
            releaseKeptDefinition();
        } else {
            bool ok = true;
            mKeptMaterial = cloneOf(materials->getViewMaterialState(id), ok);
            mKeptName = materials->getViewMaterialName(id);
            mKeptTexture = textureCloneOf(materials->getViewTextureState(id), ok);
            mKeptType = materials->getViewMaterialType(id);
        }
    }
    setLibraryItemSelectedInternal(mKeptType, false);
    setNameLineEditValue(materials->getViewMaterialName(id));
}

void KydMaterialLibraryWidget::setNameLineEditValue(const QString& name)
{
    // Signals are blocked so that loading a name is not taken for typing by
    // on_nameLineEdit_textChanged, which would set mTouched.
    const QSignalBlocker blocker(mForm->nameLineEdit);
    mForm->nameLineEdit->setText(name);
}

void KydMaterialLibraryWidget::setLibraryItemSelected(int index)
{
    setLibraryItemSelectedInternal(index, true);
}

// Highlights the item with this library index and optionally previews it. An index without an
// item, such as type 6 when there are four items, highlights nothing, and getShadingInfos then
// falls back to the material's own states.
void KydMaterialLibraryWidget::setLibraryItemSelectedInternal(int index, bool modified)
{
    mSelectedItem = index < 0 ? -1 : index;
    for (KydMaterialLibraryWidgetItem* item : mItems)
        item->setSelected(item->getLibraryIndex() == mSelectedItem);
    setModified(modified, true);
}

void KydMaterialLibraryWidget::setColorInternal(const QColor& color, bool modified)
{
    if (kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr) {
        const Wm4::ColorRGB rgb(float(color.redF()), float(color.greenF()), float(color.blueF()));
        // The library branch of getShadingInfos clones an entry without applying mColor, so the
        // entries are recoloured here, before setModified builds a preview from them.
        for (KydMaterialLibraryWidgetItem* item : mItems)
            (void)materials->changeLibraryColor(mApplication->getThumbnailManager(),
                                                unsigned(item->getLibraryIndex()), rgb);
    }
    setModified(modified, true);
}

// With modified false only the title is reset; mTouched stays as it is. With apply, the edited
// definition is sent as a preview, and the "before" side is the definition kept at load, not the
// previous preview. If no definition can be built, the method returns before the title changes.
void KydMaterialLibraryWidget::setModified(bool modified, bool apply)
{
    if (!modified) {
        mForm->title->setText(titleText(false));
        return;
    }
    mTouched = true;
    const QString name = mForm->nameLineEdit->text();
    if (apply) {
        int type = -1;
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
        if (!getShadingInfos(type, material, texture))
            return;
        (void)mApplication->actionChangeMaterialNoUndo(mEditedId, mKeptName, mKeptMaterial.get(), mKeptTexture.get(),
                                                       mKeptType, name, material.get(), texture.get(), type);
    }
    mForm->title->setText(titleText(true));
}

// Builds the definition from the selected library item or, without one, from the material's
// current states recoloured with mColor. The results are clones owned by the caller; on failure
// both pointers are empty. An empty texture with a true result means the material has none.
bool KydMaterialLibraryWidget::getShadingInfos(int& type, ox::oxPointer<ox::oxMaterialState>& material,
                                               ox::oxPointer<ox::oxTextureState>& texture) const
{
    type = -1;
    material = nullptr;
    texture = nullptr;
    const kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    // The null id and the default material are refused, so neither can be previewed or committed.
    if (!materials || mEditedId == MaterialId::null || mEditedId == MaterialId::defaultMaterial)
        return false;
    bool ok = true;
    // mSelectedItem is a library index used here as a position in mItems; they agree because
    // initializeLibrary appends the items in index order. A material loaded with type 2 takes this
    // branch even when only its colour changes.
    if (mSelectedItem >= 0 && mSelectedItem < int(mItems.size())) {
        const int index = mItems[size_t(mSelectedItem)]->getLibraryIndex();
        ox::oxMaterialState* libraryMaterial = nullptr;
        ox::oxTextureState* libraryTexture = nullptr;
        if (!materials->getMaterialLibrary()._getShadingState(index, libraryMaterial, libraryTexture)) {
            report("ChangeMaterialCommand::ChangeMaterialCommand cannot get material id");
            return false;
        }
        if (!libraryMaterial) {
            report("ChangeMaterialCommand::ChangeMaterialCommand cannot get material state");
            return false;
        }
        material = cloneOf(libraryMaterial, ok);
        if (!ok) {
            report("ChangeMaterialCommand::ChangeMaterialCommand cannot clone material state");
            return false;
        }
        texture = textureCloneOf(libraryTexture, ok);
        if (!ok) {
            report("kydMaterialManager::changeMaterialFromMaterialLibrary cannot clone texture state");
            material = nullptr;
            return false;
        }
        type = index;
        return true;
    }
    ox::oxMaterialState* ownMaterial = nullptr;
    ox::oxTextureState* ownTexture = nullptr;
    if (!materials->getViewMaterialsFromId(mEditedId, ownMaterial, ownTexture) || !ownMaterial)
        return false;
    type = materials->getViewMaterialType(mEditedId);
    material = cloneOf(ownMaterial, ok);
    if (ok)
        texture = textureCloneOf(ownTexture, ok);
    if (!ok || !material) {
        material = nullptr;
        texture = nullptr;
        return false;
    }
    // The colour goes onto the clone, so the state the view is using is not altered by building a
    // definition.
    materials->changeColor(material.get(), type,
                           Wm4::ColorRGB(float(mColor.redF()), float(mColor.greenF()), float(mColor.blueF())));
    return true;
}

void KydMaterialLibraryWidget::on_colorButton_clicked()
{
    if (mEditedId == MaterialId::null)
        return;
    const QColor chosen = ox::ColorDialog::GetColor(mColor, false, this);
    // An invalid colour means that nothing was chosen; the edit stays untouched.
    if (!chosen.isValid())
        return;
    // mColor must be set before setColorInternal, because the preview may read it in
    // getShadingInfos.
    mColor = chosen;
    refreshColorButton();
    setColorInternal(mColor, true);
}

void KydMaterialLibraryWidget::refreshColorButton()
{
    mForm->colorButton->setStyleSheet(QStringLiteral("background-color: \"%1\";").arg(mColor.name()));
}

// Typing marks the edit but does not preview it. The new name reaches the material with the next
// colour or type change, or on OK.
void KydMaterialLibraryWidget::on_nameLineEdit_textChanged(const QString&)
{
    mForm->title->setText(titleText(true));
    mTouched = true;
}

void KydMaterialLibraryWidget::on_nameLineEdit_returnPressed()
{
    mForm->title->setText(titleText(true));
    mForm->okButton->setFocus();
}

void KydMaterialLibraryWidget::keyPressEvent(QKeyEvent* event)
{
    // Return must not commit a half-typed name: only the OK button accepts.
    // Escape closes the dialog as Cancel does, the material put back.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        reject();
        return;
    }
    // Calls QWidget and skips QDialog on purpose: QDialog's handler has its own treatment of
    // Return and Escape.
    QWidget::keyPressEvent(event);
}

void KydMaterialLibraryWidget::on_okButton_clicked()
{
    accept();
}

void KydMaterialLibraryWidget::on_cancelButton_clicked()
{
    reject();
}

void KydMaterialLibraryWidget::on_closeButton_clicked()
{
    reject();
}

// Settles the edit. An accepted, touched edit is committed with the kept definition as its
// "before" side, so undo goes back to the loaded state and not to some preview in between. A
// rejected one is restored, and with no material loaded there is only the reset.
void KydMaterialLibraryWidget::onFinished(int result)
{
    if (mEditedId != MaterialId::null) {
        if (result == QDialog::Accepted) {
            int type = -1;
            ox::oxPointer<ox::oxMaterialState> material;
            ox::oxPointer<ox::oxTextureState> texture;
            const QString name = mForm->nameLineEdit->text();
            if (!mTouched) {
                // Nothing was edited: nothing to commit.
            } else if (getShadingInfos(type, material, texture)) {
                (void)mApplication->actionChangeMaterial(mEditedId, mKeptName, mKeptMaterial.get(),
                                                         mKeptTexture.get(), mKeptType, name, material.get(),
                                                         texture.get(), type);
            } else {
                // The preview is on the material without an undo step: leaving
                // it there would make an edit nobody can take back.
                ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
                    << "KydMaterialLibraryWidget: the edited material " << mEditedId.id
                    << " could not be committed; its definition before the edit is restored";
                restoreKeptDefinition();
            }
        } else {
            restoreKeptDefinition();
        }
    }
    // Must come last: both the commit and the restore need mEditedId and the kept fields.
    resetToIdle();
}

// Valid only while mEditedId and the kept fields still describe the loaded material, that is,
// before resetToIdle.
void KydMaterialLibraryWidget::restoreKeptDefinition()
{
    if (kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr)
        (void)materials->_setViewMaterialForId(mEditedId, mKeptMaterial.get(), mKeptTexture.get(), mKeptName,
                                               mKeptType);
}

void KydMaterialLibraryWidget::resetToIdle()
{
    // Clearing the id makes the next setMaterialId load afresh, even for the material just edited.
    mEditedId = MaterialId::null;
    mTouched = false;
    releaseKeptDefinition();
    mKeptType = 0;
    mSelectedItem = -1;
    for (KydMaterialLibraryWidgetItem* item : mItems)
        item->setSelected(false);
    mForm->title->setText(titleText(false));
}

// Drops the kept clones; type -1 stands for no library item.
void KydMaterialLibraryWidget::releaseKeptDefinition()
{
    mKeptMaterial = nullptr;
    mKeptTexture = nullptr;
    mKeptName.clear();
    mKeptType = -1;
}

} // namespace kyd
