/*
 * These tests drive a named pipe server and its clients over real sockets, with the 'pumpUntil'
 * helper turning the event loop by hand. A server must listen before a client connects, and an
 * accepted connection is then handed out as a separate pipe object owned by the caller. Bytes move
 * only while an end is pumped, so each transfer alternates pumping with reading. The tests cover a
 * transfer between two processes, who may hold a name, the limit on pending connections, and the
 * buffer bounds with the state left after a close.
 */
#include "system/oxNamedPipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ox::oxNamedPipe;
using ox::oxNamedPipeServer;

std::string uniqueName(const char* what)
{
    // The process id keeps simultaneous test runs apart. The blank and the slash make every test
    // also cover a name that could not serve as a plain file name.
    return std::string("ox test/") + what + "_" + std::to_string(::getpid());
}

// Pumps both ends until pred holds or about 5 s have passed.
template <class Pred>
bool pumpUntil(std::vector<oxNamedPipe*> pipes, Pred pred)
{
    // The predicate is checked after each pass and never before the first, so at least one pump
    // always happens. Predicates may therefore read from the pipes as a side effect, as several
    // callers do.
    for (int i = 0; i < 5000; ++i) {
        for (oxNamedPipe* pipe : pipes)
            pipe->processNamedPipeEvents(1, true);
        if (pred())
            return true;
    }
    return false;
}

