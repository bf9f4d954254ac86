#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the viewer library. Classes carry it whole, so their
// vtables, type information and static members are shared across libraries.
#define KYD_VIEWER_API __attribute__((visibility("default")))
