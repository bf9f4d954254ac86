#include "glview/widgets/oxComboBox.h"

#include "ui_oxComboBoxPopup.h"

#include <QtCore/QStringList>
#include <QtGui/QScreen>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace ox {

namespace {

constexpr int kTextReserve = 24;
constexpr const char* kRawData = "rawData";

} // namespace

oxComboBox::oxComboBox(QWidget* parent)
    : QComboBox(parent), mForm(std::make_unique<Ui::oxComboBoxPopup>())
{
    mForm->setupUi(&mPopup);
    mPopup.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setMaxVisibleItems(9);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &oxComboBox::onCurrentIndexChanged);
}

oxComboBox::~oxComboBox()
{
    for (QPushButton* button : mButtons)
        delete button;
    mButtons.clear();
    QComboBox::clear();
}

QPushButton* oxComboBox::createItem(const QString& text)
{
    auto* button = new QPushButton(text, &mPopup);
    button->setProperty(kRawData, text);
    button->setProperty("class", QStringList{QStringLiteral("comboBoxItem")});
    button->setCheckable(true);
    connect(button, &QPushButton::clicked, this, &oxComboBox::onItemClicked);
    mButtons.push_back(button);
    return button;
}

void oxComboBox::addItem(const QString& text, const QVariant& userData)
{
    QPushButton* button = createItem(text);
    mForm->scrollLayout->addWidget(button);
    button->setProperty("userData", userData);
    QComboBox::addItem(text, userData);
}

void oxComboBox::addItem(const QIcon& icon, const QString& text, const QVariant& userData)
{
    QPushButton* button = createItem(text);
    button->setIcon(icon);
    mForm->scrollLayout->addWidget(button);
    button->setProperty("userData", userData);
    QComboBox::addItem(icon, text, userData);
}

void oxComboBox::insertItems(int index, const QStringList& texts)
{
    const int first = std::clamp(index, 0, int(mButtons.size()));
    for (int k = 0; k < texts.size(); ++k) {
        QPushButton* button = createItem(texts[k]);
        mButtons.pop_back();
        mButtons.insert(mButtons.begin() + first + k, button);
        mForm->scrollLayout->insertWidget(first + k, button);
    }
    QComboBox::insertItems(index, texts);
}

void oxComboBox::setItemText(int index, const QString& text)
{
    if (index < 0 || index >= int(mButtons.size()))
        return;
    mButtons[size_t(index)]->setProperty(kRawData, text);
    QComboBox::setItemText(index, text);
}

void oxComboBox::removeItem(int index)
{
    if (index >= 0 && index < int(mButtons.size())) {
        delete mButtons[size_t(index)];
        mButtons.erase(mButtons.begin() + index);
    }
    QComboBox::removeItem(index);
}

void oxComboBox::clearCombo()
{
    for (QPushButton* button : mButtons)
        delete button;
    mButtons.clear();
    QComboBox::clear();
}

void oxComboBox::sort()
{
    if (mButtons.empty())
        return;
    int current = currentIndex();
    if (current < 0 || current >= int(mButtons.size()))
        current = 0;
    const QString currentText = mButtons[size_t(current)]->property(kRawData).toString();
    std::sort(mButtons.begin(), mButtons.end(), [](const QPushButton* a, const QPushButton* b) {
        return a->property(kRawData).toString().toLower() < b->property(kRawData).toString().toLower();
    });
    QComboBox::clear();
    int noted = 0;
    for (int i = 0; i < int(mButtons.size()); ++i) {
        QPushButton* button = mButtons[size_t(i)];
        const QString text = button->property(kRawData).toString();
        QComboBox::addItem(text, button->property("userData"));
        mForm->scrollLayout->removeWidget(button);
        mForm->scrollLayout->insertWidget(i, button);
        if (text == currentText)
            noted = i;
    }
    setCurrentIndex(noted);
}

void oxComboBox::addClass(int index, const QString& name)
{
    if (index < 0 || index >= int(mButtons.size()))
        return;
    QPushButton* button = mButtons[size_t(index)];
    QStringList classes = button->property("class").toStringList();
    classes << name;
    button->setProperty("class", classes);
}

void oxComboBox::removeClass(int index, const QString& name)
{
    if (index < 0 || index >= int(mButtons.size()))
        return;
    QPushButton* button = mButtons[size_t(index)];
    QStringList classes = button->property("class").toStringList();
    classes.removeAll(name);
    button->setProperty("class", classes);
}

