#pragma once

// The library is built with hidden visibility: only what carries this mark is
// exported from the contouring library.
#define OX_CONTOURING_API __attribute__((visibility("default")))
