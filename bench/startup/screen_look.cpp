// The look of every screen of the real program, to hold a rendering choice against the look it
// had: photographs the empty state with its pulse held at four points of its cycle, the editor,
// the delete dialog, the settings dialog, and the editor's footer in German, French and Japanese
// with a status showing, each with its other animations run to their end, and compares two sets
// of photographs pixel by pixel.
// Two runs of one build differ a little at the panels' blurred edges and in text drawn while a
// layer comes or goes: compare a choice against that spread, not against zero.
//
//   screen_look OUT_DIR [--env NAME=VALUE]...   photographs into OUT_DIR/<screen>.png
//   screen_look --compare DIR_A DIR_B           per screen: pixels that differ, largest difference,
//                                               and where they are
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "page_elements.h"
#include "program_environment.h"
#include "program_output.h"
#include "webdriver_client.h"
#include "x_window.h"
#include "xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantrel::test;

const std::vector<std::string> screens = {"empty-0",   "empty-750", "empty-1500", "empty-2250", "editor",
                                           "delete",    "settings",  "footer-de",  "footer-fr",  "footer-ja"};

// The pulse held `pulse_ms` into its cycle (the page moves it on only while its window has the
// focus, so it is told the focus went), every fade-in and transition run to its end, the caret
// hidden (it blinks), then two frames and a second, so the held state has been painted and its
// layers have settled.
std::string hold_still(int pulse_ms) {
    return "const done = arguments[arguments.length - 1];"
           "window.dispatchEvent(new FocusEvent('blur'));"
           "document.getAnimations().forEach(a => {"
           "  if (a.animationName === 'pulse') { a.pause(); a.currentTime = " +
           std::to_string(pulse_ms) +
           "; } else { a.finish(); } });"
           "if (document.activeElement) document.activeElement.style.caretColor = 'transparent';"
           "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(true), 1000)));";
}

// Saves the settings with another language: the editor stays open with its footer translated and
// the "settings saved" status showing for the next 3 s.
std::string save_language(const std::string& language) {
    return "const done = arguments[arguments.length - 1];"
           "document.getElementById('btn-settings').click();"
           "document.getElementById('setting-language').value = '" +
           language +
           "';"
           "document.getElementById('btn-settings-close').click();"
           "done(true);";
}

bool photograph(WebDriverSession& session, XConnection& x, Window window, const std::string& path,
                std::string* error, int pulse_ms = 0) {
    if (!session.execute_async(hold_still(pulse_ms), error)) return false;
    if (!x.save_png(window, path)) {
        *error = "could not photograph the window into " + path;
        return false;
    }
    return true;
}

int take(const std::string& out, const std::vector<std::string>& extra_environment) {
    std::string error;
    auto xvfb = XvfbServer::start({"-screen", "0", "1600x1000x24"}, &error);
    if (!xvfb) {
        std::fprintf(stderr, "screen_look: no X server: %s\n", error.c_str());
        return 1;
    }
    const std::string home = make_temporary_home();
    auto environment = program_environment(xvfb->display(), home);
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    fs::create_directories(out);
    int status = 1;
    {
        auto session = WebDriverSession::start(VANTREL_PROGRAM, environment, &error);
        if (!session) {
            std::fprintf(stderr, "screen_look: %s\n", error.c_str());
            return 1;
        }
        XConnection x(xvfb->display());
        const auto window = x.wait_for_window("Vantrel", 20s);
        const bool pushed = window && wait_for_lines(session->driver(), {"Snippets atualizados"}, 30s).empty();
        // Each screen is reached as a person reaches it, and left again for the next.
        const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
            {"editor", {".snippet-header"}},
            {"delete", {"#btn-delete"}},
            {"settings", {"#btn-modal-cancel", "#btn-settings"}},
        };
        bool ok = pushed;
        if (!pushed) error = "the program did not start";
        for (const int pulse_ms : {0, 750, 1500, 2250}) {
            const std::string path = out + "/empty-" + std::to_string(pulse_ms) + ".png";
            ok = ok && photograph(*session, x, *window, path, &error, pulse_ms);
        }
        for (const auto& [screen, clicks] : steps) {
            for (const std::string& selector : clicks) ok = ok && click(*session, selector, &error);
            ok = ok && photograph(*session, x, *window, out + "/" + screen + ".png", &error);
        }
        ok = ok && click(*session, "#btn-settings-close", &error);
        for (const std::string language : {"de", "fr", "ja"}) {
            const std::string code = language == "de" ? "de-DE" : language == "fr" ? "fr-FR" : "ja-JP";
            ok = ok && session->execute_async(save_language(code), &error).has_value();
            ok = ok && photograph(*session, x, *window, out + "/footer-" + language + ".png", &error);
        }
        if (ok) {
            status = 0;
        } else {
            std::fprintf(stderr, "screen_look: %s\n", error.c_str());
        }
    }
    fs::remove_all(home);
    return status;
}

std::optional<std::vector<png_byte>> read_png(const std::string& path, png_uint_32& width, png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return std::nullopt;
    width = image.width;
    height = image.height;
    return pixels;
}

bool write_png(const std::string& path, const std::vector<png_byte>& pixels, png_uint_32 width, png_uint_32 height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Also writes DIR_B/<screen>-differs.png: the second photograph dimmed, differing pixels red.
int compare(const std::string& a, const std::string& b) {
    int status = 0;
    for (const std::string& screen : screens) {
        png_uint_32 wa = 0, ha = 0, wb = 0, hb = 0;
        const auto first = read_png(a + "/" + screen + ".png", wa, ha);
        const auto second = read_png(b + "/" + screen + ".png", wb, hb);
        if (!first || !second || wa != wb || ha != hb) {
            std::printf("%-9s cannot be compared (missing or of another size)\n", screen.c_str());
            status = 1;
            continue;
        }
        std::vector<png_byte> marked(*second);
        long differing = 0;
        int largest = 0;
        png_uint_32 left = wa, top = ha, right = 0, bottom = 0;
        for (std::size_t at = 0; at < first->size(); at += 4) {
            int here = 0;
            for (std::size_t c = 0; c < 3; ++c) here = std::max(here, std::abs((*first)[at + c] - (*second)[at + c]));
            for (std::size_t c = 0; c < 3; ++c) marked[at + c] = static_cast<png_byte>(marked[at + c] / 4);
            if (here == 0) continue;
            marked[at] = 255;
            ++differing;
            largest = std::max(largest, here);
            const png_uint_32 x = static_cast<png_uint_32>(at / 4 % wa), y = static_cast<png_uint_32>(at / 4 / wa);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        std::printf("%-9s %8ld of %ld pixels differ, largest channel difference %d", screen.c_str(), differing,
                    static_cast<long>(wa) * ha, largest);
        if (differing > 0) std::printf(", within x %u-%u, y %u-%u", left, right, top, bottom);
        std::printf("\n");
        if (differing > 0) {
            status = 1;
            write_png(b + "/" + screen + "-differs.png", marked, wb, hb);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--compare") return compare(argv[2], argv[3]);
    std::vector<std::string> environment;
    for (int i = 2; i + 1 < argc && std::string(argv[i]) == "--env"; i += 2) environment.push_back(argv[i + 1]);
    if (argc < 2 || argv[1][0] == '-' || static_cast<std::size_t>(argc) != 2 + 2 * environment.size()) {
        std::fprintf(stderr, "usage: screen_look OUT_DIR [--env NAME=VALUE]...\n"
                             "       screen_look --compare DIR_A DIR_B\n");
        return 2;
    }
    return take(argv[1], environment);
}
