#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the FBX driver library.
#define OX_FBX_API __attribute__((visibility("default")))
