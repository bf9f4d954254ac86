#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the simplification library.
#define OX_SIMPLIFICATION_API __attribute__((visibility("default")))
