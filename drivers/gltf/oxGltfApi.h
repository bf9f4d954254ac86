#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the glTF driver library.
#define OX_GLTF_API __attribute__((visibility("default")))
