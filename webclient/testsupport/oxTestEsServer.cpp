#include "webclient/testsupport/oxTestEsServer.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include "json/Json2Variant.h"

#include "system/oxVariant.h"

#include <httplib.h>

#include <atomic>
#include <chrono>

namespace ox::test {

using Map = oxVariant::oxVariantMapImpl;

struct oxTestEsServer::Index {
    Map settings;
    Map mapping;
    std::string creationDate;
    std::string uuid;
    std::map<std::string, std::string> documents;
};

struct oxTestEsServer::State {
    mutable std::mutex mutex;
    std::map<std::string, Index> indexes;
    std::vector<std::string> requests;
    std::set<std::string> failingIds;
    int failingBulks = 0;
    std::vector<std::string> searchBodies;
    uint64_t counter = 0;
    // Requests whose "METHOD /path" holds this wait, unanswered, until released or stopped.
    std::string heldPart;
    int heldNow = 0;
    bool stopping = false;

    void create(const std::string& name, const Map& settings, const Map& mapping)
    {
        Index index;
        index.settings = settings;
        index.mapping = mapping;
        ++counter;
        index.creationDate = std::to_string(1700000000000 + counter);
        index.uuid = "uuid" + std::to_string(counter) + "x" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
        indexes[name] = std::move(index);
    }
};

namespace {

std::string toJson(const Map& map)
{
    std::string text;
    (void)json::Json2Variant::Convert(map, text, false);
    return text;
}

void answer(httplib::Response& res, int status, const Map& body)
{
    res.status = status;
    res.set_content(toJson(body), "application/json; charset=UTF-8");
}

void notFound(httplib::Response& res, const std::string& index)
{
    Map body;
    body.editValuePath("error/type") = oxVariant("index_not_found_exception");
    body.editValuePath("error/index") = oxVariant(index);
    body["status"] = oxVariant(int64_t(404));
    answer(res, 404, body);
}

Map acknowledged()
{
    Map body;
    body["acknowledged"] = oxVariant(true);
    return body;
}

Map mapAt(const Map& map, const char* key)
{
    const auto at = map.find(key);
    return at != map.end() && at->second.getType() == oxVariant::MAP ? at->second.getMap() : Map();
}

// Adds the properties a mapping update names; existing ones are kept.
void mergeProperties(Map& target, const Map& update)
{
    oxVariant& properties = target["properties"];
    if (properties.getType() != oxVariant::MAP)
        properties.setType(oxVariant::MAP);
    for (const auto& [name, value] : update) {
        auto at = properties.editMap().find(name);
        if (at == properties.editMap().end() || value.getType() != oxVariant::MAP ||
            at->second.getType() != oxVariant::MAP) {
            properties.editMap()[name] = value;
            continue;
        }
        const Map sub = mapAt(value.getMap(), "properties");
        if (!sub.empty())
            mergeProperties(at->second.editMap(), sub);
    }
}

} // namespace

oxTestEsServer::oxTestEsServer() : mState(std::make_unique<State>()), mServer(std::make_unique<httplib::Server>())
{
    State& state = *mState;
    httplib::Server& server = *mServer;
    // Recorded before the answer goes out: a client that reads the record
    // right after its request must find it there.
    server.set_pre_routing_handler([&state](const httplib::Request& req, httplib::Response&) {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.requests.push_back(req.method + " " + req.path);
        const auto held = [&] {
            const std::string& suffix = state.heldPart;
            return !state.stopping && !suffix.empty() &&
                   (req.method + " " + req.path).find(suffix) != std::string::npos;
        };
        if (held()) {
            ++state.heldNow;
            while (held()) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lock.lock();
            }
            --state.heldNow;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(R"(/_mapping)", [&state](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        Map body;
        for (const auto& [name, index] : state.indexes)
            body.editValuePath(name + "/mappings/_doc") = oxVariant(index.mapping);
        answer(res, 200, body);
    });
    server.Get(R"(/_cluster/health/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        if (!state.indexes.count(name))
            return notFound(res, name);
        Map body;
        body["status"] = oxVariant("green");
        answer(res, 200, body);
    });
    server.Get(R"(/([^/_][^/]*)/_mapping)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        const auto at = state.indexes.find(name);
        if (at == state.indexes.end())
            return notFound(res, name);
        Map body;
        body.editValuePath(name + "/mappings/_doc") = oxVariant(at->second.mapping);
        answer(res, 200, body);
    });
    server.Put(R"(/([^/_][^/]*)/_mapping/_doc)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        const auto at = state.indexes.find(name);
        if (at == state.indexes.end())
            return notFound(res, name);
        Map update;
        if (!json::Json2Variant::Convert(req.body.data(), req.body.size(), update)) {
            res.status = 400;
            return;
        }
        Index& index = at->second;
        const Map properties = mapAt(update, "properties");
        if (!properties.empty()) {
            // Elasticsearch accepts new fields only; changing a field's type is refused.
            mergeProperties(index.mapping, properties);
        }
        if (update.contains("_meta"))
            index.mapping["_meta"] = update["_meta"];
        answer(res, 200, acknowledged());
    });
    server.Get(R"(/([^/_][^/]*)/_settings)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        const auto at = state.indexes.find(name);
        if (at == state.indexes.end())
            return notFound(res, name);
        Map indexSettings = mapAt(at->second.settings, "index");
        for (const auto& [key, value] : at->second.settings) {
            if (key != "index")
                indexSettings[key] = oxVariant(value.toString());
        }
        indexSettings["creation_date"] = oxVariant(at->second.creationDate);
        indexSettings["uuid"] = oxVariant(at->second.uuid);
        indexSettings["provided_name"] = oxVariant(name);
        Map body;
        body.editValuePath(name + "/settings/index") = oxVariant(indexSettings);
        answer(res, 200, body);
    });
    server.Post(R"(/([^/_][^/]*)/_refresh)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        if (!state.indexes.count(name))
            return notFound(res, name);
        Map body;
        body.editValuePath("_shards/total") = oxVariant(int64_t(2));
        body.editValuePath("_shards/successful") = oxVariant(int64_t(1));
        body.editValuePath("_shards/failed") = oxVariant(int64_t(0));
        answer(res, 200, body);
    });
    server.Post(R"(/([^/_][^/]*)/_doc/_bulk)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        if (state.failingBulks > 0) {
            --state.failingBulks;
            res.status = 500;
            res.set_content("{\"error\":\"injected\"}", "application/json");
            return;
        }
        auto at = state.indexes.find(name);
        if (at == state.indexes.end()) {
            // Elasticsearch 6 creates a missing index on a bulk write; the river must never rely on it.
            state.create(name, Map(), Map());
            at = state.indexes.find(name);
        }
        Index& index = at->second;
        oxVariant::oxVariantListImpl items;
        bool errors = false;
        size_t position = 0;
        const std::string& text = req.body;
        const auto nextLine = [&](std::string& line) {
            if (position >= text.size())
                return false;
            size_t end = text.find('\n', position);
            if (end == std::string::npos)
                end = text.size();
            line = text.substr(position, end - position);
            position = end + 1;
            return true;
        };
        std::string line;
        while (nextLine(line)) {
            if (line.empty())
                continue;
            Map action;
            if (!json::Json2Variant::Convert(line.data(), line.size(), action) || action.size() != 1) {
                res.status = 400;
                res.set_content("{\"error\":\"bad action line\"}", "application/json");
                return;
            }
            const std::string verb = action.begin()->first;
            const std::string id = action.begin()->second.getMap().getValue("_id").toString();
            Map result;
            result["_id"] = oxVariant(id);
            result["_index"] = oxVariant(name);
            if (verb == "index") {
                std::string source;
                if (!nextLine(source)) {
                    res.status = 400;
                    return;
                }
                Map document;
                if (state.failingIds.count(id) ||
                    !json::Json2Variant::Convert(source.data(), source.size(), document)) {
                    result["status"] = oxVariant(int64_t(400));
                    result.editValuePath("error/type") = oxVariant("mapper_parsing_exception");
                    errors = true;
                } else {
                    const bool existed = index.documents.count(id) != 0;
                    index.documents[id] = source;
                    result["status"] = oxVariant(int64_t(existed ? 200 : 201));
                    result["result"] = oxVariant(existed ? "updated" : "created");
                }
            } else if (verb == "delete") {
                const bool existed = index.documents.erase(id) != 0;
                result["status"] = oxVariant(int64_t(existed ? 200 : 404));
                result["result"] = oxVariant(existed ? "deleted" : "not_found");
            } else {
                res.status = 400;
                return;
            }
            Map item;
            item[verb] = oxVariant(result);
            items.push_back(oxVariant(item));
        }
        Map body;
        body["took"] = oxVariant(int64_t(1));
        body["errors"] = oxVariant(errors);
        body["items"] = oxVariant(items);
        answer(res, 200, body);
    });
    // Documents by id, as the document getter asks for them: should-clauses
    // of an id list, each with an optional filter on the source's "type".
    server.Post(R"(/([^/_][^/]*)/_search)", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        state.searchBodies.push_back(req.body);
        const std::string name = req.matches[1];
        const auto at = state.indexes.find(name);
        if (at == state.indexes.end())
            return notFound(res, name);
        Map query;
        if (!json::Json2Variant::Convert(req.body.data(), req.body.size(), query)) {
            res.status = 400;
            return;
        }
        std::map<std::string, std::string> hits;
        for (const oxVariant& clause : query.getValuePath("query/bool/should").toList()) {
            const Map fields = clause.toMap();
            const oxVariant type = fields.getValuePath("bool/filter/term/type");
            for (const std::string& id : fields.getValuePath("bool/must/terms/id").toStringList()) {
                const auto document = at->second.documents.find(id);
                if (document == at->second.documents.end())
                    continue;
                Map source;
                (void)json::Json2Variant::Convert(document->second.data(), document->second.size(), source);
                if (type.getType() == oxVariant::UNKNOWN || source.getValue("type") == type)
                    hits[id] = document->second;
            }
        }
        std::string body = "{\"took\":1,\"hits\":{\"total\":" + std::to_string(hits.size()) + ",\"hits\":[";
        bool first = true;
        for (const auto& [id, source] : hits) {
            body +=
                std::string(first ? "" : ",") + "{\"_id\":\"" + id + "\",\"_score\":1.0,\"_source\":" + source + "}";
            first = false;
        }
        body += "]}}";
        res.status = 200;
        res.set_content(body, "application/json; charset=UTF-8");
    });
    server.Get(R"(/([^/_][^/]*))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        const auto at = state.indexes.find(name);
        if (at == state.indexes.end())
            return notFound(res, name);
        Map body;
        body.editValuePath(name + "/mappings/_doc") = oxVariant(at->second.mapping);
        answer(res, 200, body);
    });
    server.Put(R"(/([^/_][^/]*))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        if (state.indexes.count(name)) {
            Map body;
            body.editValuePath("error/type") = oxVariant("resource_already_exists_exception");
            body["status"] = oxVariant(int64_t(400));
            return answer(res, 400, body);
        }
        Map request;
        if (!req.body.empty() && !json::Json2Variant::Convert(req.body.data(), req.body.size(), request)) {
            res.status = 400;
            return;
        }
        const Map mappings = mapAt(request, "mappings");
        state.create(name, mapAt(request, "settings"), mapAt(mappings, "_doc"));
        answer(res, 200, acknowledged());
    });
    server.Delete(R"(/([^/_][^/]*))", [&state](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(state.mutex);
        const std::string name = req.matches[1];
        if (!state.indexes.erase(name))
            return notFound(res, name);
        answer(res, 200, acknowledged());
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    mPort = port > 0 ? uint16_t(port) : 0;
    if (mPort)
        mThread = std::thread([&server]() { server.listen_after_bind(); });
}

oxTestEsServer::~oxTestEsServer()
{
    {
        const std::lock_guard<std::mutex> lock(mState->mutex);
        mState->stopping = true;
    }
    stopTestServer(*mServer, mThread);
}

void oxTestEsServer::holdRequests(const std::string& pathPart)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->heldPart = pathPart;
}

