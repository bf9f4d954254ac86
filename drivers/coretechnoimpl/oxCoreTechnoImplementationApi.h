#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the kernel adapter.
#define OX_CORETECHNOIMPL_API __attribute__((visibility("default")))
