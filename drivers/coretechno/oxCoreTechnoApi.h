#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the CAD bridge.
#define OX_CORETECHNO_API __attribute__((visibility("default")))
