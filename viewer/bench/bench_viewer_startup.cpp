// The real program, started as a user starts it, timed from outside on the
// display the benchmark runs on:
//  - "start-up": from the process start to the first frame of the empty view
//    (the main window shown and its 3D view drawn);
//  - "open": from a second start that hands the running viewer a model to
//    the first frame after the complete load with the model on the screen,
//    for three models, each in a viewer of its own: a 1 KB OBJ ("small"), a
//    generated OBJ of 500,000 triangles ("open_ms", the large one) and a
//    STEP assembly of about 5 MB written with OpenCASCADE ("step": many
//    distinct filleted and holed plates); each model is in two colours, blue
//    and orange, and the frame that shows both ends the open (each a percent
//    of the screen more than the empty view has: the window's own title bar
//    is blue, and the STEP plates leave most of the view grey). That frame
//    usually ends the camera's move to frame the model; the first frame that
//    shows any of the model (a tenth of a percent of each colour) is timed
//    too ("seen_*_ms"), and the first frame whose model colours together
//    cover a percent of the screen more than the empty view's ("model_*_ms":
//    the model on the screen, whether or not the camera's move has brought
//    both halves into the view yet); all end when the screen grab that
//    showed the frame returned, not after its analysis;
//  - resident memory: the viewer's after start-up (a second after its first
//    frame) and its peak over the STEP open (-1 when the assembly never
//    showed), against F3D's peak over its one-triangle run and over the
//    STEP file, all read from /proc.
// Each repetition is a fresh process with fresh private settings (seeded as
// after an earlier run, so no welcome waits for a click, and naming the
// run's own log file), caches and temporary folders; only the graphics
// driver's shader cache is kept, as it is between a user's starts, and
// shared with F3D. Medians of 5. F3D writes each model's image offscreen
// right after each of the viewer's runs, under the same load of the
// machine; its open times are its time for the model less its
// one-triangle run ("f3d_start_ms"). Counters: "open_small_ms",
// "open_ms", "open_step_ms" (-1 when the model never shows), their F3D
// anchors "f3d_open_*_ms" and the ratios "*_vs_f3d" (ours / F3D's, goal
// <= 1), "idle_rss_mb" and "step_peak_rss_mb" with F3D's and their ratios;
// "load_end_ms" (to the log's "End loading files" of the large open), the
// stages the viewer's log times ("log_*_ms"), and the start's stages
// between the log records that close them ("start_*_ms": libraries,
// kernel objects, engine and GUI, first frame; seen by polling, so to a few
// tens of milliseconds), the hand-over of the large file to the running
// viewer and the frame after its load ("open_*_ms").
//
// Two many-part models are timed by a benchmark of their own each, run only
// when the environment's KYD_BENCH_BIG_MODELS names them ("spheres", "parts",
// comma-separated, or "all"), as each takes minutes: an OBJ of 10,000 groups
// of 240 triangles (a UV sphere per group on a 25 x 20 x 20 grid, about
// 90 MB) and a STEP assembly of 1,000 distinct plain boxes written as the
// STEP case's (about 18 MB; why boxes: see kManyStepParts). Each is opened
// as the large model is, in a fresh viewer, medians of 3: "open_ms" to the
// frame with both colours, "settled_ms" from that frame until the viewer
// rests (the uploads that follow the first frames have ended; -1 when it did
// not within 3 minutes), "peak_rss_mb" (the high-water mark then) and
// "rest_rss_mb" (resident then), against F3D's open time and peak over the
// same file ("f3d_*") and their ratios ("*_vs_f3d", goal <= 1).
//
// Run under xvfb-run -a -s "-screen 0 1280x720x24": the viewer's window fills
// the screen, and F3D draws at 1280 x 720.
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <benchmark/benchmark.h>

#include "kydBenchGridObj.h"
#include "kydBenchGuiApplication.h"
#include "kydBenchViewerEnvironment.h"

#if KYD_BENCH_STEP
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <unistd.h>
#include <vector>

