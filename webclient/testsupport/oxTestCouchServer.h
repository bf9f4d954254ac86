#pragma once

#include <cstdint>
#include <string>

namespace ox::test {

// The in-memory CouchDB (pouchdb-server) that the CTest fixture OxHttpCouch
// starts before the tests (tests/servers/couch-server.sh): its base URL,
// "http://127.0.0.1:<port>", or empty when the fixture's state file is
// missing. Each test uses databases of its own.
std::string couchTestServerUrl();

// A database name no other test or run uses.
std::string uniqueCouchDbName(const std::string& stem);

} // namespace ox::test
