// The viewer's peak resident memory over a start with a model, as a user
// starts it (the launcher with the model on its command line, the window
// filling the screen), against F3D's over the same model in a window of the
// screen's size: two models, the generated sample the viewer ships and an
// OBJ of 500,000 triangles (the start-up benchmark's grid). The peak is the
// kernel's high-water mark (VmHWM of /proc/<pid>/status), read once it has
// not moved for three seconds, then the program is ended. Runs alternate
// the viewer and F3D; medians of 5. Both share one graphics driver shader
// cache, warmed by a first run of each, as a user's cache is between starts.
// Counters: "sample_peak_mb", "obj_peak_mb", their F3D anchors
// "f3d_*_peak_mb" and the ratios "*_peak_vs_f3d" (ours / F3D's, goal <= 1).
//
// Run under xvfb-run -a -s "-screen 0 1280x720x24". The environment's
// KYD_VIEWER_PROGRAM measures another build's launcher instead.
#include "kydBenchGridObj.h"
#include "kydBenchGuiApplication.h"
#include "kydBenchViewerEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGridSide = 500;
constexpr int kRuns = 5;
constexpr int kStillMs = 3000;
constexpr int kLimitMs = 120000;

QGuiApplication& guiApplication()
{
    return kyd::bench::guiApplication("bench_viewer_peak");
}

QString viewerProgram()
{
    const QString other = qEnvironmentVariable("KYD_VIEWER_PROGRAM");
    return other.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/3DTrelkQor") : other;
}

double highWaterMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1.0;
}

// The process's peak once it has stayed put for kStillMs; -1 when the
// program did not start or ended on its own.
double peakOf(QProcess& process)
{
    if (!process.waitForStarted(30000))
        return -1.0;
    const qint64 pid = process.processId();
    QElapsedTimer since;
    since.start();
    double peak = -1.0;
    qint64 movedAt = 0;
    while (since.elapsed() < kLimitMs && process.state() == QProcess::Running) {
        const double now = highWaterMb(pid);
        if (now != peak)
            peak = now, movedAt = since.elapsed();
        else if (since.elapsed() - movedAt >= kStillMs)
            break;
        QThread::msleep(100);
    }
    const bool running = process.state() == QProcess::Running;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return running ? peak : -1.0;
}

// A viewer that has run before, as `make run` gives it (a first start's
// welcome would stay on the screen), with the shared shader cache.
QProcessEnvironment viewerEnvironment(const QString& folder, const QString& driverCache)
{
    return kyd::bench::viewerEnvironment(folder, driverCache);
}

double viewerPeak(const QString& model, const QString& driverCache)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return -1.0;
    QProcess viewer;
    viewer.setProcessEnvironment(viewerEnvironment(folder.path(), driverCache));
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.setStandardOutputFile(QProcess::nullDevice());
    viewer.start(viewerProgram(), {model, QStringLiteral("--start")});
    return peakOf(viewer);
}

double f3dPeak(const QString& model, const QString& driverCache)
{
    const QSize screen = guiApplication().primaryScreen()->size();
    QProcess f3d;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), driverCache);
    f3d.setProcessEnvironment(environment);
    f3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    f3d.setStandardOutputFile(QProcess::nullDevice());
    f3d.start(QStringLiteral("f3d"),
              {QStringLiteral("--resolution"), QStringLiteral("%1,%2").arg(screen.width()).arg(screen.height()), model});
    return peakOf(f3d);
}

double median(std::vector<double> values)
{
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty())
        return -1.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void BM_ViewerPeakAgainstF3D(benchmark::State& state)
{
    (void)guiApplication();
    QTemporaryDir folder;
    const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/samples/sample.obj");
    if (!folder.isValid() || !QFile::exists(sample) || !QFile::exists(viewerProgram()) ||
        !kyd::bench::writeGridObj(folder.path(), QStringLiteral("grid"), kGridSide)) {
        state.SkipWithError("no viewer, no sample or no room for the grid");
        return;
    }
    const QString grid = folder.filePath(QStringLiteral("grid.obj"));
    const QString driverCache = folder.filePath(QStringLiteral("driver-cache"));
    QDir().mkpath(driverCache);
    struct Model {
        const char* name;
        QString path;
        std::vector<double> ours, f3d;
    };
    Model models[] = {{"sample", sample, {}, {}}, {"obj", grid, {}, {}}};
    for (Model& model : models)
        (void)viewerPeak(model.path, driverCache), (void)f3dPeak(model.path, driverCache);
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run)
            for (Model& model : models) {
                model.ours.push_back(viewerPeak(model.path, driverCache));
                model.f3d.push_back(f3dPeak(model.path, driverCache));
                std::printf("%s run %d: ours %.0f MB, F3D %.0f MB\n", model.name, run + 1, model.ours.back(),
                            model.f3d.back());
                std::fflush(stdout);
            }
    }
    for (const Model& model : models) {
        const std::string name = model.name;
        const double ours = median(model.ours), f3d = median(model.f3d);
        state.counters[name + "_peak_mb"] = ours;
        state.counters["f3d_" + name + "_peak_mb"] = f3d;
        state.counters[name + "_peak_vs_f3d"] = ours > 0 && f3d > 0 ? ours / f3d : -1.0;
        std::printf("%s: median peak ours %.0f MB, F3D %.0f MB, ratio %.3f (goal <= 1)\n", model.name, ours, f3d,
                    ours > 0 && f3d > 0 ? ours / f3d : -1.0);
    }
}

BENCHMARK(BM_ViewerPeakAgainstF3D)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
