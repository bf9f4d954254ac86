// A project document of 10^6 instances (five metadata entries each, a name,
// a component and a parent) and a scene of 2 x 10^6 triangles on a grid,
// saved and loaded through the kernel's document functions, against the
// same records stored and read in one SQLite transaction in a file, and a
// plain write and read of as many bytes as the document has. All three
// write to disk and flush it before their time stops. Each iteration
// times a save and a load on ours; sqlite_ms and plain_ms are the other
// two's save-and-load times; vs_sqlite is SQLite's time over ours (goal at
// least 3) and vs_plain ours over the plain transfer's (goal at most 2).
// Both readers must count the same instances, or the inputs differ.
// *_cpu_ms is the processor time of all the process's threads meanwhile
// (the machine may be shared: it moves less than the wall time); the
// save_*/load_* counters tell where our time goes. ours_faults counts the
// pages first touched during our save and load: a thread whose heap has
// not held such a document before touches every page of it afresh, and in
// a virtual machine each such fault costs more than the record it holds.
// Argument 1 runs our save and load on one long-lived work thread, as the
// GUI's document handler does; argument 0 on the benchmark's main thread.
// The allocator grows a work thread's heap otherwise than the main one's,
// so the two can differ by several times.
#include "kernel/bench/kydBenchScenes.h"

#include "kernel/document/kydDocumentFile.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

using kyd::bench::Clock;
using kyd::bench::seconds;

constexpr uint32_t kInstances = 1000000, kComponents = 1000, kChildrenPerRoot = 999;
// 1001 x 1001 vertices: 2 x 10^6 triangles.
constexpr int kGrid = 1001;

uint32_t parentOf(uint32_t id)
{
    // Every thousandth instance is a root; the others hang below the root before them.
    const uint32_t root = (id - 1) / (kChildrenPerRoot + 1) * (kChildrenPerRoot + 1) + 1;
    return id == root ? 0 : root;
}

ox::oxVariantMapImpl metadataOf(uint32_t id)
{
    ox::oxVariantMapImpl map;
    map["m1"] = ox::oxVariant("material-" + std::to_string(id % 97));
    map["m2"] = ox::oxVariant(double(id) * 0.5);
    map["m3"] = ox::oxVariant(int64_t(id) * 3);
    map["m4"] = ox::oxVariant("ref-" + std::to_string(id));
    map["m5"] = ox::oxVariant(id % 2 == 0);
    return map;
}

std::string nameOf(uint32_t id)
{
    return "part-" + std::to_string(id);
}

// Fills the document as the GUI's gathering would; untimed.
void fillDocument(kyd::kydDocument& document, const ox::oxPointer<ox::oxNode>& scene)
{
    document.clearDocument();
    document.setSaveNodeInfo(scene);
    auto* pixels = new unsigned char[64 * 64 * 4 + 4]();
    document.setScreenshotInfo(
        ox::oxPointer<ox::oxImage>(new ox::oxImage(ox::oxImage::IT_RGBA8888, 64, 64, pixels, "shot")));
    auto& components = document.editComponents();
    auto& instances = document.editInstances();
    if (!components.makeAddressable(kComponents) || !instances.makeAddressable(kInstances))
        return;
    for (uint32_t c = 1; c <= kComponents; ++c) {
        components[c].instanciateData();
        components[c].details->name = "component-" + std::to_string(c);
    }
    for (uint32_t id = 1; id <= kInstances; ++id) {
        kyd::InstanceData& record = instances[id];
        record.instanciateData();
        record.componentId = kyd::oxDMComponentId((id - 1) % kComponents + 1);
        record.parentId = kyd::oxDMInstanceId(parentOf(id));
        record.details->name = nameOf(id);
        record.details->metadata = metadataOf(id);
    }
}

