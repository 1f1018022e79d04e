#pragma once
// The default window icon, decoded from icons/32x32.png at build time (generated source).
#include "shell/window_icon.h"

namespace vantrel::manifest {

shell::WindowIcon default_window_icon();

}  // namespace vantrel::manifest
