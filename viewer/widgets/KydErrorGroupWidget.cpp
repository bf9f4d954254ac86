/*
 * Keeps a group's items as a growing string of HTML list entries, and puts them into the text view
 * only when showItems is called. Clearing drops the string and the view's text together, while
 * title and level stay for reuse.
 */
#include "viewer/widgets/KydErrorGroupWidget.h"

#include "ui_KydErrorGroupWidget.h"

#include <QtGui/QPixmap>

namespace kyd {

KydErrorGroupWidget::KydErrorGroupWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::KydErrorGroupWidget>())
{
    mForm->setupUi(this);
}

// Defined here because the form's class is complete only in this file, which unique_ptr needs to
// delete it.
KydErrorGroupWidget::~KydErrorGroupWidget() = default;

QString KydErrorGroupWidget::iconPath(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral(":/icons/icons/information_black.png");
    case 1:
        return QStringLiteral(":/icons/icons/warning_black.png");
    case 2:
        return QStringLiteral(":/icons/icons/critical_black.png");
    default:
        return QString();
    }
}

void KydErrorGroupWidget::setTitle(const QString& title, int level)
{
    mForm->title->setText(title);
    mLevel = level;
    const QString path = iconPath(level);
    mForm->label->setPixmap(path.isEmpty() ? QPixmap() : QPixmap(path));
}

QString KydErrorGroupWidget::getTitle() const
{
    return mForm->title->text();
}

void KydErrorGroupWidget::appendItem(const QString& text)
{
    // Items are file names and driver messages: as HTML they could hide
    // other items or carry links, so they are shown literally.
    const QString fragment = QStringLiteral("<li>") + text.toHtmlEscaped() + QStringLiteral("</li>");
    // The limit counts escaped text and tags: "a&b" becomes 16 characters, added only while the
    // list holds fewer than 16352. An item goes in whole or not at all, so no tag is cut, and a
    // shorter one may still fit after a longer was dropped.
    if (mItems.size() + fragment.size() < kItemListLimit)
        mItems += fragment;
}

void KydErrorGroupWidget::clearItems()
{
    mItems.clear();
    mForm->mTextEdit->setHtml(QString());
}

void KydErrorGroupWidget::showItems()
{
    mForm->mTextEdit->setHtml(QStringLiteral("<ul>") + mItems + QStringLiteral("</ul>"));
}

QString KydErrorGroupWidget::getShownHtml() const
{
    // The view writes its own full HTML document, so this differs from the string given to
    // setHtml.
    return mForm->mTextEdit->toHtml();
}

} // namespace kyd
