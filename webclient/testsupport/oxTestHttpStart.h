#pragma once

#include "webclient/http/oxHttp.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

namespace ox::test {

// Fixture of suites that run requests: the web client started for each test
// (peers verified, any address family, no proxy), with the log collected.
class oxTestHttpStart : public ::testing::Test {
protected:
    void SetUp() override { initializeOxHttp(true, http::ResolveAny, http::NoProxy); }
    void TearDown() override { terminateOxHttp(); }

    oxTestLogCapture log{InitType::SystemFull};
};

} // namespace ox::test
