// 128-pixel thumbnails of 1000 generated project documents whose pictures
// are 96 to 1024 pixels a side: through the provider in one process, through
// the thumbnailer program once per file as a desktop runs it, and, as the
// anchor, the desktop's own thumbnailer (gdk-pixbuf-thumbnailer) once per
// file on the same JPEGs. The ratios are printed as counters.

#include "thumbnail/handler/ITrelkQorHandler.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDocuments = 1000;

// The two lists run in step: documents[i] wraps the same JPEG bytes that jpegs[i] holds alone. The
// paths are good only while folder lives, since QTemporaryDir deletes its content when destroyed.
struct BenchFiles {
    QTemporaryDir folder;
    std::vector<std::string> documents;
    std::vector<std::string> jpegs;
};

// Builds a document with a single index entry that the handler accepts: a 32-byte header padded
// with zeros, the entry count 1, the section type 2, then the picture's offset and size, and the
// picture itself. The layout must stay in step with checkHeader and readIndex.
QByteArray benchDocument(const QByteArray& jpeg)
{
    QByteArray bytes("OX 3dTRELK V4.1");
    bytes.append(QByteArray(32 - bytes.size(), '\0'));
    char word[8];
    qToLittleEndian<quint32>(1, word);
    bytes.append(word, 4);
    qToLittleEndian<quint32>(2, word);
    bytes.append(word, 4);
    // The picture starts right after the index: 32 header bytes, 4 for the count, 4 for the type
    // and 8 each for offset and size make 56.
    qToLittleEndian<quint64>(56, word);
    bytes.append(word, 8);
    qToLittleEndian<quint64>(quint64(jpeg.size()), word);
    bytes.append(word, 8);
    return bytes + jpeg;
}

const BenchFiles& benchFiles()
{
    // Built on the first call and shared by the three benchmarks. Each of them calls this before
    // its timed loop, so making the files is not measured.
    static const std::unique_ptr<BenchFiles> files = [] {
        auto made = std::make_unique<BenchFiles>();
        // The fixed seed gives the same picture sizes on every run with the same standard library,
        // so figures can be compared between runs.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> side(96, 1024);
        for (int i = 0; i < kDocuments; ++i) {
            QImage image(side(random), side(random), QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i % 360, 160, 220));
            QPainter painter(&image);
            painter.fillRect(0, 0, image.width() / 2, image.height() / 3, QColor::fromHsv((i * 7) % 360, 255, 120));
            painter.drawEllipse(image.rect().adjusted(8, 8, -8, -8));
            painter.end();
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 90);
            const QString base = made->folder.filePath(QStringLiteral("doc%1").arg(i));
            // Both files close when they go out of scope at the end of each round, so their
            // content is written out before a benchmark opens them.
            QFile document(base + QStringLiteral(".qor3d"));
            document.open(QIODevice::WriteOnly);
            document.write(benchDocument(jpeg));
            QFile picture(base + QStringLiteral(".jpg"));
            picture.open(QIODevice::WriteOnly);
            picture.write(jpeg);
            made->documents.push_back((base + QStringLiteral(".qor3d")).toStdString());
            made->jpegs.push_back((base + QStringLiteral(".jpg")).toStdString());
        }
        return made;
    }();
    return *files;
}

// Runs a program found through PATH and waits for it to end. The arguments come by value because
// argv needs writable characters, and the pointers stay valid as the strings are not touched after
// they are collected.
bool benchRun(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A child ended by a signal fails WIFEXITED, so a crash counts as a failure just like a
    // nonzero exit code.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every thumbnail must come, or the figures compare nothing.
void BM_ProviderInProcess(benchmark::State& state)
{
    const BenchFiles& files = benchFiles();
    // The three pointers each hold a reference and are released at the end. init and provider are
    // two interfaces of one handler, which serves all the documents in turn.
    ox::IClassFactory* factory = nullptr;
    DllGetClassObject(ox::CLSID_ITrelkQorHandler, ox::IID_IClassFactory, reinterpret_cast<void**>(&factory));
    ox::IInitializeWithStream* init = nullptr;
    factory->CreateInstance(nullptr, ox::IID_IInitializeWithStream, reinterpret_cast<void**>(&init));
    ox::IThumbnailProvider* provider = nullptr;
    init->QueryInterface(ox::IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    for (auto _ : state) {
        int made = 0;
        for (const std::string& path : files.documents) {
            ox::IStream* stream = nullptr;
            ox::CreateStreamOnFile(path.c_str(), &stream);
            init->Initialize(stream, 0);
            // Initialize took a reference of its own, so the stream stays usable until
            // GetThumbnail gives it up.
            stream->Release();
            ox::HBITMAP bitmap = nullptr;
            ox::WTS_ALPHATYPE alpha{};
            made += provider->GetThumbnail(128, &bitmap, &alpha) == ox::S_OK;
            ox::DeleteObject(bitmap);
        }
        if (made != kDocuments)
            state.SkipWithError("a document gave no thumbnail");
    }
    // kIsRate divides the file count by the elapsed time and kInvert turns the result over: 2
    // rounds of 1000 files in 4 seconds give 500 files per second, shown as 0.002 seconds per
    // file.
    state.counters["seconds_per_file"] = benchmark::Counter(double(state.iterations()) * kDocuments,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    provider->Release();
    init->Release();
    factory->Release();
}
BENCHMARK(BM_ProviderInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ThumbnailerProgramPerFile(benchmark::State& state)
{
    const BenchFiles& files = benchFiles();
    const std::string out = files.folder.filePath(QStringLiteral("out.png")).toStdString();
    for (auto _ : state)
        for (const std::string& path : files.documents)
            if (!benchRun({OX_THUMBNAILER_PROGRAM, "-s", "128", path, out}))
                state.SkipWithError("the thumbnailer failed");
    state.counters["seconds_per_file"] = benchmark::Counter(double(state.iterations()) * kDocuments,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Real time matters here because the work is done in child processes, whose processor time is not
// part of this thread's.
BENCHMARK(BM_ThumbnailerProgramPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Takes the bare JPEGs, so unlike the other two it has no document header or index to read, but it
// pays for one process start per file like the thumbnailer program.
void BM_GdkPixbufThumbnailerPerFile(benchmark::State& state)
{
    const BenchFiles& files = benchFiles();
    const std::string out = files.folder.filePath(QStringLiteral("anchor.png")).toStdString();
    for (auto _ : state)
        for (const std::string& path : files.jpegs)
            if (!benchRun({"gdk-pixbuf-thumbnailer", "-s", "128", path, out}))
                state.SkipWithError("gdk-pixbuf-thumbnailer failed");
    state.counters["seconds_per_file"] = benchmark::Counter(double(state.iterations()) * kDocuments,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GdkPixbufThumbnailerPerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
