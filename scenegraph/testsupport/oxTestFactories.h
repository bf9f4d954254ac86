#pragma once

namespace ox::test {

// Creates the factory registry when none exists and registers the core
// classes, the shared arrays and the test classes; safe to call repeatedly.
void ensureTestFactories();

} // namespace ox::test
