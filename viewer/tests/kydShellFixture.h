#pragma once

// A viewer start on fresh XDG folders: the per-user settings under the
// fixture's config folder, the all-users ones under its own system folder,
// the caches under its temporary folder. The application object is made on
// demand and ended (applicationFinished) by the fixture when the test did not.

#include "viewer/shell/PluginManager.h"

#include "controlcenter/testsupport/kydTestSettingsFolder.h"
#include "kernel/tests/application/kydTestApplication.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace kyd::test {

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
    {
        ensureQApplication();
        mSavedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        mConfigDirsSet = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", (mFolders.path("etc") + ":/etc/xdg").toUtf8());
    }
    ~ShellTest() override
    {
        if (mApplication && !mFinished)
            mApplication->applicationFinished();
        if (mTranslatorInstalled)
            QCoreApplication::removeTranslator(&mTranslator);
        mApplication.reset();
        if (mConfigDirsSet)
            qputenv("XDG_CONFIG_DIRS", mSavedConfigDirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }

    PluginManager& application()
    {
        if (!mApplication)
            mApplication = std::make_unique<PluginManager>();
        return *mApplication;
    }
    // The steps up to the open settings; false when initSettings refuses.
    bool startToSettings(QString* error = nullptr)
    {
        mTranslatorInstalled = true;
        return startToSettings(application(), mTranslator, error);
    }
    // The same steps for an application object of the test's own.
    static bool startToSettings(PluginManager& application, QTranslator& translator, QString* error = nullptr)
    {
        application.initLibraries();
        application.loadLanguage(translator);
        QString text;
        const bool ok = application.initSettings(text);
        if (error)
            *error = text;
        return ok;
    }
    void finish()
    {
        application().applicationFinished();
        mFinished = true;
    }

    QString userSettingsPath() const { return mFolders.path("config/3DTrelkQorX64/Settings.ini"); }
    QString allUsersSettingsPath() const { return mFolders.path("etc/3DTrelkQorX64/Settings.ini"); }
    // Writes an INI file as another program would.
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(text);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestSettingsFolder mFolders;
    QTranslator mTranslator;

private:
    std::unique_ptr<PluginManager> mApplication;
    QByteArray mSavedConfigDirs;
    bool mConfigDirsSet = false;
    bool mFinished = false;
    bool mTranslatorInstalled = false;
};

} // namespace kyd::test