namespace {

constexpr int kGridSide = 500; // 500 x 500 cells, two triangles each
constexpr int kSmallGridSide = 4; // about 1 KB of OBJ text
constexpr int kStepParts = 64;    // about 5 MB of STEP text
// The many-part STEP assembly: a thousand distinct products, each a plain
// box of its own size placed once. F3D's open grows with the square of the
// number of distinct products (on this machine under load: 300 boxes 28 s,
// 1,000 boxes 381 s, the same box placed 300 times 10 s; a second assembly
// level or one top-level product per part is slower still), and with each
// part's own cost on top: 1,000 holed plates did not open in 7.5 minutes.
// A box is the cheapest distinct part; the same thousand boxes in one
// product's compound open in 22 s, but that is one part of a thousand
// bodies, not an assembly of parts.
constexpr int kManyStepParts = 1000;
// The sphere grid: 25 x 20 x 20 spheres of 12 slices and 11 stacks, 240
// triangles each.
constexpr int kSphereGrid[3] = {25, 20, 20};
constexpr int kSphereSlices = 12;
constexpr int kSphereStacks = 11;
// Time-outs only: the many-part models take minutes to open in F3D, the
// STEP assembly more than five.
constexpr int kTimeoutMs = 300000;
constexpr int kBigModelTimeoutMs = 900000;
// Of each colour, beyond what the empty view shows of it: the STEP plates
// cover a fifth of the view, their orange half about 6 % of the screen.
constexpr double kModelShare = 0.01;
// The first frame that shows the model at all: the camera's move to frame it
// comes after that frame, and the framed share after the move.
constexpr double kModelSeenShare = 0.001;

QGuiApplication& guiApplication()
{
    return kyd::bench::guiApplication("bench_viewer_startup");
}

// The environment's KYD_VIEWER_PROGRAM times another build's program against
// the same anchor, run after run.
QString programPath()
{
    const QString other = qEnvironmentVariable("KYD_VIEWER_PROGRAM");
    return other.isEmpty() ? QStringLiteral(KYD_VIEWER_PROGRAM) : other;
}

using kyd::bench::writeGridObj;

bool writeOneTriangleObj(const QString& path)
{
    QFile obj(path);
    return obj.open(QIODevice::WriteOnly) && obj.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n") > 0;
}

// One group and one UV sphere per grid cell, the cells of the lower half of x
// blue and the others orange; positions only, as many exported models are.
bool writeSphereGridObj(const QString& folder, const QString& name)
{
    QFile mtl(folder + QLatin1Char('/') + name + QStringLiteral(".mtl"));
    QFile obj(folder + QLatin1Char('/') + name + QStringLiteral(".obj"));
    if (!mtl.open(QIODevice::WriteOnly) || !obj.open(QIODevice::WriteOnly))
        return false;
    mtl.write("newmtl blue\nKd 0.15 0.35 0.85\nnewmtl orange\nKd 0.9 0.45 0.1\n");
    // The unit sphere: a pole, the rings between, the other pole.
    std::vector<std::array<double, 3>> unit{{0.0, 0.0, 1.0}};
    for (int stack = 1; stack < kSphereStacks; ++stack) {
        const double theta = M_PI * stack / kSphereStacks;
        for (int slice = 0; slice < kSphereSlices; ++slice) {
            const double phi = 2.0 * M_PI * slice / kSphereSlices;
            unit.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    unit.push_back({0.0, 0.0, -1.0});
    const int ringCount = kSphereStacks - 1;
    const int last = int(unit.size()) - 1;
    QByteArray text = "mtllib " + name.toUtf8() + ".mtl\n";
    char line[96];
    int64_t base = 1;
    const auto face = [&](int a, int b, int c) {
        const int n = std::snprintf(line, sizeof(line), "f %lld %lld %lld\n", qlonglong(base + a),
                                    qlonglong(base + b), qlonglong(base + c));
        text.append(line, n);
    };
    for (int x = 0; x < kSphereGrid[0]; ++x)
        for (int y = 0; y < kSphereGrid[1]; ++y)
            for (int z = 0; z < kSphereGrid[2]; ++z) {
                text += "g part_" + QByteArray::number(x) + '_' + QByteArray::number(y) + '_' +
                        QByteArray::number(z) + (x < (kSphereGrid[0] + 1) / 2 ? "\nusemtl blue\n" : "\nusemtl orange\n");
                for (const auto& [ux, uy, uz] : unit)
                    text.append(line, std::snprintf(line, sizeof(line), "v %.4f %.4f %.4f\n", 3.0 * x + ux,
                                                    3.0 * y + uy, 3.0 * z + uz));
                for (int slice = 0; slice < kSphereSlices; ++slice)
                    face(0, 1 + slice, 1 + (slice + 1) % kSphereSlices);
                for (int ring = 0; ring + 1 < ringCount; ++ring)
                    for (int slice = 0; slice < kSphereSlices; ++slice) {
                        const int next = (slice + 1) % kSphereSlices;
                        const int upper = 1 + ring * kSphereSlices, lower = upper + kSphereSlices;
                        face(upper + slice, lower + slice, lower + next);
                        face(upper + slice, lower + next, upper + next);
                    }
                const int lowest = 1 + (ringCount - 1) * kSphereSlices;
                for (int slice = 0; slice < kSphereSlices; ++slice)
                    face(lowest + slice, last, lowest + (slice + 1) % kSphereSlices);
                base += int64_t(unit.size());
            }
    return obj.write(text) == text.size();
}

#if KYD_BENCH_STEP
// How part i of an assembly is made: the small assembly's plates are
// filleted and holed; the many-part assembly's are plain boxes (see
// kManyStepParts).
enum class StepPartForm { FilletedAndHoled, Plain };

// Part i of count: a plate of its own size, with a hole of its own radius and
// its edges filleted unless plain (the radii spread over the same ranges
// whatever the count). A plain plate's width grows a little with i, so that
// no two of a thousand share a shape.
TopoDS_Shape makeStepPart(int i, int count, StepPartForm form)
{
    const double spread = double(kStepParts) / count;
    const double w = 10.0 + (i % 7), d = 8.0 + (i % 5), h = 3.0 + (i % 3);
    if (form == StepPartForm::Plain)
        return BRepPrimAPI_MakeBox(w + 0.004 * i * spread, d, h).Shape();
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(w, d, h).Shape();
    BRepFilletAPI_MakeFillet fillet(plate);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(plate, TopAbs_EDGE, edges);
    for (int e = 1; e <= edges.Extent(); ++e)
        fillet.Add(0.4 + 0.002 * i * spread, TopoDS::Edge(edges(e)));
    plate = fillet.Shape();
    const double radius = 1.0 + 0.004 * i * spread;
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(w / 2, d / 2, -1), gp::DZ()), radius, h + 2).Shape();
    return BRepAlgoAPI_Cut(plate, hole).Shape();
}

// The plates side by side on a plane tilted as the OBJ grid's, the left
// half blue and the right half orange, for the same screen test.
bool writeStepAssembly(const QString& path, int count, int columns, StepPartForm form)
{
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());
    const Quantity_Color blue(0.15, 0.35, 0.85, Quantity_TOC_RGB);
    const Quantity_Color orange(0.9, 0.45, 0.1, Quantity_TOC_RGB);
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Bench");
    gp_Trsf tilt;
    tilt.SetRotation(gp::OX(), M_PI / 4);
    for (int i = 0; i < count; ++i) {
        const TDF_Label part = shapes->AddShape(makeStepPart(i, count, form), false);
        TDataStd_Name::Set(part, ("Part" + std::to_string(i)).c_str());
        const int column = i % columns;
        colours->SetColor(part, column < columns / 2 ? blue : orange, XCAFDoc_ColorSurf);
        gp_Trsf place;
        place.SetTranslation(gp_Vec(20.0 * column, 20.0 * (i / columns), 0));
        shapes->AddComponent(assembly, part, TopLoc_Location(tilt * place));
    }
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    const bool written = writer.Perform(document, path.toUtf8().constData());
    application->Close(document);
    return written;
}
#endif

