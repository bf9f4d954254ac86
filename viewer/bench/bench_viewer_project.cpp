// A generated model of 10^6 triangles (a 1001 x 501 grid with normals)
// saved as a project and opened again the way the project handler does it:
// the scene copy on the GUI thread (copy_ms, the stall the user feels), then
// the document written and read by the kernel's document functions on the
// handler's thread. The anchor is Debian's ctmconv compressing the same mesh
// with MG1 at level 1 from a binary PLY file (its time includes reading the
// PLY). save_vs_ctmconv is our copy and save over ctmconv's run (goal at
// most 1.5); bytes_per_triangle for both files. ctmconv's triangle count is
// read back from its file's header: it must be the mesh we saved.
#include "viewer/shell/KydTrelkContentHandler.h"

#include "kernel/bench/kydBenchScenes.h"

#include "kernel/document/kydDocument.h"
#include "kernel/document/kydDocumentFile.h"

#include "drivers/openctm/oxOpenCTM.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using kyd::bench::Clock;
using kyd::bench::seconds;

constexpr int kColumns = 1001, kRows = 501;
constexpr uint32_t kTriangles = 2u * (kColumns - 1) * (kRows - 1);

void startLibraries()
{
    static const bool started = [] {
        kyd::bench::startKernel();
        ox::initializeOxOpenCTM();
        return true;
    }();
    (void)started;
}

// The same mesh for ctmconv: binary little-endian PLY with normals.
bool writePly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                               std::to_string(kColumns * kRows) +
                               "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty "
                               "float ny\nproperty float nz\nelement face " +
                               std::to_string(kTriangles) + "\nproperty list uchar int vertex_indices\nend_header\n";
    QByteArray bytes(header.data(), int(header.size()));
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const float v[6] = {float(x), float(y), kyd::bench::gridHeight(x, y), 0, 0, 1};
            bytes.append(reinterpret_cast<const char*>(v), sizeof(v));
        }
    for (int y = 0; y + 1 < kRows; ++y)
        for (int x = 0; x + 1 < kColumns; ++x) {
            const int a = y * kColumns + x, b = a + 1, c = a + kColumns, d = c + 1;
            const int faces[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& face : faces) {
                bytes.append(char(3));
                bytes.append(reinterpret_cast<const char*>(face), sizeof(face));
            }
        }
    return file.write(bytes) == bytes.size();
}

// The triangle count of an OpenCTM file's header ("OCTM", version, method,
// vertex count, triangle count); 0 when it is not one.
uint32_t ctmTriangles(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(20);
    if (head.size() != 20 || !head.startsWith("OCTM"))
        return 0;
    uint32_t count = 0;
    std::memcpy(&count, head.constData() + 16, 4);
    return count;
}

void BM_ProjectSaveAndReopen(benchmark::State& state)
{
    startLibraries();
    QTemporaryDir folder;
    const QString project = folder.filePath("model.qor3d");
    const QString ply = folder.filePath("model.ply");
    const QString ctm = folder.filePath("model.ctm");
    if (!writePly(ply)) {
        state.SkipWithError("the PLY file could not be written");
        return;
    }
    const ox::oxPointer<ox::oxNode> scene = kyd::bench::gridScene(kColumns, kRows);
    kyd::KydTrelkContentHandler handler(nullptr);
    kyd::kydDocument document;
    kyd::kydDocumentFile::Observer plain;
    const std::string command =
        "ctmconv '" + ply.toStdString() + "' '" + ctm.toStdString() + "' --method MG1 --level 1 > /dev/null 2>&1";
    double copyTime = 0, saveTime = 0, loadTime = 0, anchorTime = 0;
    uint32_t anchorCount = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        ox::oxPointer<ox::oxSpatial> copy(handler.copyNode(scene.get()));
        const double copied = seconds(start);
        document.clearDocument();
        document.setSaveNodeInfo(ox::oxPointer<ox::oxNode>(dynamic_cast<ox::oxNode*>(copy.get())));
        // The thumbnail the handler takes of the view.
        auto* pixels = new unsigned char[64 * 64 * 4 + 4]();
        document.setScreenshotInfo(
            ox::oxPointer<ox::oxImage>(new ox::oxImage(ox::oxImage::IT_RGBA8888, 64, 64, pixels, "thumbnail")));
        start = Clock::now();
        if (!kyd::kydDocumentFile::save(document, project, nullptr, plain, "tmp_").succeeded()) {
            state.SkipWithError("the project could not be saved");
            return;
        }
        const double saved = seconds(start);
        document.clearDocument();
        document.setLoadNodeInfo(folder.filePath("stored/model.veb").toStdString());
        start = Clock::now();
        if (kyd::kydDocumentFile::load(document, project, nullptr) != kyd::kydDocument::OX_DOC_OK) {
            state.SkipWithError("the project could not be opened");
            return;
        }
        const double loaded = seconds(start);
        document.clearDocument();

        state.PauseTiming();
        QFile::remove(ctm);
        start = Clock::now();
        const int result = std::system(command.c_str());
        anchorTime += seconds(start);
        anchorCount = ctmTriangles(ctm);
        state.ResumeTiming();
        if (result != 0 || anchorCount != kTriangles) {
            state.SkipWithError("ctmconv did not compress the mesh (openctm-tools installed?)");
            return;
        }
        state.SetIterationTime(copied + saved + loaded);
        copyTime += copied;
        saveTime += saved;
        loadTime += loaded;
    }
    const double n = double(state.iterations());
    state.counters["triangles"] = kTriangles;
    state.counters["copy_ms"] = 1e3 * copyTime / n;
    state.counters["save_ms"] = 1e3 * saveTime / n;
    state.counters["open_ms"] = 1e3 * loadTime / n;
    state.counters["ctmconv_ms"] = 1e3 * anchorTime / n;
    state.counters["save_vs_ctmconv"] = (copyTime + saveTime) / anchorTime;
    state.counters["bytes_per_triangle"] = double(QFileInfo(project).size()) / kTriangles;
    state.counters["ctm_bytes_per_triangle"] = double(QFileInfo(ctm).size()) / kTriangles;
}

BENCHMARK(BM_ProjectSaveAndReopen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
