/*
 * Runs ChangesListener against a scripted HTTP server, which replays exact chunks and failures,
 * and against a running Couch-style server. A callback copies what the listener reports into a
 * vector, and the tests drive updateListener until enough events have come or time runs out. They
 * then compare the order of the messages, their parameters and the request targets the server saw.
 * The listener gets the vector as a raw pointer, so each vector is declared ahead of the listener
 * that writes to it and outlives it.
 */
#include "webclient/couch/oxChangesListener.h"
#include "webclient/couch/oxCouchConnectionParameters.h"
#include "webclient/http/oxHttpConnection.h"
#include "webclient/http/oxHttpHelpers.h"
#include "webclient/testsupport/oxTestCouchServer.h"
#include "webclient/testsupport/oxTestHttpServer.h"
#include "webclient/testsupport/oxTestHttpStart.h"
#include "webclient/testsupport/oxTestScriptedHttpServer.h"

#include "crypto/oxBase64.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ox::couch::ChangesListener;
using ox::test::oxTestScriptedAnswer;

// One callback call, with the parameter copied so that it can be checked after the callback has
// returned.
struct FeedEvent {
    ChangesListener::CallbackMsg message;
    ChangesListener::CallbackParam parameter;
};

// The last argument must be the std::vector<FeedEvent> given to startListeningDb, since the cast
// cannot check it.
void recordFeedEvent(ChangesListener::CallbackMsg message, const ChangesListener::CallbackParam& parameter,
                     void* events)
{
    static_cast<std::vector<FeedEvent>*>(events)->push_back({message, parameter});
}

// Reduces the events to their message numbers, so one comparison checks the order, and that
// nothing is missing or extra.
std::vector<int> feedMessages(const std::vector<FeedEvent>& events)
{
    std::vector<int> out;
    for (const FeedEvent& event : events)
        out.push_back(int(event.message));
    return out;
}

// Drives the listener until the condition holds or the time is over.
bool pumpUntil(ChangesListener& listener, const std::function<bool()>& done, int timeoutMs)
{
    // A steady clock keeps the limit right even if the system time is changed during a test.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        listener.updateListener(50);
        if (done())
            return true;
    }
    // One last check after the time is over, which is also the only one when timeoutMs is 0.
    return done();
}

// The condition never holds, so the whole time is spent. Tests use it after the expected events,
// to give an unwanted extra one the chance to appear.
void pumpFor(ChangesListener& listener, int ms)
{
    (void)pumpUntil(
        listener, [] { return false; }, ms);
}

ox::couch::CouchConnectionParameters feedServer(const std::string& url)
{
    return ox::couch::CouchConnectionParameters(ox::Url(url));
}

// changeLine(8, "a") gives {"seq":8,"id":"a","changes":[{"rev":"8-aa"},7]}. The bare 7 is there to
// be an entry that is no object. The caller adds the newline, and the id is pasted in unescaped,
// so it must not need JSON escaping.
std::string changeLine(int seq, const std::string& id, bool deleted = false)
{
    return "{\"seq\":" + std::to_string(seq) + ",\"id\":\"" + id + "\",\"changes\":[{\"rev\":\"" + std::to_string(seq) +
           "-aa\"},7]" + (deleted ? ",\"deleted\":true" : "") + "}";
}

// Gives each test its own server and event list. The listener is a local of the test body, so it
// is gone before these members are.
class ChangesListenerScripted : public ox::test::oxTestHttpStart {
protected:
    ox::test::oxTestScriptedHttpServer server;
    std::vector<FeedEvent> events;
};

