#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the math library. Most of it is templates defined in the
// headers, which need no mark; what is compiled here (the explicit
// instantiations and the plain classes) does.
#define WM4_FOUNDATION_API __attribute__((visibility("default")))
