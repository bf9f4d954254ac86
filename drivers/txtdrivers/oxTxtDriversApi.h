#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the text-driver library.
#define OX_TXTDRIVERS_API __attribute__((visibility("default")))
