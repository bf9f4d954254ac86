#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the image-driver library.
#define OX_IMGDRIVERS_API __attribute__((visibility("default")))
