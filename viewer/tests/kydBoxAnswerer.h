#pragma once

// Answers the modal boxes a test's action opens, as a user would.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <utility>

namespace kyd::test {

// The modal box open now, unless it is the one seen last.
inline QDialog* newModalBox(const QDialog* last)
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog == last ? nullptr : dialog;
}

// Clicks the box's visible button of that text; closes the box when the
// text is empty or no such button shows.
inline void answerBox(QDialog& dialog, const QString& answer)
{
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (!answer.isEmpty() && button->isVisible() && button->text() == answer) {
            button->click();
            return;
        }
    dialog.reject();
}

// Looks every 20 ms for a modal box it has not seen yet and hands it on.
class BoxWatcher {
public:
    BoxWatcher()
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
        mTimer.start(20);
    }
    virtual ~BoxWatcher() = default;
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

protected:
    virtual void onBox(QDialog& dialog) = 0;

private:
    void poll()
    {
        QDialog* dialog = newModalBox(mLast);
        if (!dialog)
            return;
        mLast = dialog;
        onBox(*dialog);
    }

    QTimer mTimer;
    // Cleared once the box is gone: the next may take its address.
    QPointer<QDialog> mLast;
};

// Answers every modal box that opens with the button of that text (the box's
// close when empty or absent) and counts them.
class BoxAnswerer : public BoxWatcher {
public:
    explicit BoxAnswerer(QString answer) : mAnswer(std::move(answer)) {}
    int count() const { return mCount; }

private:
    void onBox(QDialog& dialog) override
    {
        ++mCount;
        answerBox(dialog, mAnswer);
    }

    QString mAnswer;
    int mCount = 0;
};

} // namespace kyd::test