TEST_F(ChangesListenerScripted, UnknownSequenceAsksTheDatabaseThenReportsEachLineOnce)
{
    server.script("/db", {{200, {"{\"db_name\":\"db\",\"update_seq\":7}"}}});
    oxTestScriptedAnswer feed;
    // The first chunk holds two empty lines, for which the expected list has a single
    // CM_Heartbeat. The line for sequence 9 is cut in two between the last chunks, and only the
    // second of them ends it.
    feed.chunks = {"\n\n", changeLine(8, "a") + "\n", "{\"seq\":9,\"id\":\"b\",", "\"changes\":[]}\n"};
    feed.chunkDelayMs = 80;
    feed.hold = true;
    server.script("/db/_changes", {feed});
    ChangesListener listener(feedServer(server.url()));
    // The -1 stands for an unknown sequence, so the listener first asks "/db" for its update_seq.
    // The 30 shows up in the feed's target as heartbeat=30000.
    ASSERT_TRUE(listener.startListeningDb("db", -1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 5; }, 5000));
    // Leaves time for a change reported twice to show up before the list is compared.
    pumpFor(listener, 200);
    EXPECT_EQ(feedMessages(events), (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                                      ChangesListener::CM_Heartbeat, ChangesListener::CM_NewChange,
                                                      ChangesListener::CM_NewChange}))
        << "a line split across deliveries comes once, when its newline arrives";
    ASSERT_GE(events.size(), 5u);
    // The start event already carries the update_seq from the "/db" answer, and the feed is then
    // requested with since=7.
    EXPECT_EQ(events[0].parameter.seq, 7);
    EXPECT_EQ(events[3].parameter.docId, "a");
    EXPECT_EQ(events[3].parameter.revs, std::vector<std::string>{"8-aa"}) << "non-object entries are skipped";
    EXPECT_EQ(events[3].parameter.seq, 8);
    EXPECT_EQ(events[3].parameter.dbName, "db");
    EXPECT_EQ(events[4].parameter.docId, "b");
    EXPECT_EQ(events[4].parameter.seq, 9);
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/db", "/db/_changes?feed=continuous&heartbeat=30000&since=7"}));
}

TEST_F(ChangesListenerScripted, DropResumesAfterTheLastSequenceSeen)
{
    oxTestScriptedAnswer first;
    // The third argument marks the change as deleted, which the check on events[2] looks for.
    first.chunks = {changeLine(43, "a", true) + "\n"};
    first.drop = true;
    oxTestScriptedAnswer second;
    second.chunks = {changeLine(44, "b") + "\n"};
    second.hold = true;
    // The two answers serve the first request and the one after the drop.
    server.script("/db/_changes", {first, second});
    ChangesListener listener(feedServer(server.url()));
    ASSERT_TRUE(
        listener.startListeningDb("db", 42, &recordFeedEvent, &events, ChangesListener::RC_IncludeDocs, 10, 30, 1));
    // Seven events are three up to the first change, one for the drop and three for the second
    // connection. The time limit has to cover the retry delay as well.
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 7; }, 8000));
    EXPECT_EQ(feedMessages(events),
              (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                ChangesListener::CM_NewChange, ChangesListener::CM_ListenStopedDueToError,
                                ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                ChangesListener::CM_NewChange}));
    EXPECT_TRUE(events[2].parameter.deleted);
    EXPECT_EQ(events[3].parameter.message, "connection issue");
    // The stop event carries 43, the sequence of the change just seen and not the 42 the feed
    // began with. The second request below repeats it as since=43.
    EXPECT_EQ(events[3].parameter.seq, 43);
    EXPECT_EQ(server.targets(),
              (std::vector<std::string>{"/db/_changes?feed=continuous&include_docs=true&heartbeat=30000&since=42",
                                        "/db/_changes?feed=continuous&include_docs=true&heartbeat=30000&since=43"}));
}