int oxTestEsServer::heldRequests() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->heldNow;
}

std::string oxTestEsServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(mPort);
}

std::map<std::string, std::string> oxTestEsServer::documents(const std::string& index) const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    const auto at = mState->indexes.find(index);
    return at == mState->indexes.end() ? std::map<std::string, std::string>() : at->second.documents;
}

bool oxTestEsServer::hasIndex(const std::string& index) const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->indexes.count(index) != 0;
}

std::string oxTestEsServer::metaJson(const std::string& index) const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    const auto at = mState->indexes.find(index);
    if (at == mState->indexes.end())
        return std::string();
    return toJson(mapAt(at->second.mapping, "_meta"));
}

std::vector<std::string> oxTestEsServer::searchBodies() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->searchBodies;
}

std::vector<std::string> oxTestEsServer::requests() const
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    return mState->requests;
}

void oxTestEsServer::clearRequests()
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->requests.clear();
}

void oxTestEsServer::failBulks(int count)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->failingBulks = count;
}

void oxTestEsServer::failItemsFor(const std::string& id)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->failingIds.insert(id);
}

void oxTestEsServer::clearItemFailures()
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->failingIds.clear();
}

void oxTestEsServer::recreateBehindBack(const std::string& index)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    const auto at = mState->indexes.find(index);
    if (at == mState->indexes.end())
        return;
    const Map settings = at->second.settings;
    const Map mapping = at->second.mapping;
    mState->create(index, settings, mapping);
}

void oxTestEsServer::createForeignIndex(const std::string& index)
{
    const std::lock_guard<std::mutex> lock(mState->mutex);
    mState->create(index, Map(), Map());
}

} // namespace ox::test
