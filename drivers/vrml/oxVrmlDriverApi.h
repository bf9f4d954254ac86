#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the VRML driver library.
#define OX_VRMLDRIVER_API __attribute__((visibility("default")))
