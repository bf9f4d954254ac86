#include "glview/testsupport/oxTestGlViewEngine.h"
#include "glview/widgets/oxCalendarWidget.h"

#include <QtCore/QStringList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

class CalendarProbe : public ox::oxCalendarWidget {
public:
    using oxCalendarWidget::configureForMonth;
};

// The 42 day buttons week by week, read from the weekday columns under their headers.
std::vector<QPushButton*> dayButtons(const QWidget& calendar)
{
    std::vector<QPushButton*> buttons(42, nullptr);
    for (int weekday = 0; weekday < 7; ++weekday) {
        QLayout* column = calendar.findChild<QWidget*>(QStringLiteral("column_%1").arg(weekday + 1))->layout();
        for (int week = 0; week < 6; ++week)
            buttons[size_t(week * 7 + weekday)] = qobject_cast<QPushButton*>(column->itemAt(week + 1)->widget());
    }
    return buttons;
}

QString labelText(const QWidget& calendar, const char* name)
{
    return calendar.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

TEST(GLCalendar, MonthsFillTheGridFromMonday)
{
    ox::test::oxTestApplication();
    struct Row {
        const char* name;
        QDate month;
        int leading;
        int trailing;
        QString label;
    };
    const Row rows[] = {
        {"February 2021", QDate(2021, 2, 1), 0, 14, QStringLiteral("February 2021")},
        {"31 days from a Sunday", QDate(2021, 8, 17), 6, 5, QStringLiteral("August 2021")},
    };
    for (const Row& row : rows) {
        CalendarProbe calendar;
        calendar.configureForMonth(row.month);
        EXPECT_EQ(labelText(calendar, "monthLabel"), row.label) << "case " << row.name;
        const std::vector<QPushButton*> buttons = dayButtons(calendar);
        const int days = row.month.daysInMonth();
        ASSERT_EQ(row.leading + days + row.trailing, 42) << "case " << row.name;
        for (int i = 0; i < 42; ++i) {
            const bool blank = i < row.leading || i >= row.leading + days;
            EXPECT_EQ(buttons[size_t(i)]->isEnabled(), !blank) << "case " << row.name << ", button " << i;
            const QString text = blank ? QString() : QString::number(i - row.leading + 1);
            EXPECT_EQ(buttons[size_t(i)]->text(), text) << "case " << row.name << ", button " << i;
        }
    }
}

TEST(GLCalendar, DaysOutsideTheRangeAreDisabled)
{
    ox::test::oxTestApplication();
    CalendarProbe calendar;
    calendar.configureForMonth(QDate(2021, 8, 1));
    calendar.setMinimumDate(QDate(2021, 8, 10));
    const std::vector<QPushButton*> buttons = dayButtons(calendar);
    for (int day = 1; day <= 31; ++day) {
        QPushButton* button = buttons[size_t(6 + day - 1)];
        EXPECT_EQ(button->text(), QString::number(day));
        EXPECT_EQ(button->isEnabled(), day >= 10) << "day " << day;
    }
    calendar.setMaximumDate(QDate(2021, 7, 31));
    for (QPushButton* button : buttons)
        EXPECT_FALSE(button->isEnabled()) << "a month past the maximum";
}

TEST(GLCalendar, TodayIsCheckedAndCarriesDayCurrent)
{
    ox::test::oxTestApplication();
    ox::oxCalendarWidget calendar;
    const QDate today = QDate::currentDate();
    EXPECT_EQ(calendar.getSelectedDate(), today);
    EXPECT_EQ(labelText(calendar, "selectedYearLabel"), QString::number(today.year()));
    int current = 0;
    for (QPushButton* button : dayButtons(calendar)) {
        const QStringList classes = button->property("class").toStringList();
        EXPECT_TRUE(classes.contains(QStringLiteral("dayItem")));
        const bool isToday = button->isEnabled() && button->property("date").toDate() == today;
        EXPECT_EQ(classes.contains(QStringLiteral("dayCurrent")), isToday);
        EXPECT_EQ(button->isChecked(), isToday);
        if (button->isEnabled())
            ++current;
    }
    EXPECT_EQ(current, today.daysInMonth()) << "every day of the month enabled";
    EXPECT_EQ(calendar.property("class").toString(), QStringLiteral("lightTheme"));
}

TEST(GLCalendar, SelectingADayUpdatesTheHeaderButNotTheMonth)
{
    ox::test::oxTestApplication();
    CalendarProbe calendar;
    calendar.configureForMonth(QDate(2016, 4, 1));
    calendar.setSelectedDate(QDate(2016, 4, 7));
    EXPECT_EQ(labelText(calendar, "selectedYearLabel"), QStringLiteral("2016"));
    EXPECT_EQ(labelText(calendar, "selectedDayLabel"), QStringLiteral("Thu, Apr 7"));
    const std::vector<QPushButton*> buttons = dayButtons(calendar);
    // April 2016 starts on a Friday: four blanks.
    EXPECT_TRUE(buttons[4 + 6]->isChecked());

    buttons[4 + 19]->click();
    EXPECT_EQ(calendar.getSelectedDate(), QDate(2016, 4, 20));
    EXPECT_FALSE(buttons[4 + 6]->isChecked());

    calendar.setSelectedDate(QDate(2016, 9, 3));
    EXPECT_EQ(labelText(calendar, "selectedDayLabel"), QStringLiteral("Sat, Sep 3"));
    EXPECT_EQ(labelText(calendar, "monthLabel"), QStringLiteral("April 2016"));
    calendar.findChild<QPushButton*>(QStringLiteral("nextMonthButton"))->click();
    EXPECT_EQ(labelText(calendar, "monthLabel"), QStringLiteral("May 2016"));
}

} // namespace
