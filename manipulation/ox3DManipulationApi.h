#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the manipulator library.
#define OX_3DMANIPULATION_API __attribute__((visibility("default")))
