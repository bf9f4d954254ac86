#include "webclient/couch/oxCouchToEsRiverManager.h"

#include "webclient/couch/detail/oxRiverMapping.h"
#include "webclient/couch/detail/oxRiverSetup.h"
#include "webclient/couch/detail/oxRiverShared.h"
#include "webclient/couch/oxCouchJson.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"

#include "json/Json2Variant.h"

#include "system/oxLog.h"
#include "system/oxThread.h"
#include "system/oxTimer.h"

#include <limits>

namespace ox::couch {

namespace {

using Map = oxVariant::oxVariantMapImpl;

bool deleteIndex(const std::string& indexName, http::HttpConnection& connection,
                 const elasticsearch::ESConnectionParameters& server, int timeoutMs, const bool* cancel);

oxLogObject critical()
{
    return oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr);
}

oxLogObject riverDebug()
{
    return oxLogObject(oxLogType::DEBUG, "esriver", oxLog::msInstance, nullptr);
}

std::string compact(const Map& map)
{
    std::string text;
    if (!json::Json2Variant::Convert(map, text, false))
        text.clear();
    return text;
}

std::string textAt(const Map& map, const std::string& path)
{
    return map.getValuePath(path, oxVariant(std::string())).toString();
}

Map mapAt(const Map& map, const std::string& path)
{
    const oxVariant* value = map.findPath(path);
    return value && value->getType() == oxVariant::MAP ? value->getMap() : Map();
}

// The index state's definition and the set-up's outputs for one index.
struct IndexSetUp {
    http::HttpConnection& connection;
    const CouchToEsRiverManager::Parameters& parameters;
    const std::string& dbName;
    const std::string& index;
    IndexState& state;
    CouchSequence& startSeq;
    std::map<std::string, std::string>& descriptors;
    const bool* cancel;
    std::string mappingHash;
    std::string settingsHash;

    // A close ends the set-up quietly: whatever failed did so for the cancel.
    bool stopped() const { return http::HttpHelpers::IsCancelled(cancel); }

    Url url(const std::string& s1 = std::string(), const std::string& s2 = std::string()) const
    {
        if (s1.empty())
            return parameters.esParameters.toUrl(index, {});
        if (s2.empty())
            return parameters.esParameters.toUrl(index, s1, {});
        return parameters.esParameters.toUrl(index, s1, s2, {});
    }

