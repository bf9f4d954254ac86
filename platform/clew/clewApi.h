#pragma once

// Hidden visibility is the default: only what carries this mark is exported
// from the OpenCL loader library.
#define CLEW_API __attribute__((visibility("default")))
