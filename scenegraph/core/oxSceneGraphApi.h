#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the scene-graph library. Classes carry it whole, so their
// vtables, type information and static members (the type records) are shared
// across libraries. Templates defined in headers need no mark.
#define OX_SCENEGRAPH_API __attribute__((visibility("default")))