std::vector<char> pattern(size_t size)
{
    std::vector<char> bytes(size);
    // The values run 7, 138, 13 and so on. Because 131 is odd, all 256 byte values appear before
    // the sequence repeats, so a dropped or doubled byte shifts the rest and shows up in a
    // comparison.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

TEST(NamedPipeTransfer, BytesCrossBetweenTwoProcesses)
{
    const std::string name = uniqueName("cross");
    oxNamedPipeServer server;
    // Listening starts before the fork, so the child's single connection attempt cannot come too
    // early.
    ASSERT_TRUE(server.listenUtf8(name));
    struct stat st {};
    const std::string path = oxNamedPipeServer::SocketPathForName(name);
    ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the rendezvous folder is private";

    const std::vector<char> payload = pattern(100000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Client: send the payload, then wait for the answer and echo its length.
        oxNamedPipe client;
        // The child leaves through _exit, so it neither runs the destructor of its inherited
        // server copy nor continues into the test framework. Code 10 means no connection and 11
        // means no answer.
        if (!client.connectToNamedPipeServerUtf8(name))
            ::_exit(10);
        size_t sent = 0;
        std::string answer;
        for (int i = 0; i < 20000 && answer != "done"; ++i) {
            // A write may accept only part of the data, so 'sent' advances by the accepted count
            // and the next pass offers the remainder. The loop must go on after the last byte is
            // accepted, because pumping also sends what is buffered and brings in the answer.
            if (sent < payload.size())
                sent += client.writeNamedPipeData(payload.data() + sent, payload.size() - sent);
            client.processNamedPipeEvents(1, true);
            char buffer[16];
            const uint64_t got = client.readNamedPipeData(buffer, sizeof(buffer));
            answer.append(buffer, got);
        }
        ::_exit(answer == "done" ? 0 : 11);
    }

    ASSERT_TRUE(server.waitForNewConnection(5000));
    std::unique_ptr<oxNamedPipe> connection = server.getNextPendingConnection();
    ASSERT_TRUE(connection);
    EXPECT_FALSE(server.hasPendingConnections());
    std::vector<char> received;
    // The payload of 100000 bytes is far larger than the 10240-byte default buffer, so it arrives
    // in portions. Reading until nothing is left on each pass makes room for the next portion.
    ASSERT_TRUE(pumpUntil({connection.get()}, [&] {
        char buffer[4096];
        uint64_t got;
        while ((got = connection->readNamedPipeData(buffer, sizeof(buffer))) > 0)
            received.insert(received.end(), buffer, buffer + got);
        return received.size() >= payload.size();
    }));
    EXPECT_EQ(received, payload);
    EXPECT_EQ(connection->writeNamedPipeData("done", 4), 4u);
    EXPECT_TRUE(pumpUntil({connection.get()}, [&] { return connection->isReadChannelClosed(); }))
        << "the client ends once it has the answer";
    int status = 0;
    // Collecting the child yields its exit code, which tells whether its side succeeded, and
    // leaves no ended process behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NamedPipeServer, ListeningRules)
{
    const std::string name = uniqueName("rules");
    oxNamedPipeServer server;
    // An empty name is refused without using up the object: the same server listens successfully
    // right after.
    EXPECT_FALSE(server.listenUtf8(""));
    ASSERT_TRUE(server.listenUtf8(name));
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.getServerNameUtf8(), name);
    EXPECT_FALSE(server.listenUtf8(name)) << "already listening";
    oxNamedPipeServer rival;
    EXPECT_FALSE(rival.listenUtf8(name)) << "a live server keeps its name";

    bool timedOut = false;
    EXPECT_FALSE(server.waitForNewConnection(10, &timedOut));
    EXPECT_TRUE(timedOut);

    // Pending connections beyond the maximum wait in the backlog for the pump,
    // but waitForNewConnection still takes them.
    server.setMaxPendingConnections(1);
    oxNamedPipe first;
    oxNamedPipe second;
    ASSERT_TRUE(first.connectToNamedPipeServerUtf8(name));
    ASSERT_TRUE(second.connectToNamedPipeServerUtf8(name));
    for (int i = 0; i < 100 && !server.hasPendingConnections(); ++i)
        server.processPipeServerEvents(10);
    ASSERT_TRUE(server.hasPendingConnections());
    std::unique_ptr<oxNamedPipe> a = server.getNextPendingConnection();
    // With a maximum of one, the second client may still sit in the backlog, so an empty result is
    // allowed here and the explicit wait below fetches it.
    std::unique_ptr<oxNamedPipe> b = server.getNextPendingConnection();
    EXPECT_TRUE(a);
    if (!b) {
        ASSERT_TRUE(server.waitForNewConnection(1000));
        b = server.getNextPendingConnection();
    }
    EXPECT_TRUE(b);
    EXPECT_FALSE(server.getNextPendingConnection());

    server.closeNamedPipeServer();
    EXPECT_FALSE(server.isListening());
    oxNamedPipe late;
    EXPECT_FALSE(late.connectToNamedPipeServerUtf8(name));
    // The same rival that was refused earlier now succeeds, so a failed attempt does not spoil the
    // object either.
    EXPECT_TRUE(rival.listenUtf8(name)) << "a closed name is free again";
}

TEST(NamedPipeServer, NamesThatLookLikeLocksStayApart)
{
    // The liveness lock of "x" must not be reachable under any other name.
    const std::string name = uniqueName("owner");
    oxNamedPipeServer owner;
    ASSERT_TRUE(owner.listenUtf8(name));
    oxNamedPipeServer lookalike;
    ASSERT_TRUE(lookalike.listenUtf8(name + ".lock"));
    oxNamedPipe lookalikeClient;
    ASSERT_TRUE(lookalikeClient.connectToNamedPipeServerUtf8(name + ".lock"));
    EXPECT_TRUE(lookalike.waitForNewConnection(2000));
    // Closing the lookalike cleans up what belongs to its own name. If that overlapped with the
    // owner's lock or socket, the intruder would get the name or the last client would find
    // nobody.
    lookalike.closeNamedPipeServer();
    oxNamedPipeServer intruder;
    EXPECT_FALSE(intruder.listenUtf8(name)) << "the owner is alive and keeps its name";

    oxNamedPipe client;
    ASSERT_TRUE(client.connectToNamedPipeServerUtf8(name)) << "the owner's socket is still in place";
    EXPECT_TRUE(owner.waitForNewConnection(2000));
}

TEST(NamedPipeServer, RendezvousIgnoresTheRuntimeFolder)
{
    // A server started from a desktop session and a client started from a
    // plain shell of the same user must meet.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because changing the environment may invalidate the pointer getenv
    // returned.
    const std::string saved = old ? old : "";
    char folder[] = "/tmp/oxpipe-runtime-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string name = uniqueName("runtime");

    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    const std::string withRuntime = oxNamedPipeServer::SocketPathForName(name);
    oxNamedPipeServer server;
    // Results are kept in variables and asserted only at the end, since a failing ASSERT returns
    // at once and would leave the changed environment and the folder behind.
    const bool listening = server.listenUtf8(name);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string withoutRuntime = oxNamedPipeServer::SocketPathForName(name);
    oxNamedPipe client;
    const bool connected = listening && client.connectToNamedPipeServerUtf8(name);
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    server.closeNamedPipeServer();
    const std::string cleanup = std::string("rm -rf '") + folder + "'";
    EXPECT_EQ(std::system(cleanup.c_str()), 0);

    ASSERT_TRUE(listening);
    EXPECT_EQ(withRuntime, withoutRuntime);
    EXPECT_TRUE(connected);
}

TEST(NamedPipeServer, PumpAcceptsNoMoreThanTheMaximum)
{
    const std::string name = uniqueName("maximum");
    oxNamedPipeServer server;
    ASSERT_TRUE(server.listenUtf8(name));
    server.setMaxPendingConnections(2);
    std::vector<std::unique_ptr<oxNamedPipe>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<oxNamedPipe>());
        ASSERT_TRUE(clients.back()->connectToNamedPipeServerUtf8(name));
    }
    // Five clients are waiting, but many passes take in only two. Draining those lets two more in,
    // and the explicit wait fetches the last: 2 + 2 + 1 = 5.
    for (int i = 0; i < 20; ++i)
        server.processPipeServerEvents(5);
    int pending = 0;
    while (server.getNextPendingConnection())
        ++pending;
    EXPECT_EQ(pending, 2);

    // The rest waited in the backlog and come in as room is made.
    for (int i = 0; i < 20; ++i)
        server.processPipeServerEvents(5);
    pending = 0;
    while (server.getNextPendingConnection())
        ++pending;
    EXPECT_EQ(pending, 2);
    ASSERT_TRUE(server.waitForNewConnection(1000));
    EXPECT_TRUE(server.getNextPendingConnection());
    EXPECT_FALSE(server.getNextPendingConnection());
}

