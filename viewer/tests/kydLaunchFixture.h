#pragma once

// Viewer starts in a child of this test program: the parent gives the child
// fresh XDG folders, picks the child's suite with a gtest filter and its
// behaviour with environment variables, and reads back the key=value lines
// the child wrote into the file named by KYD_TEST_RESULT. The child side
// runs `launch` as the program's main does, with the files of KYD_TEST_ARGS.

#include "kydShellFixture.h"

#include "viewer/shell/KydLaunch.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtGui/QTextDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace kyd::test {

// A sanitized child starts and draws several times slower; the limits only
// catch hangs.
#if defined(OX_ADDRESS_SANITIZER) || defined(OX_THREAD_SANITIZER)
inline constexpr int kChildSlowdown = 4;
#else
inline constexpr int kChildSlowdown = 1;
#endif

// ---- the child side -------------------------------------------------------

inline QString childEnv(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// One line for the parent; line breaks in the value are kept as "\n".
inline void childReport(const QString& key, const QString& value)
{
    QFile file(childEnv("KYD_TEST_RESULT"));
    if (file.open(QIODevice::Append)) {
        QString line = value;
        file.write((key + QLatin1Char('=') + line.replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QLatin1Char('\n'))
                       .toUtf8());
    }
}

// The text a user reads in the label: HTML as it is rendered, plain text as
// it stands.
inline QString shownText(const QLabel& label)
{
    const QString text = label.text();
    const bool html =
        label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!html)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// How many boxes answerBoxes has recorded: a box answered at once may come
// and go between two looks of a slower poll, which then never sees it open.
inline int& boxesRecorded()
{
    static int count = 0;
    return count;
}

// Records the texts of every modal box, as the user reads them, as "box" and answers it with the next
// button text of KYD_TEST_ANSWER (comma-separated, the last one repeating);
// a box with no such button is closed, and the answer "-" leaves it open, as
// a user who is not there. File dialogs are left to the test that fills them.
inline void answerBoxes()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("kydTestSeen").toBool() ||
            dialog->inherits("QFileDialog"))
            return;
        dialog->setProperty("kydTestSeen", true);
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << shownText(*label);
        childReport(QStringLiteral("box"), texts.join(QLatin1Char('|')));
        ++boxesRecorded();
        static int seen = 0;
        const QStringList answers = childEnv("KYD_TEST_ANSWER").split(QLatin1Char(','));
        const QString answer = answers.value(std::min(seen++, int(answers.size()) - 1));
        if (answer == QLatin1String("-"))
            return;
        QTimer::singleShot(50, dialog, [dialog, answer] {
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (!answer.isEmpty() && button->isVisible() && button->text() == answer) {
                    button->click();
                    return;
                }
            dialog->reject();
        });
    });
    timer->start(50);
}

