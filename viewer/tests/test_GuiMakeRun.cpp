// `make run` as a user meets it: the script the Makefile calls after
// building, run as the Makefile runs it, on the X server of the test. The
// viewer is a separate process; the test sees it only from outside, through
// the screen and xdotool, as a desktop would.

#include "kydLaunchFixture.h"
#include "kydSampleColours.h"

#include "kernel/testsupport/kydTestApplication.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <vector>

namespace {

using kyd::test::countSampleColours;
using kyd::test::SampleColours;

constexpr int kWindowWaitMs = 30000 * kyd::test::kChildSlowdown;
constexpr int kEndWaitMs = 10000 * kyd::test::kChildSlowdown;

QString runViewerScript()
{
    return QStringLiteral(KYD_PROJECT_SOURCE_DIR "/scripts/run-viewer.sh");
}

QString projectBuildFolder()
{
    return QStringLiteral(KYD_PROJECT_BINARY_DIR);
}

// Whether xdotool did it; its answer, trimmed, in answer.
bool runXdotool(const QStringList& arguments, QString* answer = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    const bool done = tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (answer)
        *answer = done ? QString::fromUtf8(tool.readAllStandardOutput()).trimmed() : QString();
    return done;
}

QString xdotool(const QStringList& arguments)
{
    QString answer;
    (void)runXdotool(arguments, &answer);
    return answer;
}

// A unit cube, every face textured with the whole picture, as OBJ with its
// MTL and as Collada, beside the picture "texture.png": its left half red, its
// right half green, so that a swap of red and blue shows.
struct TexturedCube {
    struct Corner {
        float position[3];
        float normal[3];
        float uv[2];
    };
    std::vector<Corner> corners; // 4 a face, counter-clockwise from outside
    TexturedCube()
    {
        const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        for (int face = 0; face < 6; ++face) {
            const float side = face % 2 ? -1.0f : 1.0f;
            const int u = axes[face][0], v = axes[face][1], n = axes[face][2];
            const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int i = 0; i < 4; ++i) {
                const int k = side > 0 ? i : 3 - i;
                Corner corner{};
                corner.position[u] = square[k][0] * 0.5f;
                corner.position[v] = square[k][1] * 0.5f;
                corner.position[n] = side * 0.5f;
                corner.normal[n] = side;
                corner.uv[0] = (square[k][0] + 1) / 2;
                corner.uv[1] = (square[k][1] + 1) / 2;
                corners.push_back(corner);
            }
        }
    }
    static bool writeTexture(const QString& folder)
    {
        QImage picture(16, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                picture.setPixel(x, y, x < 8 ? qRgb(230, 20, 20) : qRgb(20, 200, 40));
        return picture.save(folder + QStringLiteral("/texture.png"));
    }
    QByteArray obj() const
    {
        QByteArray text = "mtllib cube.mtl\nusemtl paint\n";
        for (const Corner& c : corners) {
            text += QByteArray("v ") + QByteArray::number(c.position[0]) + ' ' + QByteArray::number(c.position[1]) +
                    ' ' + QByteArray::number(c.position[2]) + '\n';
            text += QByteArray("vn ") + QByteArray::number(c.normal[0]) + ' ' + QByteArray::number(c.normal[1]) + ' ' +
                    QByteArray::number(c.normal[2]) + '\n';
            text += QByteArray("vt ") + QByteArray::number(c.uv[0]) + ' ' + QByteArray::number(c.uv[1]) + '\n';
        }
        for (int face = 0; face < 6; ++face)
            for (const int* triangle : {kFirst, kSecond}) {
                text += 'f';
                for (int i = 0; i < 3; ++i) {
                    const QByteArray index = QByteArray::number(face * 4 + triangle[i] + 1);
                    text += ' ' + index + '/' + index + '/' + index;
                }
                text += '\n';
            }
        return text;
    }
    static QByteArray mtl() { return "newmtl paint\nKd 1 1 1\nmap_Kd texture.png\n"; }
    QByteArray collada() const
    {
        QByteArray positions, normals, uvs, indices;
        for (const Corner& c : corners) {
            for (float value : c.position)
                positions += QByteArray::number(value) + ' ';
            for (float value : c.normal)
                normals += QByteArray::number(value) + ' ';
            uvs += QByteArray::number(c.uv[0]) + ' ' + QByteArray::number(c.uv[1]) + ' ';
        }
        for (int face = 0; face < 6; ++face)
            for (const int* triangle : {kFirst, kSecond})
                for (int i = 0; i < 3; ++i)
                    indices += QByteArray::number(face * 4 + triangle[i]) + ' ';
        const QByteArray count = QByteArray::number(int(corners.size()));
        return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_images><image id="texture"><init_from>texture.png</init_from></image></library_images>
  <library_effects><effect id="paint-effect"><profile_COMMON>
    <newparam sid="surface"><surface type="2D"><init_from>texture</init_from></surface></newparam>
    <newparam sid="sampler"><sampler2D><source>surface</source></sampler2D></newparam>
    <technique sid="common"><lambert><diffuse><texture texture="sampler" texcoord="UVMap"/></diffuse></lambert></technique>
  </profile_COMMON></effect></library_effects>
  <library_materials><material id="paint" name="paint"><instance_effect url="#paint-effect"/></material></library_materials>
  <library_geometries><geometry id="cube" name="cube"><mesh>
    <source id="positions"><float_array id="positions-array" count=")" +
               QByteArray::number(int(corners.size()) * 3) + R"(">)" + positions + R"(</float_array>
      <technique_common><accessor source="#positions-array" count=")" +
               count +
               R"(" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <source id="normals"><float_array id="normals-array" count=")" +
               QByteArray::number(int(corners.size()) * 3) + R"(">)" + normals + R"(</float_array>
      <technique_common><accessor source="#normals-array" count=")" +
               count +
               R"(" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <source id="uvs"><float_array id="uvs-array" count=")" +
               QByteArray::number(int(corners.size()) * 2) + R"(">)" + uvs + R"(</float_array>
      <technique_common><accessor source="#uvs-array" count=")" +
               count +
               R"(" stride="2"><param name="S" type="float"/><param name="T" type="float"/></accessor></technique_common></source>
    <vertices id="vertices"><input semantic="POSITION" source="#positions"/></vertices>
    <triangles material="paint" count="12">
      <input semantic="VERTEX" source="#vertices" offset="0"/><input semantic="NORMAL" source="#normals" offset="0"/>
      <input semantic="TEXCOORD" source="#uvs" offset="0" set="0"/>
      <p>)" + indices +
               R"(</p>
    </triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene"><node id="cube-node" name="cube">
    <instance_geometry url="#cube"><bind_material><technique_common>
      <instance_material symbol="paint" target="#paint"><bind_vertex_input semantic="UVMap" input_semantic="TEXCOORD" input_set="0"/></instance_material>
    </technique_common></bind_material></instance_geometry>
  </node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
    }
    static constexpr int kFirst[3] = {0, 1, 2};
    static constexpr int kSecond[3] = {0, 2, 3};
};