// CouchDB 2 and later: sequences are opaque texts, sent back as they came.
TEST_F(ChangesListenerScripted, TextSequencesOfCouchDB3AreKeptAndSentBackUnchanged)
{
    using ox::couch::CouchSequence;
    // The update_seq is a text here, so the first feed request must carry it as since without
    // reading a number out of it.
    server.script("/db", {{200, {"{\"db_name\":\"db\",\"update_seq\":\"7-g1AAAAFTeJzLYWBg_7\",\"sizes\":{}}"}}});
    // Unlike changeLine, this quotes the sequence and ends the line itself.
    const auto line = [](const std::string& seq, const std::string& id) {
        return "{\"seq\":\"" + seq + "\",\"id\":\"" + id + "\",\"changes\":[{\"rev\":\"1-967a00dff5e02add\"}]}\n";
    };
    oxTestScriptedAnswer first;
    first.chunks = {"\n", line("8-g1AAAAFTeJzLYWBg_8", "a"), "\n", line("9-g1AAAAFTeJzLYWBg_9", "b")};
    first.chunkDelayMs = 50;
    // The drop comes after sequence 9, so the reconnect shows which text the listener kept.
    first.drop = true;
    oxTestScriptedAnswer second;
    second.chunks = {line("10-g1AAAAFTeJzLYWBg_10", "c")};
    second.hold = true;
    server.script("/db/_changes", {first, second});
    oxTestScriptedAnswer updates;
    updates.chunks = {"{\"db_name\":\"db\",\"type\":\"created\",\"seq\":\"1-g1AAAABteJzLYWBg\"}\n", "\n",
                      "{\"db_name\":\"db\",\"type\":\"updated\",\"seq\":\"2-g1AAAABteJzLYWBg\"}\n"};
    updates.chunkDelayMs = 50;
    updates.hold = true;
    server.script("/_db_updates", {updates});
    std::vector<FeedEvent> global;
    ChangesListener listener(feedServer(server.url()));
    // A default CouchSequence plays the part that -1 plays in the other tests: the database is
    // asked for its sequence first.
    ASSERT_TRUE(listener.startListeningDb("db", CouchSequence(), &recordFeedEvent, &events, ChangesListener::RC_None,
                                          10, 30, 1));
    // An empty database name selects the feed of the whole server. Both feeds run in one listener,
    // and each has its own vector to keep their events apart.
    ASSERT_TRUE(listener.startListeningDb("", CouchSequence(), &recordFeedEvent, &global, ChangesListener::RC_None,
                                          10, 30, 1));
    std::vector<FeedEvent> changes;
    ASSERT_TRUE(pumpUntil(
        listener,
        [&] {
            // The condition runs after each update, so the list is built anew each time; otherwise
            // earlier changes would be counted again.
            changes.clear();
            for (const FeedEvent& event : events)
                if (event.message == ChangesListener::CM_NewChange)
                    changes.push_back(event);
            return changes.size() >= 3 && global.size() >= 4 &&
                   global.back().message == ChangesListener::CM_DbUpdated;
        },
        8000));
    EXPECT_EQ(changes[0].parameter.docId, "a");
    EXPECT_EQ(changes[0].parameter.seq, CouchSequence::FromText("8-g1AAAAFTeJzLYWBg_8"));
    EXPECT_EQ(changes[1].parameter.seq, CouchSequence::FromText("9-g1AAAAFTeJzLYWBg_9"));
    EXPECT_EQ(changes[2].parameter.docId, "c");
    EXPECT_EQ(changes[2].parameter.seq, CouchSequence::FromText("10-g1AAAAFTeJzLYWBg_10"));
    EXPECT_EQ(events[0].parameter.seq, CouchSequence::FromText("7-g1AAAAFTeJzLYWBg_7"));
    // A text sequence that was refused would add a second stop event to the one caused by the
    // drop.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const FeedEvent& e) { return e.message == ChangesListener::CM_ListenStopedDueToError; }),
              1)
        << "only the drop; every text sequence was taken";
    std::vector<std::string> changeTargets;
    // The prefix "/db" keeps the database requests and leaves out "/_db_updates". The two feeds
    // run side by side, so the order between them is not fixed.
    for (const std::string& target : server.targets())
        if (target.rfind("/db", 0) == 0)
            changeTargets.push_back(target);
    EXPECT_EQ(changeTargets,
              (std::vector<std::string>{"/db", "/db/_changes?feed=continuous&heartbeat=30000&since=7-g1AAAAFTeJzLYWBg_7",
                                        "/db/_changes?feed=continuous&heartbeat=30000&since=9-g1AAAAFTeJzLYWBg_9"}))
        << "the feed resumes after the last text it saw, unchanged";
    // How many heartbeats arrive depends on timing, so they are taken out before the order is
    // compared.
    std::vector<int> globalMessages = feedMessages(global);
    globalMessages.erase(std::remove(globalMessages.begin(), globalMessages.end(), int(ChangesListener::CM_Heartbeat)),
                         globalMessages.end());
    EXPECT_EQ(globalMessages,
              (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                ChangesListener::CM_DbCreated, ChangesListener::CM_DbUpdated}))
        << "the server feed's text sequences and heartbeats change nothing";
    EXPECT_EQ(global.back().parameter.dbName, "db");
}

