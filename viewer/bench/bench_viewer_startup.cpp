// The real program, started as a user starts it, timed from outside on the
// display the benchmark runs on:
//  - "start-up": from the process start to the first frame of the empty view
//    (the main window shown and its 3D view drawn);
//  - "open": from a second start that hands the running viewer a generated
//    OBJ of 500,000 triangles in two materials to the first frame after the
//    complete load (both materials on the screen).
// Each repetition is a fresh process with fresh private settings (seeded as
// after an earlier run, so no welcome waits for a click, and naming the
// run's own log file), caches and temporary folders; only the graphics
// driver's shader cache is kept, as it is between a user's starts, and
// shared with F3D. Medians of 5. Counters: "open_ms" (-1 when the model
// never shows), "load_end_ms" (to the log's "End loading files"), "f3d_start_ms" (F3D
// writing a one-triangle OBJ's image offscreen, timed right after each of
// the viewer's runs), "f3d_open_ms" (its time for the 500k OBJ less that),
// "startup_vs_f3d" and "open_vs_f3d" (ours / F3D's),
// the stages the viewer's log times ("log_*_ms"), and the start's stages
// between the log records that close them ("start_*_ms": libraries,
// kernel objects, engine, GUI, first frame; seen by polling, so to a few
// tens of milliseconds), the hand-over of the file to the running viewer
// and the frame after the load ("open_*_ms").
//
// Run under xvfb-run -a -s "-screen 0 1280x720x24": the viewer's window fills
// the screen, and F3D draws at 1280 x 720.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kGridSide = 500; // 500 x 500 cells, two triangles each
constexpr int kTimeoutMs = 120000;

QGuiApplication& guiApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "bench_viewer_startup";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return application;
}

// The environment's KYD_VIEWER_PROGRAM times another build's program against
// the same anchor, run after run.
QString programPath()
{
    const QString other = qEnvironmentVariable("KYD_VIEWER_PROGRAM");
    return other.isEmpty() ? QStringLiteral(KYD_VIEWER_PROGRAM) : other;
}

// Two groups side by side, blue and orange, on a plane tilted halfway between
// facing -y and facing +z: the viewer's first camera looks along +y and
// F3D's along -z, and a plane either of them saw edge-on would show neither
// colour.
bool writeGridObj(const QString& folder, int side)
{
    QFile mtl(folder + QStringLiteral("/grid.mtl"));
    QFile obj(folder + QStringLiteral("/grid.obj"));
    if (!mtl.open(QIODevice::WriteOnly) || !obj.open(QIODevice::WriteOnly))
        return false;
    mtl.write("newmtl blue\nKd 0.15 0.35 0.85\nnewmtl orange\nKd 0.9 0.45 0.1\n");
    QByteArray text;
    text.reserve(64 * 1024 * 1024);
    text += "mtllib grid.mtl\nvn 0 -0.70711 0.70711\n";
    for (int j = 0; j <= side; ++j) {
        const QByteArray rise = QByteArray::number(0.70711 * j / side, 'f', 5);
        for (int i = 0; i <= side; ++i)
            text += "v " + QByteArray::number(double(i) / side, 'f', 5) + ' ' + rise + ' ' + rise + '\n';
    }
    const auto vertex = [side](int i, int j) { return QByteArray::number(j * (side + 1) + i + 1); };
    for (int half = 0; half < 2; ++half) {
        text += half == 0 ? "g left\nusemtl blue\n" : "g right\nusemtl orange\n";
        for (int j = 0; j < side; ++j)
            for (int i = half * side / 2; i < (half + 1) * side / 2; ++i) {
                text += "f " + vertex(i, j) + "//1 " + vertex(i + 1, j) + "//1 " + vertex(i + 1, j + 1) + "//1\n";
                text += "f " + vertex(i, j) + "//1 " + vertex(i + 1, j + 1) + "//1 " + vertex(i, j + 1) + "//1\n";
            }
    }
    return obj.write(text) == text.size();
}

bool writeOneTriangleObj(const QString& path)
{
    QFile obj(path);
    return obj.open(QIODevice::WriteOnly) && obj.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n") > 0;
}

struct ScreenShares {
    double background = 0.0; // the view's default grey
    double blue = 0.0;
    double orange = 0.0;
};

