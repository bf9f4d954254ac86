#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the add-ons library. Classes carry it whole; templates
// defined in headers need no mark.
#define OX_COMMONADDONS_API __attribute__((visibility("default")))
