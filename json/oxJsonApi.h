#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the JSON library.
#define OX_JSON_API __attribute__((visibility("default")))