// The texture's two halves on the screen, lit: red within 12 degrees of 0,
// green within 20 of 120, clearly coloured.
struct TextureColours {
    int red = 0;
    int green = 0;
};

TextureColours countTextureColours(const QImage& image)
{
    TextureColours counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor colour(line[x]);
            if (colour.hsvSaturation() < 90 || colour.value() < 40)
                continue;
            const int hue = colour.hsvHue();
            counts.red += hue <= 12 || hue >= 348 ? 1 : 0;
            counts.green += hue >= 100 && hue <= 140 ? 1 : 0;
        }
    }
    return counts;
}

class GuiMakeRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "xcb");
        kyd::test::ensureQApplication();
        ASSERT_TRUE(mFolder.isValid());
    }

    void TearDown() override
    {
        if (mViewer.state() != QProcess::NotRunning) {
            mViewer.kill();
            (void)mViewer.waitForFinished(5000);
        }
        if (HasFailure()) {
            mFolder.setAutoRemove(false);
            std::printf("kept the run folder %s\n", qPrintable(mFolder.path()));
            std::printf("the viewer's output:\n%s\n", output().constData());
        }
    }

    // The script as the Makefile calls it, its private folders in the test's,
    // and a home folder of the test's own, where nothing may appear.
    void start(const QStringList& files = {}, bool withDisplay = true)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KYD_RUN_FOLDER"), mFolder.path());
        ASSERT_TRUE(QDir().mkpath(home()));
        environment.insert(QStringLiteral("HOME"), home());
        if (!withDisplay)
            environment.remove(QStringLiteral("DISPLAY"));
        // A sanitizer build's leak report would replace the exit code this
        // suite is about; the library's own suites look for leaks.
        if (!environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        mViewer.setProcessEnvironment(environment);
        mViewer.setProcessChannelMode(QProcess::MergedChannels);
        mViewer.setStandardOutputFile(mFolder.filePath(QStringLiteral("output.txt")));
        mViewer.start(runViewerScript(), QStringList{projectBuildFolder()} + files);
        ASSERT_TRUE(mViewer.waitForStarted(5000));
    }

    QString home() const { return mFolder.filePath(QStringLiteral("home")); }
    // What the script and the viewer wrote on both channels.
    QByteArray output() const
    {
        QFile file(mFolder.filePath(QStringLiteral("output.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Qt's complaints about the viewer's own style sheets and widgets.
    void expectNoQtComplaints()
    {
        const QByteArray text = output();
        for (const char* complaint : {"QCssParser", "Could not parse", "setItemDelegate"})
            EXPECT_FALSE(text.contains(complaint)) << complaint << " in\n" << text.constData();
    }

    // The viewer's main window: shown, as large as the main window at least,
    // and owned, by its _NET_WM_PID, by the process the script became.
    QString waitForMainWindow()
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWindowWaitMs && mViewer.state() == QProcess::Running) {
            const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), QStringLiteral(".")})
                                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& window : windows)
                if (xdotool({QStringLiteral("getwindowpid"), window}).toLongLong() == mViewer.processId() &&
                    geometry(window).width() >= 640)
                    return window;
            QTest::qWait(200);
        }
        return {};
    }

    // A shown window of the viewer whose title holds text.
    QString waitForWindowNamed(const QString& text)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kEndWaitMs && mViewer.state() == QProcess::Running) {
            for (const QString& window : xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QRegularExpression::escape(text)})
                                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (xdotool({QStringLiteral("getwindowpid"), window}).toLongLong() == mViewer.processId())
                    return window;
            QTest::qWait(100);
        }
        return {};
    }

    static QRect geometry(const QString& window)
    {
        QRect rect;
        for (const QString& line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                       .split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QLatin1String("X=")))
                rect.moveLeft(value);
            else if (line.startsWith(QLatin1String("Y=")))
                rect.moveTop(value);
            else if (line.startsWith(QLatin1String("WIDTH=")))
                rect.setWidth(value);
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                rect.setHeight(value);
        }
        return rect;
    }

    // The first start of a fresh settings folder greets the user before it
    // loads the sample: NEXT, at the bottom right of each page, until the
    // welcome is gone, as a user does.
    bool passWelcome()
    {
        const QString welcome = waitForWindowNamed(QStringLiteral("3D Trelk Qor - Welcome"));
        if (welcome.isEmpty())
            return false;
        // Six pages; a loaded machine may drop a click on a page still being
        // laid out, so a few more clicks are allowed while the wizard shows.
        for (int click = 0; click < 12; ++click) {
            const QRect box = geometry(welcome);
            if (!box.isValid())
                return true;
            (void)runXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"),
                              QString::number(box.left() + box.width() * 90 / 100),
                              QString::number(box.top() + box.height() * 947 / 1000)});
            (void)runXdotool({QStringLiteral("click"), QStringLiteral("1")});
            QTest::qWait(click < 6 ? 500 : 1500);
            if (!runXdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QStringLiteral("Welcome")}))
                return true;
        }
        return false;
    }

    // Both paints of the sample on the screen, each on at least 1 % of it.
    // The last grab stays in the run folder for a failed case.
    bool waitForSampleColours()
    {
        QElapsedTimer waited;
        waited.start();
        QImage grab;
        while (waited.elapsed() < kWindowWaitMs && mViewer.state() == QProcess::Running) {
            grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const SampleColours counts = countSampleColours(grab);
            const int least = grab.width() * grab.height() / 100;
            if (counts.blue >= least && counts.orange >= least)
                return true;
            QTest::qWait(250);
        }
        (void)grab.save(mFolder.filePath(QStringLiteral("last-grab.png")));
        return false;
    }

    // Exit code 0 within the limit, and the clean end recorded for the next start.
    void expectCleanEnd()
    {
        // waitForFinished answers false for a process whose end the event
        // loop of an earlier wait has already seen.
        if (mViewer.state() != QProcess::NotRunning) {
            ASSERT_TRUE(mViewer.waitForFinished(kEndWaitMs)) << "the viewer did not end";
        }
        EXPECT_EQ(mViewer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(mViewer.exitCode(), 0);
        const QSettings settings(mFolder.filePath(QStringLiteral("config/3DTrelkQorX64/Settings.ini")),
                                 QSettings::IniFormat);
        EXPECT_TRUE(settings.contains(QStringLiteral("wdpe")));
        EXPECT_TRUE(settings.value(QStringLiteral("wdpe")).toBool());
    }

    QTemporaryDir mFolder;
    QProcess mViewer;
};

