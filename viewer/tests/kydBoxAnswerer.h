#pragma once

// Answers the modal boxes a test's action opens, as a user would.

#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <utility>

namespace kyd::test {

// Answers every modal box that opens with the button of that text (the box's
// close when empty or absent) and counts them.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QString answer) : mAnswer(std::move(answer))
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
        mTimer.start(20);
    }
    int count() const { return mCount; }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == mLast)
            return;
        mLast = dialog;
        ++mCount;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (!mAnswer.isEmpty() && button->isVisible() && button->text() == mAnswer) {
                button->click();
                return;
            }
        dialog->reject();
    }

    QString mAnswer;
    QTimer mTimer;
    QDialog* mLast = nullptr;
    int mCount = 0;
};

} // namespace kyd::test
