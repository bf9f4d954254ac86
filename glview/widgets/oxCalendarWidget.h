#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class QPushButton;

namespace Ui {
class oxCalendarWidget;
}

namespace ox {

// A date picker drawn by style sheets: the selected date large, a month line
// with previous and next buttons, and six weeks of seven checkable day
// buttons, Monday first. Days outside the range are disabled, today's button
// carries the class "dayCurrent", the selected day is checked. The widget's
// class chooses the theme: "lightTheme" (default) or "darkTheme".
class OX_GLVIEW_API oxCalendarWidget : public QWidget {
    Q_OBJECT
public:
    explicit oxCalendarWidget(QWidget* parent = nullptr);
    ~oxCalendarWidget() override;

    // The shown month stays.
    void setSelectedDate(const QDate& date);
    const QDate& getSelectedDate() const;
    void setMinimumDate(const QDate& date);
    void setMaximumDate(const QDate& date);

protected:
    void configureForMonth(const QDate& month);
    void initializeCalendar();
    void updateSelectedDate();

protected slots:
    void onDateSelected();
    void on_nextMonthButton_clicked();
    void on_prevMonthButton_clicked();

private:
    std::unique_ptr<Ui::oxCalendarWidget> mForm;
    // Week-major: index = week x 7 + weekday, Monday 0.
    std::vector<QPushButton*> mDayButtons;
    QDate mSelectedDate;
    QDate mDisplayedMonth;
    QDate mMinimumDate{1970, 1, 1};
    QDate mMaximumDate{9999, 12, 31};
};

} // namespace ox