// A line that is not JSON is logged and skipped; the feed goes on with the next.
TEST_F(ChangesListenerScripted, ALineThatIsNotJsonIsLoggedAndTheNextOneTaken)
{
    oxTestScriptedAnswer feed;
    // The first line ends inside an open array. It does have its newline, so it is taken as a
    // complete line that fails to parse.
    feed.chunks = {"{\"seq\":12,\"id\":\"a\",\"changes\":[\n", changeLine(13, "b") + "\n"};
    feed.chunkDelayMs = 50;
    feed.hold = true;
    server.script("/db/_changes", {feed});
    ChangesListener listener(feedServer(server.url()));
    ASSERT_TRUE(listener.startListeningDb("db", 11, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 3; }, 5000));
    pumpFor(listener, 200);
    // The broken line leaves no event at all, not even a stop, and the next change follows
    // directly.
    EXPECT_EQ(feedMessages(events), (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                                      ChangesListener::CM_NewChange}));
    EXPECT_EQ(events.back().parameter.docId, "b");
    EXPECT_EQ(events.back().parameter.seq, 13);
    EXPECT_EQ(log.count("Invalid json in change feed"), 1);
    EXPECT_EQ(server.targets().size(), 1u) << "the feed stays connected";
}

TEST_F(ChangesListenerScripted, ServerFeedSplitsTheDesignDocumentPair)
{
    oxTestScriptedAnswer feed;
    // All six lines come in one chunk, so one delivery has to yield several events. The "{}" name
    // and the type "other" are the two that must yield none.
    feed.chunks = {"{\"db_name\":\"{<<\\\"db1\\\">>,<<\\\"_design/a\\\">>}\",\"type\":\"ddoc_updated\"}\n"
                   "{\"db_name\":\"{}\",\"type\":\"ddoc_updated\"}\n"
                   "{\"db_name\":\"dbx\",\"type\":\"created\"}\n{\"db_name\":\"dbx\",\"type\":\"updated\"}\n"
                   "{\"db_name\":\"dbx\",\"type\":\"deleted\"}\n{\"db_name\":\"dbx\",\"type\":\"other\"}\n"};
    feed.hold = true;
    server.script("/_db_updates", {feed});
    ChangesListener listener(feedServer(server.url()));
    ASSERT_TRUE(listener.startListeningDb("", -1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 5, 1));
    EXPECT_TRUE(listener.isListeningGlobalChangeFeed());
    // The old entry shows that getListenedDb replaces the content of the set. The server feed has
    // no database name and is not listed.
    std::set<std::string> names{"stale"};
    listener.getListenedDb(names);
    EXPECT_TRUE(names.empty());
    // The wait ends at five events, while the list below has six. The pump after it leaves time
    // for the last one and for any that should not come.
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 5; }, 5000));
    pumpFor(listener, 100);
    EXPECT_EQ(feedMessages(events),
              (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
                                ChangesListener::CM_DbDesignDocUpdated, ChangesListener::CM_DbCreated,
                                ChangesListener::CM_DbUpdated, ChangesListener::CM_DbDeleted}));
    EXPECT_EQ(events[2].parameter.dbName, "db1");
    EXPECT_EQ(events[2].parameter.docId, "_design/a");
    EXPECT_EQ(events[3].parameter.dbName, "dbx");
    EXPECT_EQ(events[3].parameter.seq, 0);
    // The server feed is requested without since, and the 5 given at the start appears as
    // timeout=5000.
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/_db_updates?feed=continuous&heartbeat=true&timeout=5000"});
}

