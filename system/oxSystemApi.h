#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the system library. Classes carry it whole, so their
// vtables, type information and static members are shared across libraries
// (exceptions, dynamic_cast). Templates defined in headers need no mark.
#define OX_SYSTEM_API __attribute__((visibility("default")))
