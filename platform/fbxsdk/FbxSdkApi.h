#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// leaves the FBX layer.
#define OX_FBXSDK_API __attribute__((visibility("default")))