ScreenShares screenShares()
{
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    ScreenShares shares;
    int background = 0, blue = 0, orange = 0;
    // Every second pixel of every second row: enough for shares of a percent.
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const QColor colour(line[x]);
            if (colour.hsvSaturation() < 20 && colour.value() > 150 && colour.value() < 230) {
                ++background;
                continue;
            }
            if (colour.hsvSaturation() < 90 || colour.value() < 40)
                continue;
            const int hue = colour.hsvHue();
            if (hue >= 200 && hue <= 235)
                ++blue;
            else if (hue >= 15 && hue <= 45)
                ++orange;
        }
    }
    const double samples = double((image.height() + 1) / 2) * double((image.width() + 1) / 2);
    if (samples > 0) {
        shares.background = background / samples;
        shares.blue = blue / samples;
        shares.orange = orange / samples;
    }
    return shares;
}

// The viewer's process with what it has written so far: its own output and
// its log file, where its records go.
struct ViewerProcess {
    QProcess process;
    QByteArray output;
    QString logPath;
    // Held open once it exists: the log follows the file even when a later
    // start rotates it to a backup name.
    QFile log;

    // Since the process start; each complete log line with the time it was
    // first seen, which times the stages the log's seconds cannot.
    QElapsedTimer clock;
    std::vector<std::pair<double, QByteArray>> lines;
    QByteArray partialLine;

    void pump()
    {
        (void)process.waitForReadyRead(1);
        output += process.readAll();
        if (!log.isOpen() && !logPath.isEmpty() && QFile::exists(logPath)) {
            log.setFileName(logPath);
            (void)log.open(QIODevice::ReadOnly);
        }
        if (!log.isOpen())
            return;
        const QByteArray fresh = log.readAll();
        output += fresh;
        partialLine += fresh;
        const double now = double(clock.nsecsElapsed()) / 1e6;
        for (qsizetype end = partialLine.indexOf('\n'); end >= 0; end = partialLine.indexOf('\n')) {
            lines.emplace_back(now, partialLine.left(end));
            partialLine.remove(0, end + 1);
        }
    }
    bool wrote(const char* text) const { return output.contains(text); }
    // When the first line holding text after the given time was seen; -1
    // when none was.
    double seen(const char* text, double after = 0.0) const
    {
        for (const auto& [at, line] : lines)
            if (at >= after && line.contains(text))
                return at;
        return -1.0;
    }
};

// Polls the screen every 10 ms until done says so or stop does; -1 on
// time-out, on stop and when the process ends first.
template <class Done, class Stop>
double waitUntil(const QElapsedTimer& since, ViewerProcess& viewer, Done done, Stop stop)
{
    while (since.elapsed() < kTimeoutMs) {
        viewer.pump();
        if (viewer.process.state() == QProcess::NotRunning)
            return -1.0;
        if (done(screenShares()))
            return double(since.nsecsElapsed()) / 1e6;
        if (stop())
            return -1.0;
        QThread::msleep(10);
    }
    return -1.0;
}

// Each run's own log, named in its settings, so that runs never mix.
QString viewerLogPath(const QString& folder)
{
    return folder + QStringLiteral("/log.txt");
}

// Fresh private XDG folders, as scripts/run-viewer.sh gives `make run`.
QProcessEnvironment viewerEnvironment(const QString& folder, const QString& driverCache)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const char* names[][2] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "config-dirs"},
                              {"XDG_DATA_HOME", "data"},     {"XDG_CACHE_HOME", "cache"},
                              {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"},
                              {"TMPDIR", "tmp"}};
    for (const auto& [name, sub] : names) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        environment.insert(QLatin1String(name), path);
    }
    QFile::setPermissions(folder + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Settings of a viewer that has run before: a first start's welcome
    // would wait for a click before the command line's files load. The
    // version keeps the file from being taken for a broken one, and a killed
    // run sends nothing.
    QDir().mkpath(folder + QStringLiteral("/config/3DTrelkQorX64"));
    QFile settings(folder + QStringLiteral("/config/3DTrelkQorX64/Settings.ini"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nsettingsVersion=1\nfirstlaunch=1\n\n[Privacy]\nsendreport=false\n\n[Logging]\nlogFile=" +
                       viewerLogPath(folder).toUtf8() + '\n');
    environment.remove(QStringLiteral("TEMP"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), driverCache);
    return environment;
}

// "Time to <stage> <n>" records of the viewer's log, in milliseconds.
std::map<std::string, double> loggedStages(const QByteArray& output)
{
    std::map<std::string, double> stages;
    static const QRegularExpression record(QStringLiteral("Time to ([A-Za-z ]+?) ([0-9.]+)"));
    for (const QByteArray& line : output.split('\n')) {
        const QRegularExpressionMatch match = record.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            QString name = match.captured(1).trimmed().toLower();
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            stages["log_" + name.toStdString() + "_ms"] += match.captured(2).toDouble();
        }
    }
    return stages;
}

