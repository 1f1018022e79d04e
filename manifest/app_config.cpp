#include "manifest/app_config.h"

#include <string>

namespace vantrel::manifest {

shell::AppConfig app_config(const Identity& identity) {
    shell::WindowConfig main_window;  // every other setting keeps the shell's default
    main_window.title = std::string(identity.product_name);
    main_window.width = 1200;
    main_window.height = 700;
    // Narrower than this, the three columns and the editor's footer no longer fit in every
    // language (French is the widest).
    main_window.min_width = 1200;
    main_window.min_height = 500;

    shell::AppConfig config;
    config.identifier = std::string(identity.identifier);
    config.product_name = std::string(identity.product_name);
    config.version = std::string(identity.version);
    config.windows = {main_window};
    config.frontend.dist_dir = "../page";
    config.bundle.active = true;
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.bundle.installer_kind = "nsis";
    // No content-security policy.
    return config;
}

}  // namespace vantrel::manifest