TEST(NamedPipeBuffers, BoundsFlagsAndEvents)
{
    const std::string name = uniqueName("buffers");
    oxNamedPipeServer server;
    ASSERT_TRUE(server.listenUtf8(name));
    oxNamedPipe client;
    EXPECT_EQ(client.writeNamedPipeData("x", 1), 0u) << "no connection";
    EXPECT_FALSE(client.connectToNamedPipeServerUtf8(""));
    ASSERT_TRUE(client.connectToNamedPipeServerUtf8(name));
    EXPECT_FALSE(client.connectToNamedPipeServerUtf8(name)) << "already connected";
    ASSERT_TRUE(server.waitForNewConnection(2000));
    std::unique_ptr<oxNamedPipe> peer = server.getNextPendingConnection();
    ASSERT_TRUE(peer);

    const std::vector<char> big = pattern(20000);
    // Of the 20000 bytes offered, only the 10240 that fit the send buffer are accepted. Nothing
    // has been pumped yet, so a single further byte is refused.
    EXPECT_EQ(client.writeNamedPipeData(big.data(), big.size()), 10240u);
    EXPECT_EQ(client.bytesToWrite(), 10240u);
    EXPECT_EQ(client.writeNamedPipeData(big.data(), 1), 0u) << "send buffer full";

    client.processNamedPipeEvents(0, false);
    EXPECT_NE(client.getReadEvent(), oxNamedPipe::kInvalidEvent) << "a receive waits for the peer";

    // Waiting for at least 10 bytes makes the limit of 4 too small for certain. The refused change
    // leaves the old limit in force.
    ASSERT_TRUE(pumpUntil({&client, peer.get()}, [&] { return peer->bytesAvailable() >= 10; }));
    EXPECT_FALSE(peer->setMaxReadBufferSize(4)) << "10 buffered bytes do not fit in 4";
    EXPECT_EQ(peer->getMaxReadBufferSize(), 10240u);
    EXPECT_TRUE(peer->setMaxReadBufferSize(20000));

    std::vector<char> got;
    ASSERT_TRUE(pumpUntil({&client, peer.get()}, [&] {
        char buffer[1000];
        uint64_t n;
        while ((n = peer->readNamedPipeData(buffer, sizeof(buffer))) > 0)
            got.insert(got.end(), buffer, buffer + n);
        return got.size() == 10240;
    }));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin()));
    EXPECT_FALSE(client.hasPendingWrite());

    // The peer leaves after sending: its last bytes stay readable.
    EXPECT_EQ(peer->writeNamedPipeData("bye", 3), 3u);
    // The peer must have nothing left to send before it is destroyed, otherwise the farewell bytes
    // could be lost with it.
    ASSERT_TRUE(pumpUntil({peer.get()}, [&] { return !peer->hasPendingWrite(); }));
    peer.reset();
    ASSERT_TRUE(pumpUntil({&client}, [&] { return client.isReadChannelClosed(); }));
    char tail[8];
    EXPECT_EQ(client.readNamedPipeData(tail, sizeof(tail)), 3u);
    EXPECT_EQ(std::string(tail, 3), "bye");
    EXPECT_EQ(client.getReadEvent(), oxNamedPipe::kInvalidEvent);

    // An explicit close also clears the flag that reported the peer's departure, so the object is
    // back in its unconnected state.
    client.closeNamedPipe();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.isReadChannelClosed());
    EXPECT_EQ(client.getReadEvent(), oxNamedPipe::kInvalidEvent);
}

} // namespace
