#pragma once

#include "scenegraph/resources/oxResourceIdentifier.h"

namespace ox::test {

// An identifier no handler knows, for resources whose reload must not be found.
struct FakeIdentifier : oxResourceIdentifier {};

} // namespace ox::test
