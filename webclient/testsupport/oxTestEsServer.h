#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace ox::test {

// The project's own Elasticsearch stand-in (no real server can be had
// here): an in-process cpp-httplib server on 127.0.0.1 that answers exactly
// the river's and the document getter's calls in Elasticsearch 6 shapes:
// index PUT/HEAD/DELETE, mapping GET/PUT, settings with creation_date and
// uuid, _mapping, cluster health, NDJSON _bulk with item results, _refresh
// and _search by ids. Switches inject failures.
class oxTestEsServer {
public:
    oxTestEsServer();
    ~oxTestEsServer();
    oxTestEsServer(const oxTestEsServer&) = delete;
    oxTestEsServer& operator=(const oxTestEsServer&) = delete;

    uint16_t port() const { return mPort; }
    std::string url() const;

    // The stored sources of an index by id (empty when the index is missing).
    std::map<std::string, std::string> documents(const std::string& index) const;
    bool hasIndex(const std::string& index) const;
    // The "_meta" object of the index's mapping, as compact JSON ("" when missing).
    std::string metaJson(const std::string& index) const;
    // "METHOD /target" of every request so far.
    std::vector<std::string> requests() const;
    void clearRequests();
    // The bodies of the _search requests so far.
    std::vector<std::string> searchBodies() const;

    // The next count bulk requests answer 500.
    void failBulks(int count);
    // Bulk items for this id fail (status 400 with an error) until cleared.
    void failItemsFor(const std::string& id);
    void clearItemFailures();
    // Re-creates the index with a new uuid and nothing in it, as another program could.
    void recreateBehindBack(const std::string& index);
    // Creates an index without the river's metadata.
    void createForeignIndex(const std::string& index);
    // Requests whose "METHOD /path" holds the text get no answer until
    // another text (an empty one releases all) is given or the server stops.
    void holdRequests(const std::string& pathPart);
    // Requests held at this moment.
    int heldRequests() const;

private:
    struct Index;
    struct State;

    std::unique_ptr<State> mState;
    std::unique_ptr<httplib::Server> mServer;
    std::thread mThread;
    uint16_t mPort = 0;
};

} // namespace ox::test
