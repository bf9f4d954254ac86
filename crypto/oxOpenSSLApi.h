#pragma once

// The libraries are built with hidden visibility: only what carries this mark
// is exported from the crypto library.
#define OX_OPENSSL_API __attribute__((visibility("default")))
