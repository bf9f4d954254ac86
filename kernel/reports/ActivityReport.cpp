/*
 * Gathers usage counters and lists in nested variant maps and writes them out as JSON. There are
 * two maps, the report and the running session; starting a new session files the old one in the
 * report if it loaded something. The two start-up methods lay out the entries with their types,
 * and the update methods reach them by a path such as "export/_3d". Most updates check the type
 * they find and do nothing on a mismatch, so a new counter has to be added to the layout before it
 * can be counted.
 */
#include "kernel/reports/ActivityReport.h"

#include "json/Json2Variant.h"
#include "webclient/jwt/oxJwt.h"

#include "system/oxSystemUtils.h"

#include <initializer_list>

namespace kyd {

namespace {

ox::oxVariant integerZero()
{
    // The explicit int64_t gives the entry the INTEGER type that setCount and updateCount insist
    // on.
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

// The first entry of the list whose "ext" reads as ext, byte for byte.
ox::oxVariantMapImpl* findExtension(ox::oxVariantListImpl& list, const std::string& ext)
{
    // Elements that are not maps are skipped before their "ext" is read, as a list may also hold
    // plain texts. The result points into the list, so use it before adding to the list.
    for (ox::oxVariant& element : list)
        if (element.getType() == ox::oxVariant::MAP && element.getMap().getValue("ext").toString() == ext)
            return &element.editMap();
    return nullptr;
}

} // namespace

ActivityReport::ActivityReport()
{
    // Lays out the report first, so that its "sessions" list is in place when the first session
    // opens. That call files nothing, because the session is still empty.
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
    // Taken when the report is built, in seconds.
    mReport.editValue("timestamp") = ox::oxVariant(ox::jwt::NowSec());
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
    // On the very first call the entry does not exist yet; making it a list lets the size test
    // below work for a new session too.
    ox::oxVariant& loaded = mSession.editValue("loadedext");
    if (loaded.getType() != ox::oxVariant::LIST)
        loaded = ox::oxVariant(ox::oxVariant::LIST);
    // A session that loaded nothing leaves no trace.
    if (loaded.getList().size() != 0) {
        ox::oxVariant& sessions = mReport.editValue("sessions");
        if (sessions.getType() != ox::oxVariant::LIST)
            sessions = ox::oxVariant(ox::oxVariant::LIST);
        // Must come before the clear below, which empties the session for reuse.
        sessions.editList().push_back(ox::oxVariant(mSession));
    }

    mSession.clear();
    // Gives the new session an id of its own, so filed sessions can be told apart.
    mSession.editValue("id") = ox::oxVariant(ox::oxSystemUtils::CreateUuid(true));
    mSession.editValue("search") = integerZero();
    mSession.editValue("duration") = integerZero();
    mSession.editValue("loadedext") = ox::oxVariant(ox::oxVariant::LIST);
    mSession.editValue("loadedgeometry") = integerZero();
    mSession.editValue("loadedpolygon") = integerZero();

    // The inner maps are filled before they are put into the session. Afterwards a path such as
    // "authoring/transformation/rotation/count" leads to an integer 0.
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

    // Lists and not counters: the extension methods add one map per file extension to them.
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

ox::oxVariantListImpl* ActivityReport::editList(const std::string& path, bool session)
{
    ox::oxVariant& entry = editValuePath(path, session);
    // Null when the path leads to something other than a list; the callers then leave the report
    // unchanged.
    return entry.getType() == ox::oxVariant::LIST ? &entry.editList() : nullptr;
}

void ActivityReport::updateMap(const std::string& path, const ox::oxVariant& value, bool session)
{
    ox::oxVariant& entry = editValuePath(path, session);
    // Other than in the count methods, the new value may have another type. Replacing a counter by
    // a text makes later updateCount calls on that path do nothing.
    if (entry.getType() != ox::oxVariant::UNKNOWN)
        entry = value;
}

void ActivityReport::setCount(const std::string& path, uint64_t value, bool session)
{
    ox::oxVariant& entry = editValuePath(path, session);
    if (entry.getType() == ox::oxVariant::INTEGER)
        entry = ox::oxVariant(int64_t(value));
}

void ActivityReport::updateCount(const std::string& path, int delta, bool session)
{
    ox::oxVariant& entry = editValuePath(path, session);
    // The delta may be negative and there is no floor: a count of 2 with a delta of -3 becomes -1.
    if (entry.getType() == ox::oxVariant::INTEGER)
        entry = ox::oxVariant(entry.toInteger() + delta);
}

void ActivityReport::incrementFieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                                             bool session)
{
    ox::oxVariantListImpl* list = editList(path, session);
    if (!list)
        return;
    // The first call for an extension adds a map with the field at 1, and a second call finds that
    // map and raises it to 2. Extensions that differ in case get separate maps.
    if (ox::oxVariantMapImpl* entry = findExtension(*list, ext)) {
        ox::oxVariant& counter = entry->editValue(field);
        counter = ox::oxVariant(int64_t(counter.toInteger() + 1));
        return;
    }
    ox::oxVariantMapImpl created;
    created.editValue("ext") = ox::oxVariant(ext);
    created.editValue(field) = ox::oxVariant(int64_t(1));
    // Entries of this list carry the extra counter from the start, so it shows as 0 even if
    // nothing is simplified.
    if (path == "export/_3d")
        created.insert({"simplification", integerZero()});
    list->push_back(ox::oxVariant(created));
}

void ActivityReport::incrementCountExtension(const std::string& path, const std::string& ext, bool session)
{
    incrementFieldExtension(path, "count", ext, session);
}

void ActivityReport::appendfieldExtension(const std::string& path, const std::string& field, const std::string& ext,
                                          const std::string& value, bool session)
{
    ox::oxVariantListImpl* list = editList(path, session);
    if (!list)
        return;
    if (ox::oxVariantMapImpl* entry = findExtension(*list, ext)) {
        ox::oxVariant& values = entry->editValue(field);
        // A field that is missing or holds something else, such as a counter, is replaced by an
        // empty list, and its former value is lost.
        if (values.getType() != ox::oxVariant::LIST)
            values = ox::oxVariant(ox::oxVariant::LIST);
        values.editList().push_back(ox::oxVariant(value));
        return;
    }
    ox::oxVariantListImpl values;
    // The new entry starts with this one value. Repeated values are kept here, unlike in
    // appendExtension.
    values.push_back(ox::oxVariant(value));
    ox::oxVariantMapImpl created;
    created.editValue("ext") = ox::oxVariant(ext);
    created.editValue(field) = ox::oxVariant(values);
    list->push_back(ox::oxVariant(created));
}

void ActivityReport::appendExtension(const std::string& path, const std::string& value, bool session)
{
    ox::oxVariantListImpl* list = editList(path, session);
    if (!list)
        return;
    // The list works as a set in order of first arrival: adding "a", "b" and "a" leaves "a", "b".
    // On "loadedext" a first entry is also what gets the session filed later.
    const ox::oxVariant text(value);
    for (const ox::oxVariant& element : *list)
        if (element == text)
            return;
    list->push_back(text);
}

std::string ActivityReport::toJson() const
{
    // Writes mReport alone. The running session appears in the text once createReportSession has
    // filed it, so call that first to include it.
    std::string text;
    (void)ox::json::Json2Variant::Convert(mReport, text, false);
    return text;
}

} // namespace kyd
