#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the CAD kernel layer.
#define OX_CADKERNEL_API __attribute__((visibility("default")))
