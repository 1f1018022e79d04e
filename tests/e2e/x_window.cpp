/*
 * Finds a top-level window by title and inspects, closes or photographs it over one Xlib
 * connection. A caller usually gets a Window from wait_for_window and passes it to the other
 * methods, which all use the same display_. The two methods that read pixels size their request by
 * geometry(). Xlib errors are swallowed for the whole process, so a window that has gone shows up
 * in return values, not as an exit.
 */
#include "x_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace vantrel::test {
namespace {

std::optional<std::string> window_name(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return std::nullopt;
    std::string text = name;
    XFree(name);
    return text;
}

// Windows come and go while the tests look at them: an error about one that has just gone is
// expected, and must not end the test process as Xlib's default handler would.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// XOpenDisplay gives null when the server cannot be reached. The other methods use display_
// unchecked, so ok() has to hold before they are called.
XConnection::XConnection(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(ignore_x_error);
}

XConnection::~XConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

// Searches only the direct children of the root, so a titled window that a window manager has put
// inside a frame is not found. The deadline is tested before each look: a zero timeout returns
// nullopt without looking.
std::optional<Window> XConnection::wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
            std::optional<Window> found;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes{};
                // The window may go between XQueryTree and this call, which then gives 0, and the
                // window is skipped.
                if (XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && window_name(display_, children[i]) == title) {
                    found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
            if (found) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

WindowGeometry XConnection::geometry(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    // The attributes hold x and y relative to the parent; translating the window's own origin to
    // the root gives the screen position even inside a frame.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return WindowGeometry{x, y, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height)};
}

void XConnection::request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // XSendEvent only queues the request. XSync flushes it and waits for the server to process it,
    // so the caller may close the connection next.
    XSync(display_, False);
}

std::vector<std::pair<unsigned long, unsigned long>> XConnection::icon_sizes(Window window) {
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    // The length counts 32-bit units, so up to 4 MiB is read. A window without the property leaves
    // data null and gives an empty list.
    if (XGetWindowProperty(display_, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success || data == nullptr) {
        return sizes;
    }
    // Format 32 properties come as longs: width, height, then width * height pixels, repeated.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
        const unsigned long width = values[at], height = values[at + 1];
        sizes.emplace_back(width, height);
        // Skips the header and the pixels: after a 16 x 16 icon at 0, the next header is at 2 +
        // 256 = 258.
        at += 2 + width * height;
    }
    XFree(data);
    return sizes;
}

bool XConnection::shows_content(Window window) {
    const WindowGeometry g = geometry(window);
    XImage* image = XGetImage(display_, window, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    // Samples every seventh pixel both ways against the top-left one, so a detail that falls
    // between the samples goes unseen.
    for (unsigned y = 0; y < g.height && !varied; y += 7) {
        for (unsigned x = 0; x < g.width && !varied; x += 7) {
            varied = XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) != first;
        }
    }
    XDestroyImage(image);
    return varied;
}

bool XConnection::save_png(Window window, const std::string& path) {
    const WindowGeometry g = geometry(window);
    XImage* image = XGetImage(display_, window, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    std::vector<png_byte> rgba(static_cast<std::size_t>(g.width) * g.height * 4);
    for (unsigned y = 0; y < g.height; ++y) {
        for (unsigned x = 0; x < g.width; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            png_byte* out = &rgba[(static_cast<std::size_t>(y) * g.width + x) * 4];
            // The shifts fit a visual with 8-bit channels and red in bits 16 to 23: pixel 0x336699
            // becomes 0x33, 0x66, 0x99.
            out[0] = static_cast<png_byte>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<png_byte>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<png_byte>(pixel & image->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = g.width;
    png.height = g.height;
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are packed, as the width * 4 layout above makes
    // them.
    return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace vantrel::test