TEST_F(ChangesListenerScripted, FailuresAreReportedAndRetriedAfterTheDelay)
{
    // One failing answer with the events it must lead to and the message text of the last of them.
    struct Row {
        const char* name;
        oxTestScriptedAnswer answer;
        std::vector<int> messages;
        std::string message;
    };
    // A 404 ends in CM_ListenStopedDbMissing, with or without an error line, and the other
    // failures in CM_ListenStopedDueToError. When the body has a JSON error line, its "error"
    // value gives the message; otherwise the status code does. The last row fails although its
    // status is 200.
    const Row rows[] = {
        {"401 with an error line",
         {401, {"{\"error\":\"unauthorized\",\"reason\":\"Name or password is incorrect.\"}\n"}},
         {ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
          ChangesListener::CM_ListenStopedDueToError},
         "Change feed error : unauthorized"},
        {"missing database file",
         {404, {"{\"error\":\"not_found\",\"reason\":\"no_db_file\"}\n"}},
         {ChangesListener::CM_StartListening, ChangesListener::CM_Listening, ChangesListener::CM_ListenStopedDbMissing},
         "Change feed error : not_found"},
        {"500 without an error line",
         {500, {"oops"}},
         {ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
          ChangesListener::CM_ListenStopedDueToError},
         "Http error 500 while listening change feed"},
        {"404 without an error line",
         {404, {}},
         {ChangesListener::CM_StartListening, ChangesListener::CM_Listening, ChangesListener::CM_ListenStopedDbMissing},
         "Http error 404 while listening change feed"},
        {"negative sequence",
         {200, {"{\"seq\":-3,\"id\":\"a\"}\n"}, 0, false, true},
         {ChangesListener::CM_StartListening, ChangesListener::CM_Listening,
          ChangesListener::CM_ListenStopedDueToError},
         "Invalid seq id in change feed : '-3'"},
    };
    for (const Row& row : rows) {
        // A new server for each row, so that the request count starts from zero.
        ox::test::oxTestScriptedHttpServer scripted;
        scripted.script("/db/_changes", {row.answer});
        std::vector<FeedEvent> got;
        ChangesListener listener(feedServer(scripted.url()));
        ASSERT_TRUE(listener.startListeningDb("db", 5, &recordFeedEvent, &got, ChangesListener::RC_None, 10, 30, 1));
        (void)pumpUntil(
            listener, [&] { return got.size() >= row.messages.size(); }, 3000);
        // One request only within the retry delay: no reconnection storm.
        pumpFor(listener, 800);
        EXPECT_EQ(feedMessages(got), row.messages) << "case " << row.name;
        // The check for an empty list lets a row without events fail its comparison; back() on an
        // empty vector is undefined.
        EXPECT_EQ(got.empty() ? "" : got.back().parameter.message, row.message) << "case " << row.name;
        // A failure must not move the position: the feed still stands at 5, even after the line
        // with sequence -3.
        EXPECT_EQ(got.empty() ? 0 : got.back().parameter.seq, 5) << "case " << row.name;
        EXPECT_EQ(scripted.targets().size(), 1u) << "case " << row.name;
        (void)pumpUntil(
            listener, [&] { return scripted.targets().size() >= 2; }, 4000);
        EXPECT_EQ(scripted.targets().size(), 2u) << "case " << row.name << ": retried after the delay";
    }
}

