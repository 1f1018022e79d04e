#pragma once
// Who the program is: the three texts every other part of the manifest is built from.
#include <string_view>

namespace vantrel::manifest {

struct Identity {
    std::string_view identifier;
    std::string_view product_name;
    std::string_view version;
};

// Defined in identity.cpp, an object of its own, so that a test build can link another one.
Identity packaged_identity();

}  // namespace vantrel::manifest
