/*
 * Makes a throwaway home folder and lists the variables that point a program at it.
 */
#include "program_environment.h"

#include <stdlib.h>

namespace vantrel::test {

std::string make_temporary_home() {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array.
    char folder[] = "/tmp/vantrel-e2e-XXXXXX";
    return mkdtemp(folder) != nullptr ? folder : "";
}

std::vector<std::string> program_environment(const std::string& display, const std::string& home) {
    return {"DISPLAY=" + display,
            "HOME=" + home,
            "XDG_DATA_HOME=" + home + "/data",
            "XDG_CACHE_HOME=" + home + "/cache",
            "XDG_CONFIG_HOME=" + home + "/config",
            "NO_AT_BRIDGE=1",
            "MESA_SHADER_CACHE_DISABLE=true"};
}

}  // namespace vantrel::test