// Both feeds fail before any change feed is requested, while the update sequence is being looked
// up, so the failure is their first event and no CM_StartListening comes before it.
TEST_F(ChangesListenerScripted, UpdateSequenceFailuresReportTheirCause)
{
    server.script("/db", {{404, {"{\"error\":\"not_found\",\"reason\":\"missing\"}"}}});
    // This answer is a valid 200 but lacks update_seq, which is a different cause from the 404
    // above.
    server.script("/bad", {{200, {"{\"db_name\":\"bad\"}"}}});
    std::vector<FeedEvent> bad;
    ChangesListener listener(feedServer(server.url()));
    ASSERT_TRUE(listener.startListeningDb("db", -1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(listener.startListeningDb("bad", -1, &recordFeedEvent, &bad, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return !events.empty() && !bad.empty(); }, 3000));
    EXPECT_EQ(events[0].message, ChangesListener::CM_ListenStopedDbMissing);
    EXPECT_EQ(events[0].parameter.message, "Http error 404 while retrieving update seq");
    EXPECT_EQ(bad[0].message, ChangesListener::CM_ListenStopedDueToError);
    EXPECT_EQ(bad[0].parameter.message, "invalid update seq");
    // No sequence was obtained, so the event still carries the -1 given at the start.
    EXPECT_EQ(bad[0].parameter.seq, -1);
}

TEST_F(ChangesListenerScripted, RefusedConnectionFailsTheStart)
{
    ChangesListener listener(feedServer("http://127.0.0.1:" + std::to_string(ox::test::closedTestPort())));
    // The start returns true although nothing can be reached. It only registers the feed, and the
    // refusal comes later as an event while the listener is pumped.
    ASSERT_TRUE(listener.startListeningDb("db", 5, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 2; }, 3000));
    // A connection that was never made ends in CM_FailToStartListening, whereas one lost after
    // CM_Listening is reported as stopped.
    EXPECT_EQ(feedMessages(events),
              (std::vector<int>{ChangesListener::CM_StartListening, ChangesListener::CM_FailToStartListening}));
    EXPECT_EQ(events[1].parameter.message, "connection issue");
    EXPECT_EQ(log.count("Couch changes listener connection issue ("), 1);
}

TEST_F(ChangesListenerScripted, OverlongLineFailsTheFeedInsteadOfGrowing)
{
    oxTestScriptedAnswer feed;
    // Neither chunk has a newline, so both belong to one line. Each stays below the limit, and
    // only together do they pass it: for a limit of 10 they would be 5 and 6 bytes, 11 in all.
    feed.chunks = {std::string(ChangesListener::kMaxLineBytes / 2, 'x'),
                   std::string(ChangesListener::kMaxLineBytes / 2 + 1, 'x')};
    feed.hold = true;
    server.script("/db/_changes", {feed});
    ChangesListener listener(feedServer(server.url()));
    ASSERT_TRUE(listener.startListeningDb("db", 5, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 3; }, 20000));
    EXPECT_EQ(events[2].message, ChangesListener::CM_ListenStopedDueToError);
    EXPECT_EQ(log.count("Change feed line of db exceeds"), 1);
}

TEST_F(ChangesListenerScripted, CredentialsTravelAsOptionsNotInTheUrlText)
{
    oxTestScriptedAnswer feed;
    feed.hold = true;
    server.script("/db/_changes", {feed});
    ox::Url url(server.url());
    // The password contains ":" and "@", which would be taken for separators if it were pasted raw
    // into the URL.
    url.setCredentialsOnHttpHeaders("reader", "s3cr:t@x");
    ChangesListener listener{ox::couch::CouchConnectionParameters(url)};
    ASSERT_TRUE(listener.startListeningDb("db", 1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 2; }, 3000));
    std::string expected;
    // 15 is the length of "reader:s3cr:t@x": six for the user, one for the colon and eight for the
    // password.
    ASSERT_TRUE(ox::base64Encode("reader:s3cr:t@x", 15, expected, ox::Standard));
    EXPECT_EQ(server.authorizations(), std::vector<std::string>{"Basic " + expected});
    // Searching for the first four characters also finds the password in its encoded form, as only
    // the ":" and "@" after them would change.
    for (const auto& record : log.records())
        EXPECT_EQ(record.text.find("s3cr"), std::string::npos) << record.text;
}