// The start's stages between the records the viewer writes as it passes
// them, the last one ending at the first frame; none when a record is
// missing.
std::map<std::string, double> startStages(const ViewerProcess& viewer, double firstFrameMs)
{
    static const std::pair<const char*, const char*> kStages[] = {
        {"start_libraries_ms", "Initialization of 3D Trelk Qor application"},
        {"start_kernel_objects_ms", "Initialization of 3D engine renderer"},
        {"start_engine_ms", "HwInformations"},
        {"start_gui_ms", "Start the application"},
    };
    std::map<std::string, double> stages;
    double from = 0.0;
    for (const auto& [name, record] : kStages) {
        const double at = viewer.seen(record);
        if (at < 0)
            return {};
        stages[name] = at - from;
        from = at;
    }
    stages["start_first_frame_ms"] = firstFrameMs - from;
    return stages;
}

// Wall milliseconds of F3D writing the file's image offscreen at 1280 x 720.
double timeF3D(const QString& file, const QString& folder, const QString& driverCache)
{
    QProcess f3d;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), driverCache);
    f3d.setProcessEnvironment(environment);
    f3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    f3d.start(QStringLiteral("f3d"), {QStringLiteral("--dry-run"), QStringLiteral("--resolution"),
                                      QStringLiteral("1280,720"), QStringLiteral("--output"),
                                      folder + QStringLiteral("/f3d.png"), file});
    if (!f3d.waitForFinished(kTimeoutMs) || f3d.exitCode() != 0)
        return -1.0;
    return double(timer.nsecsElapsed()) / 1e6;
}

// The driver's shader cache is the user's, kept from one start to the next
// for every program: the viewer and F3D share one, warmed by an untimed run
// of each, so that both are timed as on a machine where they ran before.
struct Fixture {
    QTemporaryDir folder;
    QString driverCache;
    QString smallModel;
    QString largeModel;
    bool ok = false;

