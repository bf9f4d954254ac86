/*
 * Shows a name and a value side by side, each shortened to the room it gets. setTexts stores the
 * capped texts in the "raw" property, and both it and a resize lay the row out again from there,
 * so a widened row regains letters it had elided.
 */
#include "viewer/idcard/MetadataItem.h"

#include "ui_MetadataItem.h"

#include <QtGui/QFontMetrics>

namespace kyd {

namespace {

// A text of 5000 characters becomes 4096 plus the ellipsis, or 4095 plus the ellipsis when the cut
// falls inside a surrogate pair.
QString cappedText(const QString& text)
{
    if (text.size() <= MetadataItem::kMaxShownCharacters)
        return text;
    QString capped = text.left(MetadataItem::kMaxShownCharacters);
    // Half a surrogate pair would draw as a replacement box.
    if (capped.at(capped.size() - 1).isHighSurrogate())
        capped.chop(1);
    return capped + QChar(0x2026);
}

} // namespace

MetadataItem::MetadataItem(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::MetadataItem>())
{
    mForm->setupUi(this);
}

MetadataItem::~MetadataItem() = default;

QLabel* MetadataItem::getNameLabel() const
{
    return mForm->metadataName;
}

QLabel* MetadataItem::getValueLabel() const
{
    return mForm->metadataValue;
}

void MetadataItem::setTexts(const QString& name, const QString& value)
{
    mForm->metadataName->setProperty("raw", cappedText(name));
    mForm->metadataValue->setProperty("raw", cappedText(value));
    updateElidedTexts();
}

int MetadataItem::elideLabelToWidth(QLabel* label, int maximum)
{
    const QString text = label->property("raw").toString();
    const QFontMetrics metrics(label->font());
    const int width = metrics.horizontalAdvance(text);
    // A value given exactly its own width must not lose its last letters.
    if (width <= maximum) {
        label->setText(text);
        label->setToolTip(QString());
        return width;
    }
    label->setText(metrics.elidedText(text, Qt::ElideRight, maximum));
    label->setToolTip(text);
    return maximum;
}

void MetadataItem::updateElidedTexts()
{
    const int available = width() - 3;
    const QString value = mForm->metadataValue->property("raw").toString();
    const int valueWidth = QFontMetrics(mForm->metadataValue->font()).horizontalAdvance(value);
    // With 300 pixels available, a value of 100 leaves the name up to 200. A value of 250 limits
    // the name to 120; if the name needs only 50, the value gets the other 250 and still fits
    // whole.
    const int nameWidth = valueWidth < int(0.6 * available) ? available - valueWidth : int(0.4 * available);
    const int used = elideLabelToWidth(mForm->metadataName, nameWidth);
    elideLabelToWidth(mForm->metadataValue, available - used);
}

void MetadataItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateElidedTexts();
}

} // namespace kyd