TEST_F(ChangesListenerScripted, FeedsAreNamedOnceAndParametersWaitForThem)
{
    ChangesListener listener;
    EXPECT_TRUE(listener.setConnectionParameters(feedServer(server.url())));
    // The callback may be null here because this test never calls updateListener, so no event is
    // delivered.
    EXPECT_TRUE(listener.startListeningDb("a", 0, nullptr, nullptr, ChangesListener::RC_None, 10, 30, 1));
    EXPECT_FALSE(listener.startListeningDb("a", 0, nullptr, nullptr, ChangesListener::RC_None, 10, 30, 1));
    // Connection parameters are refused as long as a feed is registered and accepted again once it
    // is stopped, as the same call further down shows.
    EXPECT_FALSE(listener.setConnectionParameters(feedServer(server.url())));
    EXPECT_TRUE(listener.isListeningDb("a"));
    EXPECT_FALSE(listener.isListeningGlobalChangeFeed());
    EXPECT_TRUE(listener.pauseListeningDb("a", true));
    EXPECT_FALSE(listener.pauseListeningDb("b", true));
    EXPECT_FALSE(listener.stopListeningDb("b"));
    EXPECT_TRUE(listener.stopListeningDb("a"));
    EXPECT_TRUE(listener.setConnectionParameters(feedServer(server.url())));
    EXPECT_EQ(ChangesListener::CallbackMsgToString(ChangesListener::CM_Heartbeat), "CM_Heartbeat");
    // A number outside the known messages must give the fallback text.
    EXPECT_EQ(ChangesListener::CallbackMsgToString(ChangesListener::CallbackMsg(11)), "Unknown CallbackMsg enum");
}

TEST_F(ChangesListenerScripted, UntrustedPeerIsRefusedUnlessVerificationIsOff)
{
    ox::test::startOxHttpTrusting(false);
    ox::test::oxTestHttpServer tls(true);
    ASSERT_NE(tls.port(), 0);
    // The default is set before the listener is built, and switched in the same order for the
    // second half.
    ox::SetVerifySSLCertByDefault(true);
    {
        // The inner block ends this listener before the events are cleared and the default
        // changes, so it cannot add to the second run.
        ChangesListener listener(feedServer(tls.url("")));
        ASSERT_TRUE(listener.startListeningDb("db", 1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
        ASSERT_TRUE(pumpUntil(
            listener, [&] { return events.size() >= 2; }, 5000));
        EXPECT_EQ(events[1].message, ChangesListener::CM_FailToStartListening);
        // The expected text is taken from libcurl itself, because its wording may differ between
        // versions.
        EXPECT_EQ(events[1].parameter.message, std::string("Curl error (") +
                                                   curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION) +
                                                   ") while listening change feed");
    }
    events.clear();
    ox::SetVerifySSLCertByDefault(false);
    ChangesListener listener(feedServer(tls.url("")));
    ASSERT_TRUE(listener.startListeningDb("db", 1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 2; }, 5000));
    // With verification off the same server is accepted, so the second event is CM_Listening and
    // not a failure.
    EXPECT_EQ(events[1].message, ChangesListener::CM_Listening);
}

// The same listener against pouchdb-server.
class ChangesListenerCouch : public ox::test::oxTestHttpStart {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // base address.
    void SetUp() override
    {
        oxTestHttpStart::SetUp();
        base = ox::test::couchTestServerUrl();
        ASSERT_FALSE(base.empty()) << "the CouchDB fixture (OxHttpCouch) did not run";
    }