int oxComboBox::popupWidth() const
{
    // As wide as the widest entry needs, never narrower than the box; only
    // an entry wider than the screen is cut.
    const int scrollWidth = scrollBarWidth();
    int needed = width();
    for (QPushButton* button : mButtons) {
        button->ensurePolished();
        const QMargins margins = button->contentsMargins();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + kTextReserve / 2;
        needed = std::max(needed, button->fontMetrics().horizontalAdvance(button->property(kRawData).toString()) +
                                      margins.left() + margins.right() + kTextReserve + icon + scrollWidth);
    }
    const QScreen* shown = screen();
    return shown ? std::min(needed, std::max(width(), shown->availableGeometry().width())) : needed;
}

int oxComboBox::scrollBarWidth() const
{
    const QScrollBar* scrollBar = mForm->scrollArea->verticalScrollBar();
    // Counted, not read from the bar: before the popup's first show the bar
    // is hidden even when the entries will need it.
    return count() > maxVisibleItems() ? std::max(scrollBar->width(), scrollBar->sizeHint().width()) : 0;
}

void oxComboBox::resizeEvent(QResizeEvent*)
{
    const int popup = popupWidth();
    for (QPushButton* button : mButtons) {
        button->setFixedHeight(kItemHeight);
        const QString text = button->property(kRawData).toString();
        const QMargins margins = button->contentsMargins();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + kTextReserve / 2;
        const int room = popup - margins.left() - margins.right() - kTextReserve - icon - scrollBarWidth();
        const QString elided = button->fontMetrics().elidedText(text, Qt::ElideRight, room);
        QString shown = elided == text ? text : elided;
        button->setToolTip(elided == text ? QString() : text);
        // Doubled, an ampersand shows as itself instead of forming a mnemonic.
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        button->setText(shown);
    }
    const int spacing = mForm->scrollLayout->spacing();
    const int rows = std::min(int(mButtons.size()), maxVisibleItems());
    const QMargins scroll = mForm->scrollLayout->contentsMargins();
    const QMargins background = mForm->backgroundLayout->contentsMargins();
    const int height = rows * kItemHeight + spacing * (rows - 1) + scroll.top() + scroll.bottom() + background.top() +
                       background.bottom();
    mPopup.setMinimumSize(popup, height);
    mPopup.setMaximumSize(popup, height);
}

void oxComboBox::showPopup()
{
    resizeEvent(nullptr);
    const int spacing = mForm->scrollLayout->spacing();
    const int row = kItemHeight + spacing;
    const QMargins scroll = mForm->scrollLayout->contentsMargins();
    const QMargins background = mForm->backgroundLayout->contentsMargins();
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    const int left = corner.x() - background.left() - scroll.left();
    // A 42-pixel row is centred on the combo box.
    int y = corner.y() - background.top() - scroll.top() - (kItemHeight - height()) / 2;

    const QRect area = screen()->availableGeometry();
    const int visible = maxVisibleItems();
    const int half = int(visible * 0.5);
    const int above = y / kItemHeight;
    const int below = (area.height() - y) / kItemHeight - 1;
    const int m = std::min(half, above);
    const int rowsAbove = m <= below ? m : visible - below - 1;

    int first = 0;
    if (count() > visible) {
        first = std::max(currentIndex() - rowsAbove, 0);
        first = std::min(first, count() - visible);
    }
    y -= (currentIndex() - first) * row;
    const int shown = std::min(count(), visible);
    if (y + shown * row > area.bottom())
        y = area.bottom() - shown * row;
    if (y < area.top())
        y = area.top();

    // A popup wider than the box grows to the right, or to the left where
    // the screen ends.
    const int x = std::max(area.left(), std::min(left, area.right() + 1 - mPopup.minimumWidth()));
    mPopup.move(x, y);
    for (int i = 0; i < int(mButtons.size()); ++i)
        mButtons[size_t(i)]->setChecked(i == currentIndex());
    mPopup.show();
    // Scrolled once shown: before its first layout the scroll bar has no range.
    if (count() > visible)
        mForm->scrollArea->verticalScrollBar()->setValue(first * row);
}

void oxComboBox::hidePopup()
{
    mPopup.hide();
}

void oxComboBox::onItemClicked()
{
    const auto found = std::find(mButtons.begin(), mButtons.end(), sender());
    if (found != mButtons.end())
        setCurrentIndex(int(found - mButtons.begin()));
    hidePopup();
}

void oxComboBox::onCurrentIndexChanged(int index)
{
    for (int i = 0; i < int(mButtons.size()); ++i)
        mButtons[size_t(i)]->setChecked(i == index);
}

} // namespace ox