    Fixture()
    {
        ok = folder.isValid() && writeGridObj(folder.path(), kGridSide) &&
             writeOneTriangleObj(folder.filePath(QStringLiteral("triangle.obj")));
        if (!ok)
            return;
        driverCache = folder.filePath(QStringLiteral("driver-cache"));
        QDir().mkpath(driverCache);
        smallModel = folder.filePath(QStringLiteral("triangle.obj"));
        largeModel = folder.filePath(QStringLiteral("grid.obj"));
        (void)timeF3D(smallModel, folder.path(), driverCache);
        (void)timeF3D(largeModel, folder.path(), driverCache);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void endViewer(QProcess& viewer)
{
    viewer.terminate();
    if (!viewer.waitForFinished(10000)) {
        viewer.kill();
        viewer.waitForFinished(5000);
    }
}

// One start and one open of the viewer, each timed to its frame.
struct ViewerRun {
    double startMs = -1.0; // -1: no first frame
    double openMs = -1.0;  // -1: the model was never drawn
    double loadMs = -1.0;  // -1: the load never ended
    std::map<std::string, double> stages;
};

ViewerRun runViewer(const Fixture& shared)
{
    ViewerRun figures;
    QTemporaryDir run;
    const QProcessEnvironment environment = viewerEnvironment(run.path(), shared.driverCache);
    ViewerProcess viewer;
    viewer.logPath = viewerLogPath(run.path());
    viewer.process.setProcessEnvironment(environment);
    viewer.process.setProcessChannelMode(QProcess::MergedChannels);
    viewer.clock.start();
    viewer.process.start(programPath(), QStringList{});
    // The empty view fills most of the screen with its grey.
    figures.startMs = waitUntil(
        viewer.clock, viewer, [](const ScreenShares& s) { return s.background > 0.4; }, [] { return false; });
    if (figures.startMs < 0) {
        endViewer(viewer.process);
        return figures;
    }
    QProcess second;
    second.setProcessEnvironment(environment);
    QElapsedTimer since;
    since.start();
    const double openFrom = double(viewer.clock.nsecsElapsed()) / 1e6;
    second.start(programPath(), {shared.folder.filePath(QStringLiteral("grid.obj"))});
    // The load's end is in the log; the frame after it has both paints.
    // A view that never shows them is given 15 s after the load's end.
    double& loadMs = figures.loadMs;
    figures.openMs = waitUntil(
        since, viewer, [](const ScreenShares& s) { return s.blue > 0.05 && s.orange > 0.05; },
        [&] {
            if (loadMs < 0 && viewer.wrote("End loading files"))
                loadMs = double(since.nsecsElapsed()) / 1e6;
            return loadMs >= 0 && double(since.nsecsElapsed()) / 1e6 > loadMs + 15000.0;
        });
    if (loadMs < 0 && viewer.wrote("End loading files"))
        loadMs = double(since.nsecsElapsed()) / 1e6;
    second.waitForFinished(10000);
    endViewer(viewer.process);
    viewer.pump();
    figures.stages = loggedStages(viewer.output);
    for (const auto& [name, ms] : startStages(viewer, figures.startMs))
        figures.stages[name] = ms;
    if (figures.openMs >= 0 && loadMs >= 0)
        figures.stages["open_frame_after_load_ms"] = figures.openMs - loadMs;
    if (const double received = viewer.seen("Loading ", openFrom); received >= 0)
        figures.stages["open_handed_over_ms"] = received - openFrom;
    return figures;
}

void BM_ViewerStartUpAndOpen(benchmark::State& state)
{
    (void)guiApplication();
    Fixture& shared = fixture();
    if (!shared.ok) {
        state.SkipWithError("cannot write the models");
        return;
    }
    static const bool warmed = runViewer(shared).startMs >= 0;
    if (!warmed) {
        state.SkipWithError("the viewer showed no first frame");
        return;
    }
    std::map<std::string, double> stageSums;
    double startSum = 0.0, openSum = 0.0, loadSum = 0.0, f3dSmallSum = 0.0, f3dLargeSum = 0.0;
    int runs = 0, drawn = 0, loaded = 0, anchored = 0;
    for (auto _ : state) {
        const ViewerRun figures = runViewer(shared);
        if (figures.startMs < 0) {
            state.SkipWithError("the viewer showed no first frame");
            return;
        }
        // The anchor right after the run, under the same load of a shared
        // machine as the run it is compared with.
        const double f3dSmall = timeF3D(shared.smallModel, shared.folder.path(), shared.driverCache);
        const double f3dLarge = timeF3D(shared.largeModel, shared.folder.path(), shared.driverCache);
        if (f3dSmall > 0 && f3dLarge > 0) {
            f3dSmallSum += f3dSmall;
            f3dLargeSum += f3dLarge;
            ++anchored;
        }
        state.SetIterationTime(figures.startMs / 1000.0);
        ++runs;
        startSum += figures.startMs;
        if (figures.openMs >= 0) {
            openSum += figures.openMs;
            ++drawn;
        }
        if (figures.loadMs >= 0) {
            loadSum += figures.loadMs;
            ++loaded;
        }
        for (const auto& [name, ms] : figures.stages)
            stageSums[name] += ms;
    }
    // With one iteration per repetition these are that run's figures; the
    // repetitions' median is reported. -1: the model was never drawn (open)
    // or the load never ended (load).
    state.counters["open_ms"] = drawn ? openSum / drawn : -1.0;
    state.counters["load_end_ms"] = loaded ? loadSum / loaded : -1.0;
    for (const auto& [name, ms] : stageSums)
        state.counters[name] = ms / std::max(runs, 1);
    if (anchored > 0 && runs > 0) {
        const double f3dStartMs = f3dSmallSum / anchored;
        const double f3dOpenMs = f3dLargeSum / anchored - f3dStartMs;
        state.counters["f3d_start_ms"] = f3dStartMs;
        state.counters["f3d_open_ms"] = f3dOpenMs;
        state.counters["startup_vs_f3d"] = startSum / runs / f3dStartMs;
        if (drawn)
            state.counters["open_vs_f3d"] = openSum / drawn / std::max(f3dOpenMs, 1.0);
    }
}
BENCHMARK(BM_ViewerStartUpAndOpen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