    bool recreate();
    bool resume();
    bool run();
};

bool IndexSetUp::recreate()
{
    const CouchToEsRiverManager::IndexDefinition& definition = state.definition;
    startSeq = CouchSequence(0);
    if (!deleteIndex(index, connection, parameters.esParameters, parameters.timings.dropTimeoutMs, cancel)) {
        if (!stopped())
            critical() << "Fail to drop previous index " << connection.getLastErrorMsg();
        return false;
    }
    Map body;
    body["settings"] = oxVariant(definition.settings);
    body.editValuePath("mappings/_doc") = oxVariant(definition.mapping);
    oxVariant& metaValue = body.editValuePath("mappings/_doc/_meta");
    if (metaValue.getType() != oxVariant::MAP)
        metaValue.setType(oxVariant::MAP);
    Map& meta = metaValue.editMap();
    meta["lastrefreshseq"] = oxVariant(int64_t(0));
    meta["lastrefreshdate"] = oxVariant(std::string());
    meta["sourcedbname"] = oxVariant(dbName);
    meta["mappinghash"] = oxVariant(mappingHash);
    meta["settingshash"] = oxVariant(settingsHash);
    meta["applicationversion"] = oxVariant(definition.applicationVersion);
    meta["mappingrevision"] = oxVariant(definition.mappingRevision);
    meta["creationdescriptor"] = oxVariant(std::string());
    storeMappingZip(definition.mapping, meta);
    riverDebug() << dbName << " => create idx " << index << " with mapping " << compact(body);
    std::string response;
    http::HttpHelpers::HttpResult result;
    result.body = &response;
    if (!HttpPutJsonMap(connection, url(), body, &result, cancel)) {
        if (!stopped())
            critical() << "Fail to create index " << connection.getLastErrorMsg() << ", es response : " << response;
        return false;
    }
    Map settings;
    if (!HttpGetJsonMap(connection, url("_settings"), settings, nullptr, nullptr, cancel)) {
        if (!stopped())
            critical() << "Fail to retrieve index settings " << connection.getLastErrorMsg();
        return false;
    }
    const std::string descriptor = creationDescriptor(settings, index);
    descriptors[index] = descriptor;
    state.creationDescriptor = descriptor;
    Map update;
    Map storedMeta = mapAt(body, "mappings/_doc/_meta");
    storedMeta["creationdescriptor"] = oxVariant(descriptor);
    update["_meta"] = oxVariant(storedMeta);
    if (!HttpPutJsonMap(connection, url("_mapping", "_doc"), update, nullptr, cancel)) {
        if (!stopped())
            critical() << "Fail to store creation descriptor " << connection.getLastErrorMsg();
        return false;
    }
    return resume();
}

bool IndexSetUp::resume()
{
    Map current;
    if (!HttpGetJsonMap(connection, url("_mapping"), current, nullptr, nullptr, cancel)) {
        if (!stopped())
            critical() << "Fail to retrieve mapping " << connection.getLastErrorMsg();
        return false;
    }
    const CouchSequence stored =
        CouchSequence::FromJson(current.findPath(index + "/mappings/_doc/_meta/lastrefreshseq"));
    state.lastRefreshSeq = stored.isKnown() ? stored : CouchSequence(0);
    startSeq = CouchSequence::Earlier(startSeq, state.lastRefreshSeq);
    return true;
}

bool IndexSetUp::run()
{
    const CouchToEsRiverManager::IndexDefinition& definition = state.definition;
    mappingHash = computeMapHash(definition.mapping);
    settingsHash = computeMapHash(definition.settings);
    Map current;
    http::HttpHelpers::HttpResult result;
    const bool got = HttpGetJsonMap(connection, url("_mapping"), current, &result, nullptr, cancel);
    if (stopped())
        return false;
    if (!got && result.httpCode != 404) {
        critical() << "Error while retrieving current index meta info " << connection.getLastErrorMsg();
        return false;
    }
    const Map meta = mapAt(current, index + "/mappings/_doc/_meta");
    if (result.httpCode != 200)
        return recreate();
    const Map stored = loadMappingZip(meta);
    Map settings;
    http::HttpHelpers::HttpResult settingsResult;
    const bool gotSettings = HttpGetJsonMap(connection, url("_settings"), settings, &settingsResult, nullptr, cancel);
    if (stopped())
        return false;
    if (!gotSettings && settingsResult.httpCode != 404) {
        critical() << "Error while retrieving current index settings " << connection.getLastErrorMsg();
        return false;
    }
    const std::string descriptor = creationDescriptor(settings, index);
    const std::string storedDescriptor = meta.getValue("creationdescriptor", oxVariant(std::string())).toString();
    descriptors[index] = descriptor;
    state.creationDescriptor = storedDescriptor;
    if (descriptor.empty() || descriptor != storedDescriptor) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "creationdescriptor missmatch for index '" << index << "' got '" << descriptor << "' / '"
            << storedDescriptor << "'";
        return recreate();
    }
    if (textAt(meta, "applicationversion") != definition.applicationVersion || textAt(meta, "sourcedbname") != dbName ||
        textAt(meta, "settingshash") != settingsHash) {
        riverDebug() << dbName << " => index should be recreated, settings or version were updated " << index;
        return recreate();
    }
    if (textAt(meta, "mappinghash") == mappingHash)
        return resume();
    Map difference;
    std::string message;
    if (!compareMapping(stored, definition.mapping, difference, message, true, true, "/")) {
        riverDebug() << dbName << " => index '" << index << "' should be recreated, reason : " << message;
        return recreate();
    }
    if (difference.empty())
        return resume();
    Map newMeta = meta;
    newMeta["mappinghash"] = oxVariant(mappingHash);
    newMeta["mappingrevision"] = oxVariant(definition.mappingRevision);
    storeMappingZip(definition.mapping, newMeta);
    newMeta["lastrefreshseq"] = oxVariant(int64_t(0));
    newMeta["lastrefreshdate"] = oxVariant(std::string());
    difference["_meta"] = oxVariant(newMeta);
    startSeq = CouchSequence(0);
    riverDebug() << dbName << " => update idx '" << index << "' with mapping " << compact(difference);
    if (!HttpPutJsonMap(connection, url("_mapping", "_doc"), difference, nullptr, cancel)) {
        // A cancelled extension says nothing of the index: it is not dropped for it.
        if (stopped())
            return false;
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Fail to update mapping ! " << connection.getLastErrorMsg();
        return recreate();
    }
    return resume();
}

} // namespace

