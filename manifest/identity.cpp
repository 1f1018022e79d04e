/*
 * Supplies the identity as views of string literals, valid for the whole run.
 */
#include "manifest/identity.h"

namespace vantrel::manifest {

Identity packaged_identity() {
    return Identity{
        .identifier = "com.quorbin.vantrel",
        .product_name = "Vantrel",
        .version = "1.0.0",
    };
}

}  // namespace vantrel::manifest
