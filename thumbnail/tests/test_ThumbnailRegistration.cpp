// The proxy as a desktop meets it: registering installs the thumbnailer
// entry and the project type for the user, the desktop's tools then name
// project documents and draw their thumbnails, and unregistering takes both
// away. Each case has a data folder of its own.

#include "platform/com/oxCom.h"

#include "oxThumbnailTestDocuments.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using RegisterFunction = ox::HRESULT (*)();

struct Proxy {
    explicit Proxy(const QString& path) : handle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        registerServer = reinterpret_cast<RegisterFunction>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<RegisterFunction>(dlsym(handle, "DllUnregisterServer"));
        getClassObject = reinterpret_cast<ox::LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<ox::LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    }
    void* handle = nullptr;
    RegisterFunction registerServer = nullptr;
    RegisterFunction unregisterServer = nullptr;
    ox::LPFNGETCLASSOBJECT getClassObject = nullptr;
    ox::LPFNCANUNLOADNOW canUnloadNow = nullptr;
};

struct RegistrationRun {
    int exitCode = -1;
    QString output;
};

RegistrationRun registrationRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    RegistrationRun run;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

class ThumbnailRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        for (const char* sub : {"data", "cache", "config", "runtime"})
            ASSERT_TRUE(QDir(mFolder.path()).mkpath(QString::fromUtf8(sub)));
        QFile::setPermissions(mFolder.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", data().toUtf8());
        mEnvironment = QProcessEnvironment::systemEnvironment();
        mEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        mEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"), mFolder.filePath(QStringLiteral("cache")));
        mEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), mFolder.filePath(QStringLiteral("config")));
        mEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), mFolder.filePath(QStringLiteral("runtime")));
        // xdg-mime asks GIO, which reads the shared MIME database.
        mEnvironment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        mEnvironment.insert(QStringLiteral("DE"), QStringLiteral("gnome"));
    }

    QString data() const { return mFolder.filePath(QStringLiteral("data")); }

    QString writeProject(const QString& name)
    {
        const QString path = mFolder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ox::test::buildDocument("OX 3dTRELK V4.1", {{2, ~uint64_t(0), 0}},
                                           ox::test::jpegOf(ox::test::quadrantPicture(200, 150))));
        return path;
    }

    QString fileType(const QString& path)
    {
        return registrationRun(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path},
                               mEnvironment)
            .output.trimmed();
    }

    QTemporaryDir mFolder;
    QProcessEnvironment mEnvironment;
};

TEST_F(ThumbnailRegistration, RegisteringInstallsTheTypeAndTheThumbnailerAndUnregisteringTakesThemAway)
{
    Proxy proxy(QStringLiteral(OX_THUMBNAIL_PROXY));
    ASSERT_NE(proxy.handle, nullptr) << dlerror();
    const QString project = writeProject(QStringLiteral("Engine.qor3d"));
    const QString entry = data() + QStringLiteral("/thumbnailers/3dtrelk.thumbnailer");
    const QString package = data() + QStringLiteral("/mime/packages/3dtrelk-thumbnails.xml");

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(proxy.registerServer(), ox::S_OK) << round;
        EXPECT_TRUE(QFileInfo::exists(entry) && QFileInfo::exists(package)) << round;
    }
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString program = QFileInfo(QStringLiteral(OX_THUMBNAILER_PROGRAM)).canonicalFilePath();
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("\" -s %s %i %o\n")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=application/x-3dtrelk-project;\n"))) << qPrintable(text);
    EXPECT_EQ(fileType(project), QStringLiteral("application/x-3dtrelk-project"));

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(proxy.unregisterServer(), ox::S_OK) << round;
        EXPECT_FALSE(QFileInfo::exists(entry) || QFileInfo::exists(package)) << round;
    }
    EXPECT_NE(fileType(project), QStringLiteral("application/x-3dtrelk-project"));
}

