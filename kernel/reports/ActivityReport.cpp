#include "kernel/services/ActivityReport.h"

#include "system/oxSystemUtils.h"

#include <initializer_list>

namespace kyd {

namespace {

ox::oxVariant integerZero()
{
    return ox::oxVariant(int64_t(0));
}

// A map of counters, all 0.
ox::oxVariant counters(std::initializer_list<const char*> names)
{
    ox::oxVariantMapImpl map;
    for (const char* name : names)
        map.editValue(name) = integerZero();
    return ox::oxVariant(map);
}

} // namespace

ActivityReport::ActivityReport()
{
    initReportMap();
    createReportSession();
}

ActivityReport::ActivityReport(const ActivityReport&) = default;
ActivityReport& ActivityReport::operator=(const ActivityReport&) = default;
ActivityReport::~ActivityReport() = default;

void ActivityReport::initReportMap()
{
    const ox::oxVariant emptyText{std::string()};
    mReport.editValue("version") = emptyText;
    mReport.editValue("hwinfo") = emptyText;
    mReport.editValue("timestamp") = ox::oxVariant(int64_t(ox::oxSystemUtils::GetMSecElapsedSinceEpoch() / 1000));
    mReport.editValue("renderer") = emptyText;
    mReport.editValue("store") = emptyText;
    mReport.editValue("duration") = integerZero();
    mReport.editValue("uuid") = integerZero();
    mReport.editValue("launched") = ox::oxVariant(false);
    mReport.editValue("installerName") = emptyText;
    mReport.editValue("sessions") = ox::oxVariant(ox::oxVariant::LIST);
}

void ActivityReport::createReportSession()
{
    ox::oxVariant& loaded = mSession.editValue("loadedext");
    if (loaded.getType() != ox::oxVariant::LIST)
        loaded = ox::oxVariant(ox::oxVariant::LIST);
    // A session that loaded nothing leaves no trace.
    if (loaded.getList().size() != 0) {
        ox::oxVariant& sessions = mReport.editValue("sessions");
        if (sessions.getType() != ox::oxVariant::LIST)
            sessions = ox::oxVariant(ox::oxVariant::LIST);
        sessions.editList().push_back(ox::oxVariant(mSession));
    }

    mSession.clear();
    mSession.editValue("id") = ox::oxVariant(ox::oxSystemUtils::CreateUuid(true));
    mSession.editValue("search") = integerZero();
    mSession.editValue("duration") = integerZero();
    mSession.editValue("loadedext") = ox::oxVariant(ox::oxVariant::LIST);
    mSession.editValue("loadedgeometry") = integerZero();
    mSession.editValue("loadedpolygon") = integerZero();

    ox::oxVariantMapImpl authoring;
    authoring.editValue("view") = counters({"count", "created", "deleted", "orthographic"});
    ox::oxVariantMapImpl transformation;
    for (const char* kind : {"translation", "rotation", "scale", "align"})
        transformation.editValue(kind) = counters({"count", "created", "deleted"});
    authoring.editValue("transformation") = ox::oxVariant(transformation);
    authoring.editValue("measure") = counters({"count", "created", "deleted", "computed"});
    authoring.editValue("cutplane") = counters({"count", "created", "deleted"});
    authoring.editValue("tag") = counters({"count", "created", "deleted", "selected"});
    authoring.editValue("material") = counters({"count", "created", "deleted"});
    mSession.editValue("authoring") = ox::oxVariant(authoring);

    ox::oxVariantMapImpl exports;
    for (const char* kind : {"_3d", "_2d", "bom", "vec"})
        exports.editValue(kind) = ox::oxVariant(ox::oxVariant::LIST);
    mSession.editValue("export") = ox::oxVariant(exports);
    mSession.editValue("metadata") = counters({"componentfield", "instancefield", "enrichment"});
}

ox::oxVariant& ActivityReport::editValuePath(const std::string& path, bool session)
{
    return getMap(session).editValuePath(path);
}

void ActivityReport::incrementFieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                                             bool session)
{
    ox::oxVariant& entry = editValuePath(path, session);
    if (entry.getType() != ox::oxVariant::LIST)
        return;
    ox::oxVariantListImpl& list = entry.editList();
    for (ox::oxVariant& element : list) {
        if (element.getType() != ox::oxVariant::MAP)
            continue;
        ox::oxVariantMapImpl& map = element.editMap();
        if (map.getValue("ext").toString() != ext)
            continue;
        ox::oxVariant& counter = map.editValue(field);
        counter = ox::oxVariant(int64_t(counter.toInteger() + 1));
        return;
    }
    ox::oxVariantMapImpl created;
    created.editValue("ext") = ox::oxVariant(ext);
    created.editValue(field) = ox::oxVariant(int64_t(1));
    if (path == "export/_3d")
        created.insert({"simplification", integerZero()});
    list.push_back(ox::oxVariant(created));
}

} // namespace kyd
