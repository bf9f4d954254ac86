#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the OpenCL probe library.
#define OX_OPENCL_API __attribute__((visibility("default")))