// Runs the viewer on the arguments of KYD_TEST_ARGS (one a line), reports
// its exit code after `beforeExit`, and ends the child with that code.
[[noreturn]] inline void launchAndExit(const std::function<void()>& beforeExit = {})
{
    std::vector<QByteArray> storage{QByteArrayLiteral("3dtrelk-viewer")};
    for (const QString& argument : childEnv("KYD_TEST_ARGS").split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        storage.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int result = launch(int(storage.size()), argv.data());
    if (beforeExit)
        beforeExit();
    childReport(QStringLiteral("exit"), QString::number(result));
    std::fflush(nullptr);
    // The test program's own clean-up is not the viewer's to run.
    std::_Exit(result);
}

// ---- the parent side ------------------------------------------------------

struct ChildRun {
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QMultiMap<QString, QString> values;
    QString value(const char* key) const { return values.value(QString::fromLatin1(key)); }
    double number(const char* key) const { return value(key).toDouble(); }
    // Every line, for a failure message.
    std::string all() const
    {
        QString text;
        for (auto it = values.begin(); it != values.end(); ++it)
            text += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(' ');
        return text.toStdString();
    }
};

// Fresh XDG folders (settings, caches, runtime) for each start.
class ShellLaunchTest : public ShellTest {
protected:
    ShellLaunchTest()
    {
        QDir().mkpath(mFolders.path("runtime"));
        QFile::setPermissions(mFolders.path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        mSavedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", mFolders.path("runtime").toUtf8());
    }
    ~ShellLaunchTest() override { qputenv("XDG_RUNTIME_DIR", mSavedRuntime); }

    // The generated sample's file of this extension, copied under model/:
    // a session leaves the build's own untouched.
    QString sample(const char* extension)
    {
        const QString name = QStringLiteral("sample.") + QString::fromLatin1(extension);
        const QString copy = mFolders.path(QStringLiteral("model/") + name);
        QDir().mkpath(QFileInfo(copy).absolutePath());
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(KYD_PROJECT_BINARY_DIR "/viewer/samples/") + name, copy))
                << name.toStdString();
        }
        return copy;
    }
    // A window of a laptop's size rather than the suite's whole screen:
    // every frame, and a session's grabs of it, cost a fraction, which a
    // loaded machine's llvmpipe needs.
    void presetWindowSize(int width, int height)
    {
        presetUserSetting("viewer/ui/maximize", false);
        presetUserSetting("viewer/ui/windowWidth", width);
        presetUserSetting("viewer/ui/windowHeight", height);
    }

    // One start of the child suite `childTest`, waited for up to timeoutMs.
    ChildRun runChild(const QMap<QString, QString>& environment, const QStringList& arguments = {},
                      const QString& workingFolder = QString(), int timeoutMs = 60000 * kChildSlowdown,
                      const QString& childTest = QStringLiteral("ShellLaunchChild.Run"))
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QString resultPath;
        std::unique_ptr<QProcess> child = startChild(environment, arguments, workingFolder, childTest, resultPath);
        return finishChild(*child, resultPath, timeoutMs, elapsed);
    }
    // A session of the child suite `childTest` in a laptop-sized window on
    // the generated sample (OBJ with its MTL), boxes answered "DISCARD".
    ChildRun runChildOnTheSample(const QString& childTest)
    {
        sample("mtl");
        const QString model = sample("obj");
        presetWindowSize(1024, 700);
        return runChild({{"KYD_TEST_ANSWER", "DISCARD"}}, {model}, QString(), 180000 * kChildSlowdown, childTest);
    }
    // The same start, not waited for: the test talks to the running child
    // and reads its lines as they come (childValues), then finishChild.
    std::unique_ptr<QProcess> startChild(const QMap<QString, QString>& environment, const QStringList& arguments,
                                         const QString& workingFolder, const QString& childTest,
                                         QString& resultPath)
    {
        resultPath = mFolders.path(QStringLiteral("result-%1.txt").arg(++mRuns));
        // The welcome wizard only where a test asks for a first start. A
        // file the test wrote by hand stays as it is.
        if (!environment.contains(QStringLiteral("KYD_TEST_FIRST_START")) && !userSetting("firstlaunch").isValid())
            presetUserSetting("firstlaunch", 1);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KYD_TEST_RESULT"), resultPath);
        env.insert(QStringLiteral("KYD_TEST_ARGS"), arguments.join(QLatin1Char('\n')));
        // The fixture's own application is offscreen; the viewer opens real
        // windows on the X server that runs the suite.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(env);
        if (!workingFolder.isEmpty())
            child->setWorkingDirectory(workingFolder);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
        return child;
    }
    ChildRun finishChild(QProcess& child, const QString& resultPath, int timeoutMs, const QElapsedTimer& elapsed)
    {
        ChildRun run;
        if (!child.waitForFinished(std::max<qint64>(0, timeoutMs - elapsed.elapsed()))) {
            child.kill();
            child.waitForFinished();
            // What it reported before it stuck tells where it stuck.
            run.values = childValues(resultPath);
            ADD_FAILURE() << "the child did not end; it reported: " << run.all();
            return run;
        }
        run.elapsedMs = elapsed.elapsed();
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        run.values = childValues(resultPath);
        return run;
    }
    // The lines the child has written so far.
    static QMultiMap<QString, QString> childValues(const QString& resultPath)
    {
        QMultiMap<QString, QString> values;
        QFile file(resultPath);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n')) {
                const int cut = line.indexOf('=');
                if (cut > 0)
                    values.insert(QString::fromUtf8(line.left(cut)), QString::fromUtf8(line.mid(cut + 1)));
            }
        return values;
    }
    // A setting in the per-user file as a previous run of this release leaves it.
    void presetUserSetting(const char* key, const QVariant& value)
    {
        QSettings settings(userSettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("settingsVersion"), 1);
        settings.setValue(QString::fromLatin1(key), value);
    }
    QVariant userSetting(const char* key)
    {
        QSettings settings(userSettingsPath(), QSettings::IniFormat);
        return settings.value(QString::fromLatin1(key));
    }

private:
    QByteArray mSavedRuntime;
    int mRuns = 0;
};

} // namespace kyd::test
