// The one compiled copy of tinygltf, with this library's settings.
#define TINYGLTF_IMPLEMENTATION
#include "drivers/gltf/detail/TinyGltf.h"