    // Sends one request and returns true only if it went through and the status is below 300. A
    // method other than PUT or DELETE returns false without sending anything. The answer pointer
    // may stay null when the caller does not need the body.
    bool call(const char* method, const std::string& path, const std::string& body, std::string* answer = nullptr)
    {
        ox::http::HttpHelpers::HttpResult result;
        result.body = answer;
        const ox::Url url(base + path);
        const std::string m = method;
        if (m == "PUT")
            return ox::http::HttpHelpers::HttpPutJson(connection, url, body.data(), body.size(), 0, &result) &&
                   result.httpCode < 300;
        if (m == "DELETE")
            return ox::http::HttpHelpers::HttpDelete(connection, url, &result) && result.httpCode < 300;
        return false;
    }

    std::string base;
    ox::http::HttpConnection connection;
};

TEST_F(ChangesListenerCouch, EachPutAndDeleteComesOnce)
{
    // A name of its own for each run keeps databases left by earlier runs out of the way.
    const std::string db = ox::test::uniqueCouchDbName("feed");
    ASSERT_TRUE(call("PUT", "/" + db, ""));
    ASSERT_TRUE(call("PUT", "/" + db + "/before", "{\"v\":0}"));
    std::vector<FeedEvent> events;
    ChangesListener listener(feedServer(base));
    // The heartbeat value is 1 here and not 30, so that at least one heartbeat falls within the
    // short run and can be checked at the end.
    ASSERT_TRUE(listener.startListeningDb(db, -1, &recordFeedEvent, &events, ChangesListener::RC_None, 10, 1, 1));
    // The feed has to be listening before the next writes. A document written before the update
    // sequence is read would count as old and never be reported.
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return events.size() >= 2; }, 5000));
    std::string answer;
    ASSERT_TRUE(call("PUT", "/" + db + "/a", "{\"v\":1}", &answer));
    ASSERT_TRUE(call("PUT", "/" + db + "/b", "{\"v\":2}"));
    // The 7 skips the characters "rev":" including their quotes. The 34 covers a first revision:
    // "1-" and 32 hexadecimal digits. The delete needs this revision to be accepted.
    const std::string rev = answer.substr(answer.find("\"rev\":\"") + 7, 34);
    ASSERT_TRUE(call("DELETE", "/" + db + "/a?rev=" + rev, ""));
    std::vector<FeedEvent> changes;
    ASSERT_TRUE(pumpUntil(
        listener,
        [&] {
            // Heartbeats arrive between the changes, so the total number of events says nothing;
            // only the changes are counted, from scratch on each call.
            changes.clear();
            for (const FeedEvent& event : events) {
                if (event.message == ChangesListener::CM_NewChange)
                    changes.push_back(event);
            }
            return changes.size() >= 3;
        },
        5000));
    // Gives a repeated change time to appear and a heartbeat time to arrive.
    pumpFor(listener, 1500);
    std::vector<std::string> seen;
    for (const FeedEvent& event : events) {
        if (event.message == ChangesListener::CM_NewChange)
            seen.push_back(event.parameter.docId + (event.parameter.deleted ? " deleted" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a deleted"}))
        << "the document written before the start is not reported";
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const FeedEvent& e) { return e.message == ChangesListener::CM_Heartbeat; }),
              1);
}

TEST_F(ChangesListenerCouch, MissingDatabaseIsReportedAsMissing)
{
    std::vector<FeedEvent> events;
    ChangesListener listener(feedServer(base));
    // The database is never created. With -1 its update sequence is asked for first, so the
    // missing database is already the first event.
    ASSERT_TRUE(listener.startListeningDb(ox::test::uniqueCouchDbName("absent"), -1, &recordFeedEvent, &events,
                                          ChangesListener::RC_None, 10, 30, 1));
    ASSERT_TRUE(pumpUntil(
        listener, [&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events[0].message, ChangesListener::CM_ListenStopedDbMissing);
}

} // namespace