std::string creationDescriptor(const Map& settings, const std::string& indexName)
{
    const std::string date = textAt(settings, indexName + "/settings/index/creation_date");
    const std::string uuid = textAt(settings, indexName + "/settings/index/uuid");
    if (date.empty() || uuid.empty())
        return std::string();
    return date + "_" + uuid;
}

bool setUpDatabaseIndexes(http::HttpConnection& connection, DatabaseJob& job,
                          const CouchToEsRiverManager::Parameters& parameters, CouchSequence& startSeq,
                          std::map<std::string, std::string>& descriptors, const bool* cancel)
{
    // Unknown until the first index tells where it stands.
    startSeq = CouchSequence();
    for (auto& [name, state] : job.indexes) {
        IndexSetUp setUp{connection, parameters, job.dbName, name, state, startSeq, descriptors, cancel, {}, {}};
        if (!setUp.run())
            return false;
    }
    if (!startSeq.isKnown())
        startSeq = CouchSequence(0);
    return true;
}

bool CouchToEsRiverManager::DeleteIndex(const std::string& indexName, http::HttpConnection& connection,
                                        const elasticsearch::ESConnectionParameters& server, int timeoutMs)
{
    return deleteIndex(indexName, connection, server, timeoutMs, nullptr);
}

namespace {

bool deleteIndex(const std::string& indexName, http::HttpConnection& connection,
                 const elasticsearch::ESConnectionParameters& server, int timeoutMs, const bool* cancel)
{
    std::string response;
    http::HttpHelpers::HttpResult result;
    result.body = &response;
    (void)http::HttpHelpers::HttpDelete(connection, server.toUrl(indexName, {}), &result, nullptr, nullptr, cancel);
    if (http::HttpHelpers::IsCancelled(cancel))
        return false;
    if (result.httpCode != 200 && result.httpCode != 404) {
        critical() << "Cannot delete index: " << result.httpCode << " " << response << " "
                   << connection.getLastErrorMsg();
        return false;
    }
    if (result.httpCode == 200)
        riverDebug() << "drop index " << indexName;
    oxTimer timer;
    for (;;) {
        http::HttpHelpers::HttpResult head;
        (void)http::HttpHelpers::HttpHead(connection, server.toUrl(indexName, {}), &head, nullptr, nullptr, cancel);
        if (http::HttpHelpers::IsCancelled(cancel))
            return false;
        if (head.httpCode == 404)
            return true;
        if (head.httpCode != 200) {
            critical() << "Error while waiting for index destruction, head return " << head.httpCode;
            return false;
        }
        if (timer.getElapsedMs() > timeoutMs) {
            critical() << "Error while waiting for index destruction, timeout";
            return false;
        }
        oxThread::msleep(100);
    }
}

} // namespace

bool CouchToEsRiverManager::GetIndexList(http::HttpConnection& connection,
                                         const elasticsearch::ESConnectionParameters& server,
                                         std::map<std::string, std::list<std::string>>& indexes)
{
    indexes.clear();
    Map all;
    http::HttpHelpers::HttpResult result;
    const bool got = HttpGetJsonMap(connection, server.toUrl("_mapping", {}), all, &result);
    if (!got || result.httpCode != 200) {
        critical() << "Fail to retrieve index list " << connection.getLastErrorMsg();
        return false;
    }
    for (const auto& [index, value] : all) {
        const std::string source = textAt(all, index + "/mappings/_doc/_meta/sourcedbname");
        if (!source.empty())
            indexes[source].push_back(index);
    }
    return true;
}

} // namespace ox::couch