struct ScreenShares {
    double background = 0.0; // the view's default grey
    double blue = 0.0;
    double orange = 0.0;
    double grabbedMs = -1.0; // when the grab returned, on the caller's clock
};

// QColor's hue (degrees, -1 when grey), saturation and value (0-255) of a
// pixel, in one conversion of the same arithmetic: QColor converts once for
// each of the three, and a grab analysed that way took tens of milliseconds,
// all of them between a frame's arrival and the next grab. Of the 16.7
// million colours, 78 near a threshold fall on its other side.
struct Hsv {
    int hue = -1;
    int saturation = 0;
    int value = 0;
};

int div257(int x)
{
    return (x - (x >> 8) + 0x80) >> 8;
}

Hsv toHsv(QRgb pixel)
{
    const float r = qRed(pixel) * 257 / 65535.0f, g = qGreen(pixel) * 257 / 65535.0f,
                b = qBlue(pixel) * 257 / 65535.0f;
    const float max = std::max({r, g, b});
    const float delta = max - std::min({r, g, b});
    Hsv hsv;
    hsv.value = div257(int(max * 65535.0f + 0.5f));
    if (delta <= 0.00001f)
        return hsv;
    hsv.saturation = div257(int(delta / max * 65535.0f + 0.5f));
    float hue = max == r ? (g - b) / delta : max == g ? 2.0f + (b - r) / delta : 4.0f + (r - g) / delta;
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    hsv.hue = int(hue * 100.0f + 0.5f) / 100;
    return hsv;
}

