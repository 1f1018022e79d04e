#pragma once
// The program's window as the X server sees it: found by title, asked to close as a window
// manager would, photographed.
#include <X11/Xlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

struct WindowGeometry {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
};

class XConnection {
public:
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool ok() const { return display_ != nullptr; }

    // A mapped top-level window with this title (WM_NAME); waits up to `timeout`.
    std::optional<Window> wait_for_window(const std::string& title, std::chrono::milliseconds timeout);

    // Position on the screen and size of the window's content.
    WindowGeometry geometry(Window window);

    // Sends WM_DELETE_WINDOW, as a window manager's close button does.
    void request_close(Window window);

    // The sizes of the icons the window offers (_NET_WM_ICON), in order.
    std::vector<std::pair<unsigned long, unsigned long>> icon_sizes(Window window);

    // Whether the window shows more than one colour (something has been painted in it).
    bool shows_content(Window window);

    // The window's pixels as a PNG file; false when they could not be had or written.
    bool save_png(Window window, const std::string& path);

private:
    Display* display_ = nullptr;
};

}  // namespace vantrel::test
