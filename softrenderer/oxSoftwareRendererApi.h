#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the software renderer. Classes carry it whole; templates
// defined in headers need no mark.
#define OX_SOFTWARERENDERER_API __attribute__((visibility("default")))