struct Sqlite {
    explicit Sqlite(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~Sqlite() { sqlite3_close(db); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;
    void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

// The same records in one transaction: the instances with their metadata as
// columns, the components, and the mesh as two blobs.
void sqliteSave(const QString& path, const ox::oxVertexBuffer& vertices, const ox::oxIndexBuffer& indices)
{
    QFile::remove(path);
    Sqlite sql(path);
    sql.exec("BEGIN");
    sql.exec("CREATE TABLE component(id INTEGER PRIMARY KEY, name TEXT)");
    sql.exec("CREATE TABLE instance(id INTEGER PRIMARY KEY, component INT, parent INT, unreachable INT, name TEXT, "
             "m1 TEXT, m2 REAL, m3 INT, m4 TEXT, m5 INT)");
    sql.exec("CREATE TABLE mesh(vertices BLOB, indices BLOB)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(sql.db, "INSERT INTO component VALUES(?, ?)", -1, &insert, nullptr);
    for (uint32_t c = 1; c <= kComponents; ++c) {
        const std::string name = "component-" + std::to_string(c);
        sqlite3_bind_int(insert, 1, int(c));
        sqlite3_bind_text(insert, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(sql.db, "INSERT INTO instance VALUES(?, ?, ?, 0, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (uint32_t id = 1; id <= kInstances; ++id) {
        const std::string name = nameOf(id);
        const ox::oxVariantMapImpl metadata = metadataOf(id);
        const std::string m1 = metadata.getValue("m1").toString(), m4 = metadata.getValue("m4").toString();
        sqlite3_bind_int(insert, 1, int(id));
        sqlite3_bind_int(insert, 2, int((id - 1) % kComponents + 1));
        sqlite3_bind_int(insert, 3, int(parentOf(id)));
        sqlite3_bind_text(insert, 4, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, m1.c_str(), int(m1.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 6, double(id) * 0.5);
        sqlite3_bind_int64(insert, 7, int64_t(id) * 3);
        sqlite3_bind_text(insert, 8, m4.c_str(), int(m4.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 9, id % 2 == 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(sql.db, "INSERT INTO mesh VALUES(?, ?)", -1, &insert, nullptr);
    sqlite3_bind_blob(insert, 1, vertices.getDataByte(), vertices.GetChannelQuantityByte(), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, indices.getData(), indices.GetIndexQuantity() * 4, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sql.exec("COMMIT");
}

// Reads every record back into memory; answers the instances read.
uint64_t sqliteLoad(const QString& path)
{
    struct Instance {
        uint32_t id, component, parent;
        std::string name;
        ox::oxVariantMapImpl metadata;
    };
    std::vector<Instance> instances;
    instances.reserve(kInstances);
    Sqlite sql(path);
    sql.exec("BEGIN");
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(sql.db, "SELECT * FROM instance", -1, &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        Instance row{uint32_t(sqlite3_column_int(select, 0)),
                     uint32_t(sqlite3_column_int(select, 1)),
                     uint32_t(sqlite3_column_int(select, 2)),
                     reinterpret_cast<const char*>(sqlite3_column_text(select, 4)),
                     {}};
        row.metadata["m1"] = ox::oxVariant(reinterpret_cast<const char*>(sqlite3_column_text(select, 5)));
        row.metadata["m2"] = ox::oxVariant(sqlite3_column_double(select, 6));
        row.metadata["m3"] = ox::oxVariant(int64_t(sqlite3_column_int64(select, 7)));
        row.metadata["m4"] = ox::oxVariant(reinterpret_cast<const char*>(sqlite3_column_text(select, 8)));
        row.metadata["m5"] = ox::oxVariant(sqlite3_column_int(select, 9) != 0);
        instances.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    sqlite3_prepare_v2(sql.db, "SELECT * FROM mesh", -1, &select, nullptr);
    std::vector<char> vertices, indices;
    if (sqlite3_step(select) == SQLITE_ROW) {
        const char* v = static_cast<const char*>(sqlite3_column_blob(select, 0));
        vertices.assign(v, v + sqlite3_column_bytes(select, 0));
        const char* i = static_cast<const char*>(sqlite3_column_blob(select, 1));
        indices.assign(i, i + sqlite3_column_bytes(select, 1));
    }
    sqlite3_finalize(select);
    sql.exec("COMMIT");
    return instances.size();
}

void plainTransfer(const QString& path, const QByteArray& bytes)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush() || ::fsync(file.handle()) != 0)
            return;
    }
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        benchmark::DoNotOptimize(file.readAll().size());
}

// Processor time of the whole process (every thread), in seconds.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Page faults of the whole process that needed no disk read.
double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Where the time of our save and load goes, step by step: a save step is
// timed around its write, a load step from its start to the next one's.
// The scene and the database go on two threads at once: save_db_ms is what
// the database still took once the scene was written, and load_3d_ms spans
// both reads (the database step starts once both are in, so load_db_ms is
// near zero).
class StepClock : public kyd::kydDocumentFile::Observer {
public:
    bool writeStep(kyd::kydDocumentFile::SaveStep step, const std::function<bool()>& write) override
    {
        const auto start = Clock::now();
        const bool written = write();
        saved[step] += seconds(start);
        return written;
    }
    bool proceedLoad(kyd::kydDocumentFile::LoadStep step) override
    {
        const auto now = Clock::now();
        if (step > kyd::kydDocumentFile::LOAD_OPEN)
            loaded[step - 1] += std::chrono::duration<double>(now - mLast).count();
        mLast = now;
        return true;
    }
    double saved[kyd::kydDocumentFile::SAVE_DONE + 1] = {};
    double loaded[kyd::kydDocumentFile::LOAD_DONE + 1] = {};

private:
    Clock::time_point mLast;
};

// One thread kept for the whole run, as the document handler keeps its own:
// run() hands it a job and waits for the end.
class WorkThread {
public:
    WorkThread() : mThread([this] { loop(); }) {}
    ~WorkThread()
    {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    void run(const std::function<void()>& job)
    {
        std::unique_lock lock(mMutex);
        mJob = &job;
        mWake.notify_all();
        mWake.wait(lock, [this] { return mJob == nullptr; });
    }

private:
    void loop()
    {
        std::unique_lock lock(mMutex);
        while (true) {
            mWake.wait(lock, [this] { return mStop || mJob != nullptr; });
            if (mStop)
                return;
            (*mJob)();
            mJob = nullptr;
            mWake.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    const std::function<void()>* mJob = nullptr;
    bool mStop = false;
    std::thread mThread;
};

void BM_SaveAndLoadProject(benchmark::State& state)
{
    const bool onWorkThread = state.range(0) != 0;
    std::unique_ptr<WorkThread> worker = onWorkThread ? std::make_unique<WorkThread>() : nullptr;
    const auto inPlace = [&](const std::function<void()>& job) {
        if (worker)
            worker->run(job);
        else
            job();
    };
    kyd::bench::startKernel();
    QTemporaryDir folder;
    const QString path = folder.filePath("project.qor3d");
    const ox::oxPointer<ox::oxNode> scene = kyd::bench::gridScene(kGrid, kGrid);
    const auto* geometry =
        static_cast<const ox::oxGeometry*>(static_cast<const ox::oxNode*>(scene->getChild(0))->getChild(0));
    kyd::kydDocument document;
    double ours = 0, sqlite = 0, plain = 0, saveTime = 0, loadTime = 0;
    double oursCpu = 0, sqliteCpu = 0, plainCpu = 0, oursFaults = 0;
    uint64_t bytes = 0, ourCount = 0, sqliteCount = 0;
    StepClock steps;
    for (auto _ : state) {
        fillDocument(document, scene);
        double cpu = processorSeconds();
        const double faults = minorFaults();
        auto start = Clock::now();
        bool done = false;
        inPlace([&] { done = kyd::kydDocumentFile::save(document, path, nullptr, steps, ".").succeeded(); });
        if (!done) {
            state.SkipWithError("the document could not be saved");
            return;
        }
        const double saved = seconds(start);
        document.clearDocument();
        document.setLoadNodeInfo(folder.filePath("stored/project.veb").toStdString());
        start = Clock::now();
        inPlace([&] { done = kyd::kydDocumentFile::load(document, path, nullptr, steps).succeeded(); });
        if (!done) {
            state.SkipWithError("the document could not be loaded");
            return;
        }
        const double loaded = seconds(start);
        oursCpu += processorSeconds() - cpu;
        oursFaults += minorFaults() - faults;
        ourCount = 0;
        const auto& instances = document.getInstances();
        for (uint64_t id = 1; id < instances.size(); ++id)
            ourCount += instances[id].used ? 1 : 0;
        document.clearDocument();
        state.SetIterationTime(saved + loaded);
        saveTime += saved;
        loadTime += loaded;
        ours += saved + loaded;
        bytes = uint64_t(QFileInfo(path).size());

        cpu = processorSeconds();
        start = Clock::now();
        sqliteSave(folder.filePath("project.sqlite"), *geometry->getVertexBuffer(), *geometry->getIndexBuffer());
        sqliteCount = sqliteLoad(folder.filePath("project.sqlite"));
        sqlite += seconds(start);
        sqliteCpu += processorSeconds() - cpu;

        QFile source(path);
        const QByteArray all = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
        QFile::remove(folder.filePath("plain.bin"));
        cpu = processorSeconds();
        start = Clock::now();
        plainTransfer(folder.filePath("plain.bin"), all);
        plain += seconds(start);
        plainCpu += processorSeconds() - cpu;
    }
    if (ourCount != kInstances || sqliteCount != kInstances)
        state.SkipWithError("the readers do not count the generated instances");
    const double n = double(state.iterations());
    const double megabytes = double(bytes) / 1e6;
    state.counters["document_MB"] = megabytes;
    state.counters["save_MBps"] = megabytes * n / saveTime;
    state.counters["load_MBps"] = megabytes * n / loadTime;
    state.counters["sqlite_ms"] = 1e3 * sqlite / n;
    state.counters["plain_ms"] = 1e3 * plain / n;
    state.counters["vs_sqlite"] = sqlite / ours;
    state.counters["vs_plain"] = ours / plain;
    state.counters["ours_cpu_ms"] = 1e3 * oursCpu / n;
    state.counters["ours_faults"] = oursFaults / n;
    state.counters["sqlite_cpu_ms"] = 1e3 * sqliteCpu / n;
    state.counters["plain_cpu_ms"] = 1e3 * plainCpu / n;
    using File = kyd::kydDocumentFile;
    state.counters["save_3d_ms"] = 1e3 * steps.saved[File::SAVE_3D] / n;
    state.counters["save_db_ms"] = 1e3 * steps.saved[File::SAVE_DATABASE] / n;
    state.counters["save_commit_ms"] = 1e3 * steps.saved[File::SAVE_COMMIT] / n;
    state.counters["load_3d_ms"] = 1e3 * steps.loaded[File::LOAD_3D] / n;
    state.counters["load_db_ms"] = 1e3 * steps.loaded[File::LOAD_DATABASE] / n;
}
BENCHMARK(BM_SaveAndLoadProject)
    ->ArgName("work_thread")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
