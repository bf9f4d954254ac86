#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the mesh-driver library.
#define OX_MESHDRIVERS_API __attribute__((visibility("default")))
