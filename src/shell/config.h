#pragma once
// The application's configuration as the shell reads it: identity, windows, page source, bundle
// and security settings. Built once from constants; read-only afterwards.
#include <optional>
#include <string>
#include <vector>

namespace vantrel::shell {

// One window the shell opens at start. Only the settings that change what the user sees are
// carried; every one of them keeps the shell's default unless the program sets it.
struct WindowConfig {
    std::string label = "main";
    bool create = true;              // opened when the shell starts
    std::string url = "index.html";  // relative to the packaged page
    std::string title = "Vantrel";   // the shell's own default title is the product name
    double width = 800;              // inner size in logical pixels
    double height = 600;
    std::optional<double> min_width;  // none: the window may shrink to anything
    std::optional<double> min_height;
    std::optional<double> x;  // none: the system places the window
    std::optional<double> y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool fullscreen = false;
    bool maximized = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    // None: developer tools only in a debug build.
    std::optional<bool> devtools;
};

// Where the page comes from. The running program serves the packaged page only; the folder is
// the one the page-file table was packed from at build time.
struct FrontendConfig {
    std::string dist_dir;
};

struct BundleConfig {
    bool active = false;
    std::vector<std::string> icons;  // paths relative to the manifest's folder
    std::string installer_kind;      // the installer this build is packaged with, e.g. "nsis"
};

struct SecurityConfig {
    // Sent with every page response when set.
    std::optional<std::string> content_security_policy;
};

struct AppConfig {
    std::string identifier;  // reverse-domain form; also names the user's data folder
    std::string product_name;
    std::string version;
    std::vector<WindowConfig> windows;
    FrontendConfig frontend;
    BundleConfig bundle;
    SecurityConfig security;
};

}  // namespace vantrel::shell