TEST_F(GuiMakeRun, TheMainWindowComesUpWithinThirtySecondsOnTheSeededPrivateSettings)
{
    start();
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window within " << kWindowWaitMs << " ms";
    // The viewer took the seeded file as its own: the settings check kept
    // the seed, and the running viewer's "wdpe" mark is in it.
    const QSettings settings(mFolder.filePath(QStringLiteral("config/3DTrelkQorX64/Settings.ini")),
                             QSettings::IniFormat);
    EXPECT_TRUE(settings.value(QStringLiteral("Formats/UseOxCoreFormats")).toBool());
    EXPECT_TRUE(settings.contains(QStringLiteral("wdpe")));
    EXPECT_FALSE(settings.value(QStringLiteral("wdpe")).toBool());
    EXPECT_TRUE(QFileInfo(mFolder.filePath(QStringLiteral("runtime"))).isDir());
    // The export folder is the run's; the home folder stays as it was.
    EXPECT_TRUE(QFileInfo(mFolder.filePath(QStringLiteral("documents/3dTrelk"))).isDir());
    EXPECT_TRUE(QDir(home()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << QDir(home()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// A termination from outside is a close: a modified project is asked about,
// and a second termination while the question waits ends the viewer at once.
TEST_F(GuiMakeRun, ShowsTheSampleAndEndsWithZeroOnTermination)
{
    start();
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window within " << kWindowWaitMs << " ms";
    ASSERT_TRUE(passWelcome());
    EXPECT_TRUE(waitForSampleColours()) << "the sample's colours are not on the screen";

    const qint64 owner = xdotool({QStringLiteral("getwindowpid"), window}).toLongLong();
    ASSERT_EQ(owner, mViewer.processId());
    ASSERT_EQ(::kill(pid_t(owner), SIGTERM), 0);
    // Whether the loaded sample counts as a change is the project's business;
    // when it does, the question comes and the second signal ends the run.
    if (!waitForWindowNamed(QStringLiteral("Save project?")).isEmpty()) {
        EXPECT_EQ(mViewer.state(), QProcess::Running) << "the question waits for its answer";
        ASSERT_EQ(::kill(pid_t(owner), SIGINT), 0);
    }
    expectCleanEnd();
    expectNoQtComplaints();
}

// The scene stream opens only with the seeded setting, so this run shows
// that the seed reaches the viewer.
TEST_F(GuiMakeRun, TheHeadersCloseButtonEndsWithZeroAfterTheSceneStreamSample)
{
    start({projectBuildFolder() + QStringLiteral("/viewer/samples/sample.veb")});
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window within " << kWindowWaitMs << " ms";
    ASSERT_TRUE(passWelcome());
    EXPECT_TRUE(waitForSampleColours()) << "the scene stream's colours are not on the screen";

    // The close button is the header's last, 37 x 24 pixels in its top right corner.
    const QRect frame = geometry(window);
    ASSERT_TRUE(frame.isValid());
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(frame.right() - 18),
                            QString::number(frame.top() + 12)}));
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // A file opened and left as it was is on disk already: no question
    // holds the close, which ends the viewer.
    expectCleanEnd();
}

// Textures reach the screen through the image drivers the viewer starts,
// with their own colours, from every mesh format that names them.
TEST_F(GuiMakeRun, TexturedModelsShowTheirTexturesColours)
{
    const QString folder = mFolder.filePath(QStringLiteral("models"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(TexturedCube::writeTexture(folder));
    const TexturedCube cube;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(QStringLiteral("cube.obj"), cube.obj()));
    ASSERT_TRUE(write(QStringLiteral("cube.mtl"), TexturedCube::mtl()));
    ASSERT_TRUE(write(QStringLiteral("cube.dae"), cube.collada()));
    // The FBX file is the Collada one as assimp's own exporter writes it (in
    // ASCII: assimp cannot read its own binary FBX back).
    QProcess assimp;
    assimp.setWorkingDirectory(folder);
    assimp.start(QStringLiteral("assimp"), {QStringLiteral("export"), QStringLiteral("cube.dae"),
                                            QStringLiteral("cube.fbx"), QStringLiteral("-ffbxa")});
    ASSERT_TRUE(assimp.waitForFinished(30000) && assimp.exitCode() == 0) << assimp.readAll().toStdString();

    bool first = true;
    for (const char* name : {"cube.obj", "cube.dae", "cube.fbx"}) {
        start({folder + QLatin1Char('/') + QLatin1String(name)});
        const QString window = waitForMainWindow();
        ASSERT_FALSE(window.isEmpty()) << name << ": no main window within " << kWindowWaitMs << " ms";
        // Only the fresh settings folder's first start greets the user.
        if (first) {
            ASSERT_TRUE(passWelcome());
        }
        first = false;
        QElapsedTimer waited;
        waited.start();
        QImage grab;
        TextureColours counts;
        bool shown = false;
        while (!shown && waited.elapsed() < kWindowWaitMs && mViewer.state() == QProcess::Running) {
            grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            counts = countTextureColours(grab);
            const int least = grab.width() * grab.height() / 200;
            shown = counts.red >= least && counts.green >= least;
            if (!shown)
                QTest::qWait(250);
        }
        if (!shown)
            (void)grab.save(mFolder.filePath(QStringLiteral("last-grab-%1.png").arg(QLatin1String(name))));
        EXPECT_TRUE(shown) << name << ": red " << counts.red << ", green " << counts.green << " pixels";
        const pid_t viewer = pid_t(mViewer.processId());
        ASSERT_EQ(::kill(viewer, SIGTERM), 0);
        // A loaded model may count as a change: the question comes, and the
        // second signal ends the run.
        if (!waitForWindowNamed(QStringLiteral("Save project?")).isEmpty()) {
            ASSERT_EQ(::kill(viewer, SIGINT), 0);
        }
        expectCleanEnd();
    }
}

TEST_F(GuiMakeRun, WithoutADisplayItSaysSoAndFails)
{
    start({}, false);
    ASSERT_TRUE(mViewer.waitForFinished(kEndWaitMs));
    EXPECT_NE(mViewer.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(output()).contains(QLatin1String("no display")));
}

} // namespace
