#pragma once

// tinygltf with the settings of this library, the same in every source that
// sees its types: images are never decoded nor read from files. Draco
// compressed primitives are decoded by the library itself (GltfDracoPrimitive):
// tinygltf's decoder takes the file's view, buffer and accessor numbers
// without checking them.
#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#ifndef TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#endif

#include <tiny_gltf.h>
