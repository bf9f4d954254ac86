#include "glview/widgets/oxCalendarWidget.h"

#include "ui_oxCalendarWidget.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <QtWidgets/QPushButton>

#include <array>

namespace ox {

namespace {

constexpr int kWeeks = 6;
constexpr int kDaysPerWeek = 7;
constexpr const char* kDateProperty = "date";
constexpr const char* kClassProperty = "class";

} // namespace

oxCalendarWidget::oxCalendarWidget(QWidget* parent)
    : QWidget(parent, Qt::WindowFlags()), mForm(std::make_unique<Ui::oxCalendarWidget>())
{
    mForm->setupUi(this);
    initializeCalendar();
    mMinimumDate = QDate(1970, 1, 1);
    mMaximumDate = QDate(9999, 12, 31);
    mSelectedDate = QDate::currentDate();
    configureForMonth(mSelectedDate);
    updateSelectedDate();
}

oxCalendarWidget::~oxCalendarWidget()
{
    for (QPushButton* button : mDayButtons)
        delete button;
}

void oxCalendarWidget::initializeCalendar()
{
    const std::array<QWidget*, kDaysPerWeek> columns = {mForm->column_1, mForm->column_2, mForm->column_3,
                                                        mForm->column_4, mForm->column_5, mForm->column_6,
                                                        mForm->column_7};
    mDayButtons.reserve(kWeeks * kDaysPerWeek);
    for (int week = 0; week < kWeeks; ++week) {
        for (int weekday = 0; weekday < kDaysPerWeek; ++weekday) {
            auto* button = new QPushButton(this);
            button->setFixedSize(36, 36);
            button->setCheckable(true);
            button->setProperty(kClassProperty, QStringList{QStringLiteral("dayItem")});
            connect(button, &QPushButton::clicked, this, &oxCalendarWidget::onDateSelected);
            columns[size_t(weekday)]->layout()->addWidget(button);
            mDayButtons.push_back(button);
        }
    }
}

void oxCalendarWidget::configureForMonth(const QDate& month)
{
    mDisplayedMonth = month;
    const QLocale english(QLocale::English);
    mForm->monthLabel->setText(
        QStringLiteral("%1 %2").arg(english.standaloneMonthName(month.month(), QLocale::LongFormat)).arg(month.year()));
    const QDate first(month.year(), month.month(), 1);
    const int leading = first.dayOfWeek() - 1;
    const int days = first.daysInMonth();
    const QDate today = QDate::currentDate();
    int day = 1;
    for (int index = 0; index < int(mDayButtons.size()); ++index) {
        QPushButton* button = mDayButtons[size_t(index)];
        if (index < leading || day > days) {
            button->setEnabled(false);
            button->setText(QString());
            button->setChecked(false);
            continue;
        }
        const QDate date(month.year(), month.month(), day);
        button->setEnabled(true);
        button->setProperty(kDateProperty, date);
        button->setText(QString::number(day));
        if (date < mMinimumDate || date > mMaximumDate) {
            button->setEnabled(false);
        } else {
            QStringList classes = button->property(kClassProperty).toStringList();
            bool changed = false;
            if (date == today) {
                if (!classes.contains(QStringLiteral("dayCurrent")))
                    classes << QStringLiteral("dayCurrent");
                changed = true;
            } else {
                changed = classes.removeAll(QStringLiteral("dayCurrent")) > 0;
            }
            if (changed) {
                button->setProperty(kClassProperty, classes);
                // Set again so that the changed class is matched.
                button->setStyleSheet(styleSheet());
            }
        }
        button->setChecked(date == mSelectedDate);
        ++day;
    }
}

void oxCalendarWidget::updateSelectedDate()
{
    const QLocale english(QLocale::English);
    mForm->selectedYearLabel->setText(QString::number(mSelectedDate.year()));
    mForm->selectedDayLabel->setText(QStringLiteral("%1, %2 %3")
                                         .arg(english.dayName(mSelectedDate.dayOfWeek(), QLocale::ShortFormat),
                                              english.monthName(mSelectedDate.month(), QLocale::ShortFormat))
                                         .arg(mSelectedDate.day()));
}

void oxCalendarWidget::setSelectedDate(const QDate& date)
{
    mSelectedDate = date;
    updateSelectedDate();
    for (QPushButton* button : mDayButtons)
        button->setChecked(button->property(kDateProperty).toDate() == date);
}

const QDate& oxCalendarWidget::getSelectedDate() const
{
    return mSelectedDate;
}

void oxCalendarWidget::setMinimumDate(const QDate& date)
{
    mMinimumDate = date;
    configureForMonth(mDisplayedMonth);
}

void oxCalendarWidget::setMaximumDate(const QDate& date)
{
    mMaximumDate = date;
    configureForMonth(mDisplayedMonth);
}

void oxCalendarWidget::onDateSelected()
{
    if (QObject* button = sender())
        setSelectedDate(button->property(kDateProperty).toDate());
}

void oxCalendarWidget::on_nextMonthButton_clicked()
{
    configureForMonth(mDisplayedMonth.addMonths(1));
}

void oxCalendarWidget::on_prevMonthButton_clicked()
{
    configureForMonth(mDisplayedMonth.addMonths(-1));
}

} // namespace ox
