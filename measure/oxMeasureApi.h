#pragma once

// The library is built with hidden visibility: only what carries this mark is
// exported from the measurement library.
#define OX_MEASURE_API __attribute__((visibility("default")))
