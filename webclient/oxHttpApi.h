#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the web client library.
#define OX_HTTP_API __attribute__((visibility("default")))
