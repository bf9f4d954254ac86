#pragma once

#include "controlcenter/panels/KydSettingsPanel.h"
#include "controlcenter/panels/KydUserPrompts.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace kyd::test {

// The form control of that object name under the page; a test failure
// when there is none.
template <class T>
T* namedChild(const QWidget* page, const char* name)
{
    T* found = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A settings page that counts what its host asks of it and answers as told.
class CountingPanel : public KydSettingsPanel {
    Q_OBJECT
public:
    CountingPanel(const QString& name, QSettings& settings);

    void initializeWidget() override { ++initialized; }
    bool hasModifications() const override { return modified; }
    bool applyModifications() override
    {
        ++applied;
        return needsRestart;
    }
    bool cancelModifications() override
    {
        ++cancelled;
        return true;
    }
    bool canResetContent() const override { return true; }
    void resetContent() override { ++reset; }

    bool modified = false;
    bool needsRestart = false;
    int initialized = 0;
    int applied = 0;
    int cancelled = 0;
    int reset = 0;

signals:
    void stateChanged();
};

// Answers the pages' and hosts' questions without a modal window, and
// records them. Installed for its lifetime.
class ScriptedPrompts : public KydUserPrompts {
public:
    ScriptedPrompts() { Install(this); }
    ~ScriptedPrompts() override { Install(nullptr); }

    QString getOpenFileName(QWidget*, const QString&, const QString&) override { return nextPath(); }
    QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&, bool) override
    {
        const QString path = nextPath();
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    QString getExistingDirectory(QWidget*, const QString& caption, const QString& start) override
    {
        folderQuestions.append(caption + "|" + start);
        return nextPath();
    }
    QString getSaveFileName(QWidget*, const QString& caption, const QString& start, const QString& filter) override
    {
        saveQuestions.append(caption + "|" + start + "|" + filter);
        return nextPath();
    }
    QColor getColor(const QColor& initial, bool, QWidget*) override { return color.isValid() ? color : initial; }
    QMessageBox::StandardButton showMessage(const QString&, const QString& text, QMessageBox::StandardButtons,
                                            QWidget*, const QString&) override
    {
        messages.append(text);
        return answer;
    }

    QStringList paths;
    QColor color;
    QMessageBox::StandardButton answer = QMessageBox::Discard;
    QStringList messages;
    // "caption|start|filter" of every save-file question.
    QStringList saveQuestions;
    // "caption|start" of every folder question.
    QStringList folderQuestions;

private:
    QString nextPath() { return paths.isEmpty() ? QString() : paths.takeFirst(); }
};

} // namespace kyd::test
