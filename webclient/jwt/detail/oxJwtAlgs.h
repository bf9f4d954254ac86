#pragma once

#include "webclient/jwt/oxJwt.h"

#include "crypto/oxDigest.h"

namespace ox::jwt::detail {

// The digest an algorithm signs with; NoHash for a value that is not one algorithm.
HashType algDigest(Alg alg);

} // namespace ox::jwt::detail