// A user install (`cmake --install --prefix ~/.local`) puts the viewer's own
// package and the thumbnailer entry in the folder the proxy writes to: the
// registration adds to them and takes away only what it wrote.
TEST_F(ThumbnailRegistration, RegisteringOverAnInstalledViewerKeepsItsTypesAndItsEntry)
{
    Proxy proxy(QStringLiteral(OX_THUMBNAIL_PROXY));
    ASSERT_NE(proxy.handle, nullptr) << dlerror();
    const QString viewerPackage = data() + QStringLiteral("/mime/packages/3dtrelk.xml");
    const QString entry = data() + QStringLiteral("/thumbnailers/3dtrelk.thumbnailer");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(viewerPackage).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OX_VIEWER_MIME_PACKAGE), viewerPackage));
    const QByteArray installedEntry = "[Thumbnailer Entry]\nTryExec=/opt/3dtrelk/bin/3dtrelk-thumbnailer\n"
                                      "Exec=\"/opt/3dtrelk/bin/3dtrelk-thumbnailer\" -s %s %i %o\n"
                                      "MimeType=application/x-3dtrelk-project;\n";
    {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installedEntry);
    }
    ASSERT_EQ(registrationRun(QStringLiteral("update-mime-database"), {data() + QStringLiteral("/mime")}, mEnvironment)
                  .exitCode,
              0);
    const QString project = writeProject(QStringLiteral("Engine.qor3d"));
    const QString legacy = writeProject(QStringLiteral("Engine.trelk"));
    const QString scene = mFolder.filePath(QStringLiteral("part.veb"));
    {
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("VEB") + QByteArray(61, '\0'));
    }
    const auto expectTheViewersTypes = [&](const char* when) {
        EXPECT_EQ(fileType(project), QStringLiteral("application/x-3dtrelk-project")) << when;
        EXPECT_EQ(fileType(legacy), QStringLiteral("application/x-3dtrelk-project")) << when;
        EXPECT_EQ(fileType(scene), QStringLiteral("application/x-3dtrelk-scene")) << when;
        QFile file(entry);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && file.readAll() == installedEntry) << when;
        EXPECT_TRUE(QFileInfo::exists(viewerPackage)) << when;
    };
    expectTheViewersTypes("installed");
    ASSERT_EQ(proxy.registerServer(), ox::S_OK);
    expectTheViewersTypes("registered");
    ASSERT_EQ(proxy.unregisterServer(), ox::S_OK);
    expectTheViewersTypes("unregistered");
}

TEST_F(ThumbnailRegistration, ADesktopThumbnailServiceDrawsRegisteredProjects)
{
    Proxy proxy(QStringLiteral(OX_THUMBNAIL_PROXY));
    ASSERT_NE(proxy.handle, nullptr) << dlerror();
    ASSERT_EQ(proxy.registerServer(), ox::S_OK);
    const QString project = writeProject(QStringLiteral("Gear box.qor3d"));
    const QString uri = QUrl::fromLocalFile(project).toString(QUrl::FullyEncoded);
    const QString thumbnail =
        mFolder.filePath(QStringLiteral("cache/thumbnails/normal/")) +
        QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // The service is started by the session bus on the first request.
    const QString script =
        QStringLiteral(
            "dbus-send --session --print-reply --dest=org.freedesktop.thumbnails.Thumbnailer1 "
            "/org/freedesktop/thumbnails/Thumbnailer1 org.freedesktop.thumbnails.Thumbnailer1.Queue "
            "array:string:'%1' array:string:application/x-3dtrelk-project string:normal string:default uint32:0 "
            ">/dev/null || exit 3\n"
            "for i in $(seq 200); do [ -s '%2' ] && exit 0; sleep 0.1; done\n"
            "exit 4\n")
            .arg(uri, thumbnail);
    const RegistrationRun run =
        registrationRun(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script}, mEnvironment);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.output);
    const RegistrationRun check = registrationRun(QStringLiteral("pngcheck"), {thumbnail}, mEnvironment);
    EXPECT_EQ(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_EQ(proxy.unregisterServer(), ox::S_OK);
}

TEST(ThumbnailProxy, WithoutTheProviderBesideItNoClassIsAvailable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString alone = folder.filePath(QStringLiteral("libITrelkQorHandlerProxy.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OX_THUMBNAIL_PROXY), alone));
    Proxy proxy(alone);
    ASSERT_NE(proxy.handle, nullptr) << dlerror();
    constexpr ox::CLSID kProvider = {0x5C2E8A41, 0x7D3F, 0x4B69, {0xA0, 0xE5, 0x93, 0xF1, 0xC6, 0xB8, 0xD2, 0x47}};
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(proxy.getClassObject(kProvider, ox::IID_IClassFactory, &object), ox::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(proxy.canUnloadNow(), ox::S_OK);

    // Beside the provider, the same request is forwarded.
    Proxy beside(QStringLiteral(OX_THUMBNAIL_PROXY));
    ox::IClassFactory* factory = nullptr;
    ASSERT_EQ(beside.getClassObject(kProvider, ox::IID_IClassFactory, reinterpret_cast<void**>(&factory)), ox::S_OK);
    EXPECT_EQ(beside.canUnloadNow(), ox::S_FALSE);
    factory->Release();
    EXPECT_EQ(beside.canUnloadNow(), ox::S_OK);
}

} // namespace
