#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the OpenCTM geometry library.
#define OX_OPENCTM_API __attribute__((visibility("default")))
