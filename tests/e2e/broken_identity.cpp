// A test build of the program whose version text is not a semantic version, so building the
// application context fails the way a broken manifest would.
#include "manifest/identity.h"

namespace vantrel::manifest {

Identity packaged_identity() {
    return Identity{.identifier = "com.quorbin.vantrel", .product_name = "Vantrel", .version = "1.0"};
}

}  // namespace vantrel::manifest
