#include "platform/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/x11/detail/xcb_handles.h"

namespace vantrel::platform {
namespace {

constexpr std::string_view kInstanceSelection = "_VANTREL_RUNNING";
constexpr std::string_view kPresentRequest = "_VANTREL_PRESENT";

// The running copy's connection: holding the selection for the life of the process, so that it
// goes with the process whichever way that ends.
void serve_second_starts(x11::DisplayConnection display, xcb_atom_t present, std::function<void()> on_second_start) {
    xcb_connection_t* c = display.connection.get();
    while (x11::XcbPtr<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(*event);
        if (message.type == present) on_second_start();
    }
}

void ask_to_present(xcb_connection_t* c, xcb_window_t owner, xcb_atom_t present) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner;
    message.type = present;
    // No event mask: the event goes to the client that created the owner's window.
    xcb_send_event(c, 0, owner, 0, reinterpret_cast<const char*>(&message));
    // A round trip, so the request has reached the server before this process ends.
    x11::wait_for_server(c);
}

}  // namespace

InstanceClaim claim_single_instance(std::function<void()> on_second_start) {
    x11::ConnectResult connected = x11::connect_display();
    if (!connected.display) return InstanceClaim::Unavailable;
    x11::DisplayConnection display = std::move(*connected.display);
    xcb_connection_t* c = display.connection.get();
    const xcb_atom_t selection = x11::intern_atom(c, kInstanceSelection);
    const xcb_atom_t present = x11::intern_atom(c, kPresentRequest);
    if (selection == XCB_NONE || present == XCB_NONE) return InstanceClaim::Unavailable;

    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, display.root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Looking and taking under one server grab: of two copies started together, one wins.
    xcb_grab_server(c);
    x11::XcbPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    const xcb_window_t running = owner ? owner->owner : XCB_NONE;
    if (running == XCB_NONE) xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    xcb_ungrab_server(c);
    if (!owner) return InstanceClaim::Unavailable;

    if (running != XCB_NONE) {
        ask_to_present(c, running, present);
        return InstanceClaim::AlreadyRunning;
    }
    xcb_flush(c);
    try {
        std::thread(serve_second_starts, std::move(display), present, std::move(on_second_start)).detach();
    } catch (const std::system_error&) {
        // This copy runs on; later starts are not answered.
    }
    return InstanceClaim::First;
}

namespace {

constexpr const char* kLibraryLock = "running-copy.lock";

// The display without its screen number: ":1.0" and ":1" are one display.
std::string display_of_this_process() {
    const char* name = std::getenv("DISPLAY");
    std::string display = name != nullptr ? name : "";
    const std::size_t colon = display.rfind(':');
    if (const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
        colon != std::string::npos && dot != std::string::npos) {
        display.resize(dot);
    }
    return display;
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

struct Holder {
    std::string host;
    std::string display;
    std::string pid;
};

std::optional<Holder> read_holder(int fd) {
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    off_t offset = 0;
    while ((got = pread(fd, buffer, sizeof buffer, offset)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    std::istringstream lines(text);
    Holder holder;
    if (!std::getline(lines, holder.host) || !std::getline(lines, holder.display) || !std::getline(lines, holder.pid))
        return std::nullopt;
    return holder;
}

}  // namespace

LibraryClaim claim_library(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (std::filesystem::path(folder) / kLibraryLock).string();
    // Kept open for the life of the process: the lock goes with the process, a crash included.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {LibraryClaimKind::Unavailable, ""};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const std::string record = host_name() + "\n" + display_of_this_process() + "\n" + std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) == 0) {
            [[maybe_unused]] ssize_t written = pwrite(fd, record.data(), record.size(), 0);
        }
        return {LibraryClaimKind::First, ""};
    }
    if (errno != EWOULDBLOCK) {
        close(fd);
        return {LibraryClaimKind::Unavailable, ""};
    }
    // The holder writes its record right after taking the lock.
    std::optional<Holder> holder;
    for (int attempt = 0; attempt < 20 && !(holder = read_holder(fd)); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
    if (!holder) return {LibraryClaimKind::Held, "lugar desconhecido"};
    return {LibraryClaimKind::Held, "tela " + (holder->display.empty() ? std::string("(nenhuma)") : holder->display) +
                                        " do computador " + holder->host + " (processo " + holder->pid + ")"};
}

}  // namespace vantrel::platform
