#pragma once
// The page files packed into the executable at build time (generated source).
#include "shell/page_file.h"

namespace vantrel::manifest {

shell::PageFileTable packaged_page_files();

}  // namespace vantrel::manifest
