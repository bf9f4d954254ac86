/*
 * Shows one path, shortened to the row's width, and reports button clicks with the row's id. The
 * full path is stored as the label's tool tip, and elideText derives the visible text from it
 * again whenever the path or the width changes. The row never moves or removes itself: that is
 * left to whoever receives its signals.
 */
#include "viewer/widgets/KydXRefPathWidget.h"

#include "ui_KydXRefPathWidget.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>

namespace kyd {

namespace {

QIcon twinIcon(const QString& name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/icons/%1.png").arg(name), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":/icons/icons/%1_disabled.png").arg(name), QSize(), QIcon::Disabled);
    return icon;
}

} // namespace

KydXRefPathWidget::KydXRefPathWidget(quint64 pathId, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::KydXRefPathWidget>()), mPathId(pathId)
{
    mForm->setupUi(this);
    mForm->downButton->setIcon(twinIcon(QStringLiteral("arrow_down_with_leading")));
    mForm->upButton->setIcon(twinIcon(QStringLiteral("arrow_up_with_leading")));
    mForm->deleteButton->setIcon(twinIcon(QStringLiteral("delete")));
    elideText();
}

KydXRefPathWidget::~KydXRefPathWidget() = default;

void KydXRefPathWidget::setPath(const QString& path)
{
    mForm->pathLabel->setToolTip(path);
    elideText();
}

QString KydXRefPathWidget::getPath() const
{
    // The label's text may be shortened, so the path must be read from the tool tip; another tool
    // tip on this label would replace the path.
    return mForm->pathLabel->toolTip();
}

QString KydXRefPathWidget::getShownText() const
{
    return mForm->pathLabel->text();
}

void KydXRefPathWidget::setIsInitialized(bool initialized)
{
    mForm->errorLabel->setVisible(!initialized);
}

// Hides QWidget::setEnabled, which is not virtual: a call through a QWidget pointer disables the
// whole row instead of hiding its tools.
void KydXRefPathWidget::setEnabled(bool enabled)
{
    mForm->toolsFrameButton->setVisible(enabled);
    mForm->pathLabel->setEnabled(enabled);
}

void KydXRefPathWidget::setButtonsVisible(bool)
{
    elideText();
}

void KydXRefPathWidget::on_deleteButton_clicked()
{
    emit deletePath(mPathId);
}

void KydXRefPathWidget::on_upButton_clicked()
{
    emit goUp(mPathId);
}

void KydXRefPathWidget::on_downButton_clicked()
{
    emit goDown(mPathId);
}

void KydXRefPathWidget::elideText()
{
    // The buttons' room is kept free even while they are hidden. A row 300 wide with tools of at
    // least 80 leaves 208 for the text. Eliding at the left keeps the end of the path, which tells
    // folders apart; a row too narrow counts as 0.
    const int room = width() - mForm->toolsFrameButton->minimumWidth() - 12;
    const QFontMetrics metrics(mForm->pathLabel->font());
    mForm->pathLabel->setText(metrics.elidedText(getPath(), Qt::ElideLeft, std::max(room, 0)));
}

void KydXRefPathWidget::enterEvent(QEvent* event)
{
    if (mForm->pathLabel->isEnabled())
        elideText();
    QWidget::enterEvent(event);
}

void KydXRefPathWidget::leaveEvent(QEvent* event)
{
    if (mForm->pathLabel->isEnabled())
        elideText();
    QWidget::leaveEvent(event);
}

void KydXRefPathWidget::showEvent(QShowEvent* event)
{
    // The width and the font may have changed since the constructor elided the text, as a style
    // sheet takes effect when the widget is first shown.
    elideText();
    QWidget::showEvent(event);
}

void KydXRefPathWidget::resizeEvent(QResizeEvent* event)
{
    elideText();
    QWidget::resizeEvent(event);
}

} // namespace kyd
