/*
 * Shows one library material as a round icon with its name and reports left clicks to the dialog.
 * setLibraryIndex binds the item to an entry and asks for a thumbnail if none is available; the
 * picture then arrives through onMaterialThumbnailReady, matched by the awaited id. A click only
 * emits itemSelected; the highlight changes when the owner calls setSelected.
 */
#include "viewer/materials/KydMaterialLibraryWidgetItem.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/materials/MaterialLibrary.h"
#include "kernel/materials/kydMaterialManager.h"
#include "kernel/renderer/ThumbnailManager.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace kyd {

namespace {

// Shown until a real thumbnail exists, and again if a finished one turns out to be null.
const QString kDefaultThumbnail = QStringLiteral(":/Material/Material/defaultMaterial.png");

// The selectors rely on the object names given in setupForm. The transparent border keeps the icon
// the same size in both states, and a 30px radius on the 60px icon makes it a circle.
const QString kItemSheet = QStringLiteral(
    "#KydMaterialLibraryWidgetItem[selected=\"false\"] #materialIcon{border: 2px solid transparent; border-radius: 30px;}"
    "#KydMaterialLibraryWidgetItem[selected=\"true\"] #materialIcon{border: 2px solid rgb(50,50,50); "
    "border-radius: 30px; background: rgb(238,238,238);}"
    "#KydMaterialLibraryWidgetItem[selected=\"true\"] QLabel{font-weight: bold;}"
    "#KydMaterialLibraryWidgetItem[selected=\"false\"] QLabel{font-weight: normal;}");

} // namespace

KydMaterialLibraryWidgetItem::KydMaterialLibraryWidgetItem(oxDMIApplication* application, QWidget* parent,
                                                           Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application)
{
    // The labels must exist before the connection, since the slot draws into mIcon.
    setupForm();
    if (ThumbnailManager* manager = mApplication ? mApplication->getThumbnailManager() : nullptr)
        connect(manager, &ThumbnailManager::thumbnailReady, this,
                &KydMaterialLibraryWidgetItem::onMaterialThumbnailReady);
}

KydMaterialLibraryWidgetItem::~KydMaterialLibraryWidgetItem() = default;

void KydMaterialLibraryWidgetItem::setupForm()
{
    setObjectName(QStringLiteral("KydMaterialLibraryWidgetItem"));
    resize(152, 176);
    // Set before the style sheet is applied, so that the rules for "false" match from the start.
    setProperty("selected", false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFixedSize(100, 125);
    frame->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(frame);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 6);
    auto* glow = new QFrame(frame);
    glow->setObjectName(QStringLiteral("frame_2"));
    glow->setMinimumSize(70, 70);
    glow->setFrameShape(QFrame::NoFrame);
    glow->setStyleSheet(QStringLiteral("#frame_2{border-image: url(:/Material/Material/glow.png);}"));
    auto* row = new QHBoxLayout(glow);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    mIcon = new QLabel(glow);
    mIcon->setObjectName(QStringLiteral("materialIcon"));
    mIcon->setFixedSize(60, 60);
    // Pictures are scaled to the label; thumbnails are requested at 256 by 256 but shown at 60 by
    // 60.
    mIcon->setScaledContents(true);
    mIcon->setAlignment(Qt::AlignCenter);
    mIcon->setPixmap(QPixmap(kDefaultThumbnail));
    row->addWidget(mIcon);
    row->addStretch();
    column->addWidget(glow);
    mName = new QLabel(frame);
    mName->setObjectName(QStringLiteral("materialName"));
    mName->setStyleSheet(QStringLiteral("font-size:11pt;"));
    mName->setAlignment(Qt::AlignCenter);
    // Names are shown literally, so markup characters in one are not read as rich text.
    mName->setTextFormat(Qt::PlainText);
    // Two words ("Polished metal") are wider than the item: they take two lines.
    mName->setWordWrap(true);
    mName->setText(tr("Plastic"));
    column->addWidget(mName);
    outer->addWidget(frame);
    setStyleSheet(kItemSheet);
}

void KydMaterialLibraryWidgetItem::setLibraryIndex(int index)
{
    // Stored before the range check, so an index outside the library is still returned by
    // getLibraryIndex while name and icon stay unchanged.
    mLibraryIndex = index;
    kydMaterialManager* materials = mApplication ? mApplication->getMaterialManager() : nullptr;
    if (!materials || index < 0 || index >= materials->getMaterialLibrary().getLibraryCount())
        return;
    // The library is the manager's; only its thumbnails are asked for here.
    auto& library = const_cast<MaterialLibrary&>(materials->getMaterialLibrary());
    mName->setText(library.getMaterialGuiName(index));
    ThumbnailManager* manager = mApplication->getThumbnailManager();
    const QPixmap picture = manager ? manager->getPixmap(library.getThumbnail(index)) : QPixmap();
    if (!picture.isNull())
        mIcon->setPixmap(picture);
    else if (manager)
        library.updateThumbnail(manager, index, 256, 256, ThumbnailManager::Priority1);
    // Read after the possible updateThumbnail call, so the item waits for the id the entry has by
    // then. It is set even when a picture was found, so a later redraw under the same id still
    // replaces the icon.
    mAwaitedThumbnail = int(library.getThumbnail(index));
}

// Changing a dynamic property does not restyle a widget by itself; setting the sheet again makes
// Qt evaluate the "selected" rules anew.
void KydMaterialLibraryWidgetItem::setSelected(bool selected)
{
    setProperty("selected", selected);
    setStyleSheet(kItemSheet);
}

bool KydMaterialLibraryWidgetItem::isSelected() const
{
    return property("selected").toBool();
}

// The manager's signal reaches every connected item, so each one ignores ids other than its own.
void KydMaterialLibraryWidgetItem::onMaterialThumbnailReady(uint id)
{
    if (int(id) != mAwaitedThumbnail)
        return;
    const ThumbnailManager* manager = mApplication ? mApplication->getThumbnailManager() : nullptr;
    QPixmap picture = manager ? manager->getPixmap(id) : QPixmap();
    mIcon->setPixmap(picture.isNull() ? QPixmap(kDefaultThumbnail) : picture);
}

// Reports the index without changing the item's own look: the dialog updates all items together,
// which also clears the previous highlight.
void KydMaterialLibraryWidgetItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit itemSelected(mLibraryIndex);
    QWidget::mouseReleaseEvent(event);
}

} // namespace kyd