ScreenShares screenShares(const QElapsedTimer& since)
{
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    ScreenShares shares;
    shares.grabbedMs = double(since.nsecsElapsed()) / 1e6;
    int background = 0, blue = 0, orange = 0;
    // Every second pixel of every second row: enough for shares of a percent.
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const Hsv colour = toHsv(line[x]);
            if (colour.saturation < 20 && colour.value > 150 && colour.value < 230) {
                ++background;
                continue;
            }
            if (colour.saturation < 90 || colour.value < 40)
                continue;
            const int hue = colour.hue;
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
// time-out, on stop and when the process ends first. The time is the end of
// the analysis, or with atGrab the return of the grab that showed it: the
// analysis of a grab takes tens of milliseconds on a loaded machine.
template <class Done, class Stop>
double waitUntil(const QElapsedTimer& since, ViewerProcess& viewer, Done done, Stop stop, bool atGrab = false)
{
    while (since.elapsed() < kTimeoutMs) {
        viewer.pump();
        if (viewer.process.state() == QProcess::NotRunning)
            return -1.0;
        const ScreenShares shares = screenShares(since);
        if (done(shares))
            return atGrab ? shares.grabbedMs : double(since.nsecsElapsed()) / 1e6;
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

// Fresh private XDG folders, as scripts/run-viewer.sh gives `make run`, and
// the run's own log.
QProcessEnvironment viewerEnvironment(const QString& folder, const QString& driverCache)
{
    return kyd::bench::viewerEnvironment(folder, driverCache,
                                         "\n[Logging]\nlogFile=" + viewerLogPath(folder).toUtf8() + '\n');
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
        // The hardware report's record, which once parted the engine from
        // the GUI, follows the first frame now: no record in between.
        {"start_engine_gui_ms", "Start the application"},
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

// A field of /proc/<pid>/status in megabytes ("VmRSS", "VmHWM"); -1 once the
// process is gone.
double statusMegabytes(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1.0;
}

struct F3DRun {
    double ms = -1.0;     // -1: it failed
    double peakMb = -1.0; // its high-water mark, last read before it ended
};

// F3D writing the file's image offscreen at 1280 x 720, timed and its
// resident peak polled from /proc.
F3DRun runF3D(const QString& file, const QString& folder, const QString& driverCache, int limitMs = kTimeoutMs)
{
    QProcess f3d;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), driverCache);
    f3d.setProcessEnvironment(environment);
    f3d.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    F3DRun run;
    QElapsedTimer timer;
    timer.start();
    f3d.start(QStringLiteral("f3d"), {QStringLiteral("--dry-run"), QStringLiteral("--resolution"),
                                      QStringLiteral("1280,720"), QStringLiteral("--output"),
                                      folder + QStringLiteral("/f3d.png"), file});
    if (!f3d.waitForStarted(kTimeoutMs))
        return run;
    const qint64 pid = f3d.processId();
    while (!f3d.waitForFinished(5)) {
        run.peakMb = std::max(run.peakMb, statusMegabytes(pid, "VmHWM"));
        if (timer.elapsed() > limitMs) {
            f3d.kill();
            f3d.waitForFinished(5000);
            return F3DRun{};
        }
    }
    if (f3d.exitStatus() != QProcess::NormalExit || f3d.exitCode() != 0)
        return F3DRun{};
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    return run;
}

// The models, written once; the driver's shader cache is the user's, kept
// from one start to the next for every program: the viewer and F3D share
// one, warmed by an untimed run of each, so that both are timed as on a
// machine where they ran before.
struct Fixture {
    QTemporaryDir folder;
    QString driverCache;
    QString triangle;
    QString smallModel;
    QString largeModel;
    QString stepModel; // empty where OpenCASCADE was not there to write it
    bool ok = false;

    Fixture()
    {
        ok = folder.isValid() && writeGridObj(folder.path(), QStringLiteral("grid"), kGridSide) &&
             writeGridObj(folder.path(), QStringLiteral("small"), kSmallGridSide) &&
             writeOneTriangleObj(folder.filePath(QStringLiteral("triangle.obj")));
        if (!ok)
            return;
        driverCache = folder.filePath(QStringLiteral("driver-cache"));
        QDir().mkpath(driverCache);
        triangle = folder.filePath(QStringLiteral("triangle.obj"));
        smallModel = folder.filePath(QStringLiteral("small.obj"));
        largeModel = folder.filePath(QStringLiteral("grid.obj"));
#if KYD_BENCH_STEP
        if (writeStepAssembly(folder.filePath(QStringLiteral("assembly.stp")), kStepParts, 8,
                              StepPartForm::FilletedAndHoled))
            stepModel = folder.filePath(QStringLiteral("assembly.stp"));
        std::printf("models: small OBJ %lld bytes, STEP %lld bytes\n",
                    qlonglong(QFileInfo(smallModel).size()), qlonglong(QFileInfo(stepModel).size()));
#endif
        for (const QString& model : {triangle, smallModel, largeModel, stepModel})
            if (!model.isEmpty())
                (void)runF3D(model, folder.path(), driverCache);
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

// One start of the viewer and one open of a model, each timed to its frame.
struct ViewerRun {
    double startMs = -1.0;  // -1: no first frame
    double openMs = -1.0;   // -1: the model was never drawn
    double seenMs = -1.0;   // the first frame with any of the model; -1: none
    double modelMs = -1.0;  // the first frame with a percent of the model's colours; -1: none
    double loadMs = -1.0;   // -1: the load never ended
    double idleMb = -1.0;   // resident a second after the first frame, when asked for
    double peakMb = -1.0;   // high-water mark after the open
    double restMb = -1.0;   // resident when the peak was read
    double settledMs = -1.0; // from the open's frame to the viewer's rest; -1: it never rested
    std::map<std::string, double> stages;
};

// The processor time the process has used, in clock ticks; -1 once it is gone.
double processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: utime and stime are
    // the 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toDouble() + fields[12].toDouble() : -1.0;
}

// Waits until the viewer rests (under a fifth of a processor in each of three
// seconds in a row: the uploads and frames a load leaves behind its first
// frame have ended; a single quiet second comes in the middle of them on a
// loaded machine), at most limitMs; how long it waited, -1 when it never
// rested.
double waitForIdle(ViewerProcess& viewer, int limitMs)
{
    const qint64 pid = viewer.process.processId();
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    QElapsedTimer since;
    since.start();
    double before = processorTicks(pid);
    int quiet = 0;
    while (since.elapsed() < limitMs) {
        QElapsedTimer second;
        second.start();
        while (second.elapsed() < 1000) {
            viewer.pump();
            QThread::msleep(10);
        }
        const double now = processorTicks(pid);
        if (now < 0 || before < 0)
            return -1.0;
        quiet = (now - before) / ticksPerSecond < 0.2 ? quiet + 1 : 0;
        if (quiet == 3)
            return double(since.elapsed());
        before = now;
    }
    return -1.0;
}

// settleMs: at most how long after the frame that showed the model the
// viewer may take to come to rest before its memory is read, so that the
// uploads and frames a load leaves behind that frame count.
ViewerRun runViewer(const Fixture& shared, const QString& model, bool idleMemory, int settleMs = 0)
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
    ScreenShares empty;
    figures.startMs = waitUntil(
        viewer.clock, viewer,
        [&empty](const ScreenShares& s) {
            empty = s;
            return s.background > 0.4;
        },
        [] { return false; });
    if (figures.startMs < 0) {
        endViewer(viewer.process);
        return figures;
    }
    if (idleMemory) {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) {
            viewer.pump();
            QThread::msleep(10);
        }
        figures.idleMb = statusMegabytes(viewer.process.processId(), "VmRSS");
    }
    QProcess second;
    second.setProcessEnvironment(environment);
    QElapsedTimer since;
    since.start();
    const double openFrom = double(viewer.clock.nsecsElapsed()) / 1e6;
    const qsizetype endsBefore = viewer.output.count("End loading files");
    second.start(programPath(), {model});
    // The load's end is in the log; the frame after it has both paints.
    // A view that never shows them is given 15 s after the load's end.
    double& loadMs = figures.loadMs;
    const auto loadEnded = [&] { return viewer.output.count("End loading files") > endsBefore; };
    double& seenMs = figures.seenMs;
    double& modelMs = figures.modelMs;
    // Both open times at the return of the grab that first showed the
    // model: the small file's open is short enough for the analysis to weigh.
    figures.openMs = waitUntil(
        since, viewer,
        [&empty, &seenMs, &modelMs](const ScreenShares& s) {
            if (modelMs < 0 && (s.blue - empty.blue) + (s.orange - empty.orange) > kModelShare)
                modelMs = s.grabbedMs;
            if (seenMs < 0 && s.blue > empty.blue + kModelSeenShare && s.orange > empty.orange + kModelSeenShare)
                seenMs = s.grabbedMs;
            return s.blue > empty.blue + kModelShare && s.orange > empty.orange + kModelShare;
        },
        [&] {
            if (loadMs < 0 && loadEnded())
                loadMs = double(since.nsecsElapsed()) / 1e6;
            return loadMs >= 0 && double(since.nsecsElapsed()) / 1e6 > loadMs + 15000.0;
        },
        true);
    if (loadMs < 0 && loadEnded())
        loadMs = double(since.nsecsElapsed()) / 1e6;
    // A model that never showed was most likely never read (an error box
    // waits over an empty view): its peak is the empty viewer's, not the
    // load's, and is not reported as one.
    if (figures.openMs >= 0) {
        if (settleMs > 0)
            figures.settledMs = waitForIdle(viewer, settleMs);
        figures.peakMb = statusMegabytes(viewer.process.processId(), "VmHWM");
        figures.restMb = statusMegabytes(viewer.process.processId(), "VmRSS");
    } else
        std::printf("the viewer never showed %s (load %s)\n", qPrintable(QFileInfo(model).fileName()),
                    loadMs >= 0 ? "ended" : "never ended");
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

// Sums of the figures that were measured, and how many were.
struct Mean {
    double sum = 0.0;
    int count = 0;
    void add(double value)
    {
        if (value >= 0) {
            sum += value;
            ++count;
        }
    }
    double value() const { return count ? sum / count : -1.0; }
};

void BM_ViewerStartUpAndOpen(benchmark::State& state)
{
    (void)guiApplication();
    Fixture& shared = fixture();
    if (!shared.ok) {
        state.SkipWithError("cannot write the models");
        return;
    }
    static const bool warmed = runViewer(shared, shared.smallModel, false).startMs >= 0;
    if (!warmed) {
        state.SkipWithError("the viewer showed no first frame");
        return;
    }
    std::map<std::string, double> stageSums;
    Mean start, openSmall, openLarge, openStep, load, idle, stepPeak;
    Mean seenSmall, seenLarge, seenStep;
    Mean modelSmall, modelLarge, modelStep;
    Mean f3dStart, f3dSmall, f3dLarge, f3dStep, f3dIdle, f3dStepPeak;
    int runs = 0;
    for (auto _ : state) {
        // Each model in a viewer of its own: a model already on the screen
        // would show the colours the next open waits for.
        const ViewerRun small = runViewer(shared, shared.smallModel, true);
        const ViewerRun large = runViewer(shared, shared.largeModel, false);
        const ViewerRun step = shared.stepModel.isEmpty() ? ViewerRun{} : runViewer(shared, shared.stepModel, false);
        if (small.startMs < 0 || large.startMs < 0) {
            state.SkipWithError("the viewer showed no first frame");
            return;
        }
        // The anchor right after the runs, under the same load of a shared
        // machine as the runs it is compared with.
        const F3DRun triangle = runF3D(shared.triangle, shared.folder.path(), shared.driverCache);
        const F3DRun f3dSmallRun = runF3D(shared.smallModel, shared.folder.path(), shared.driverCache);
        const F3DRun f3dLargeRun = runF3D(shared.largeModel, shared.folder.path(), shared.driverCache);
        const F3DRun f3dStepRun = shared.stepModel.isEmpty()
                                      ? F3DRun{}
                                      : runF3D(shared.stepModel, shared.folder.path(), shared.driverCache);
        if (triangle.ms > 0) {
            f3dStart.add(triangle.ms);
            f3dIdle.add(triangle.peakMb);
            if (f3dSmallRun.ms > 0)
                f3dSmall.add(std::max(f3dSmallRun.ms - triangle.ms, 1.0));
            if (f3dLargeRun.ms > 0)
                f3dLarge.add(std::max(f3dLargeRun.ms - triangle.ms, 1.0));
            if (f3dStepRun.ms > 0) {
                f3dStep.add(std::max(f3dStepRun.ms - triangle.ms, 1.0));
                f3dStepPeak.add(f3dStepRun.peakMb);
            }
        }
        state.SetIterationTime(small.startMs / 1000.0);
        ++runs;
        start.add(small.startMs);
        openSmall.add(small.openMs);
        openLarge.add(large.openMs);
        openStep.add(step.openMs);
        seenSmall.add(small.seenMs);
        seenLarge.add(large.seenMs);
        seenStep.add(step.seenMs);
        modelSmall.add(small.modelMs);
        modelLarge.add(large.modelMs);
        modelStep.add(step.modelMs);
        load.add(large.loadMs);
        idle.add(small.idleMb);
        stepPeak.add(step.peakMb);
        for (const auto& [name, ms] : large.stages)
            stageSums[name] += ms;
    }
    // With one iteration per repetition these are that run's figures; the
    // repetitions' median is reported. -1: the model was never drawn (open),
    // the load never ended (load) or the figure could not be taken.
    state.counters["open_small_ms"] = openSmall.value();
    state.counters["open_ms"] = openLarge.value();
    state.counters["open_step_ms"] = openStep.value();
    state.counters["seen_small_ms"] = seenSmall.value();
    state.counters["seen_ms"] = seenLarge.value();
    state.counters["seen_step_ms"] = seenStep.value();
    state.counters["model_small_ms"] = modelSmall.value();
    state.counters["model_ms"] = modelLarge.value();
    state.counters["model_step_ms"] = modelStep.value();
    state.counters["load_end_ms"] = load.value();
    state.counters["idle_rss_mb"] = idle.value();
    state.counters["step_peak_rss_mb"] = stepPeak.value();
    for (const auto& [name, ms] : stageSums)
        state.counters[name] = ms / std::max(runs, 1);
    const auto ratio = [&state](const char* name, const Mean& ours, const Mean& theirs) {
        if (ours.count && theirs.count)
            state.counters[name] = ours.value() / std::max(theirs.value(), 1.0);
    };
    if (f3dStart.count) {
        state.counters["f3d_start_ms"] = f3dStart.value();
        state.counters["f3d_open_small_ms"] = f3dSmall.value();
        state.counters["f3d_open_ms"] = f3dLarge.value();
        state.counters["f3d_open_step_ms"] = f3dStep.value();
        state.counters["f3d_idle_rss_mb"] = f3dIdle.value();
        state.counters["f3d_step_peak_rss_mb"] = f3dStepPeak.value();
    }
    ratio("startup_vs_f3d", start, f3dStart);
    ratio("open_small_vs_f3d", openSmall, f3dSmall);
    ratio("open_vs_f3d", openLarge, f3dLarge);
    ratio("open_step_vs_f3d", openStep, f3dStep);
    ratio("seen_small_vs_f3d", seenSmall, f3dSmall);
    ratio("seen_vs_f3d", seenLarge, f3dLarge);
    ratio("seen_step_vs_f3d", seenStep, f3dStep);
    ratio("model_small_vs_f3d", modelSmall, f3dSmall);
    ratio("model_vs_f3d", modelLarge, f3dLarge);
    ratio("model_step_vs_f3d", modelStep, f3dStep);
    ratio("idle_rss_vs_f3d", idle, f3dIdle);
    ratio("step_peak_rss_vs_f3d", stepPeak, f3dStepPeak);
}
BENCHMARK(BM_ViewerStartUpAndOpen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Whether KYD_BENCH_BIG_MODELS names the case.
bool bigModelWanted(const char* name)
{
    const QStringList wanted = qEnvironmentVariable("KYD_BENCH_BIG_MODELS").split(QLatin1Char(','));
    return wanted.contains(QStringLiteral("all")) || wanted.contains(QLatin1String(name));
}

// A many-part model, written once beside the other models; empty when it
// could not be.
QString bigModel(const char* name)
{
    Fixture& shared = fixture();
    if (!shared.ok)
        return {};
    if (std::string_view(name) == "spheres") {
        static const QString spheres =
            writeSphereGridObj(shared.folder.path(), QStringLiteral("spheres"))
                ? shared.folder.filePath(QStringLiteral("spheres.obj"))
                : QString();
        return spheres;
    }
#if KYD_BENCH_STEP
    static const QString parts = writeStepAssembly(shared.folder.filePath(QStringLiteral("parts.stp")),
                                                   kManyStepParts, 40, StepPartForm::Plain)
                                     ? shared.folder.filePath(QStringLiteral("parts.stp"))
                                     : QString();
    return parts;
#else
    return {};
#endif
}

void BM_ViewerOpenBigModel(benchmark::State& state, const char* name)
{
    (void)guiApplication();
    Fixture& shared = fixture();
    const QString model = bigModel(name);
    if (model.isEmpty()) {
        state.SkipWithError("cannot write the model");
        return;
    }
    std::printf("%s: %lld bytes\n", name, qlonglong(QFileInfo(model).size()));
    // Untimed: the driver cache then holds the shaders this model's views
    // need. F3D's for a STEP assembly are there from the small one's run,
    // and a run of the many-part one would add minutes.
    const bool step = model.endsWith(QStringLiteral(".stp"));
    static std::map<std::string, bool> warmed;
    if (!warmed[name]) {
        warmed[name] = true;
        (void)runViewer(shared, model, false);
        if (!step)
            (void)runF3D(model, shared.folder.path(), shared.driverCache);
    }
    Mean open, peak, rest, settled, f3dOpen, f3dPeak;
    for (auto _ : state) {
        const ViewerRun run = runViewer(shared, model, false, 180000);
        if (run.startMs < 0) {
            state.SkipWithError("the viewer showed no first frame");
            return;
        }
        const F3DRun triangle = runF3D(shared.triangle, shared.folder.path(), shared.driverCache);
        const F3DRun f3d = runF3D(model, shared.folder.path(), shared.driverCache, kBigModelTimeoutMs);
        if (triangle.ms > 0 && f3d.ms > 0) {
            f3dOpen.add(std::max(f3d.ms - triangle.ms, 1.0));
            f3dPeak.add(f3d.peakMb);
        }
        state.SetIterationTime(std::max(run.openMs, 0.0) / 1000.0);
        open.add(run.openMs);
        peak.add(run.peakMb);
        rest.add(run.restMb);
        settled.add(run.settledMs);
    }
    state.counters["open_ms"] = open.value();
    state.counters["peak_rss_mb"] = peak.value();
    state.counters["rest_rss_mb"] = rest.value();
    state.counters["settled_ms"] = settled.value();
    if (f3dOpen.count) {
        state.counters["f3d_open_ms"] = f3dOpen.value();
        state.counters["f3d_peak_rss_mb"] = f3dPeak.value();
    }
    if (open.count && f3dOpen.count)
        state.counters["open_vs_f3d"] = open.value() / f3dOpen.value();
    if (peak.count && f3dPeak.count)
        state.counters["peak_rss_vs_f3d"] = peak.value() / f3dPeak.value();
}

[[maybe_unused]] const bool kBigModelsRegistered = [] {
    for (const char* name : {"spheres", "parts"})
        if (bigModelWanted(name))
            benchmark::RegisterBenchmark((std::string("BM_ViewerOpenBigModel/") + name).c_str(),
                                         BM_ViewerOpenBigModel, name)
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
