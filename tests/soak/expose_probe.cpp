// Covers a rectangle of the screen with a window of our own, takes it away and
// waits until the program beneath has painted the rectangle back as it was.
// An X server without backing store leaves the uncovered area to the program,
// so getting the old pixels back proves that its event loop still repaints.
//
// usage: soak_expose_probe X Y WIDTH HEIGHT TIMEOUT_MS   (screen coordinates)
// exit status: 0 repainted, 1 not repainted in time, 2 could not probe

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> grab(xcb_connection_t *x, xcb_window_t root, int left, int top, int width, int height)
{
    auto cookie = xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(left),
                                static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                                static_cast<std::uint16_t>(height), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(x, cookie, nullptr);
    if (!reply)
        return {};
    const std::uint8_t *data = xcb_get_image_data(reply);
    std::vector<std::uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
    std::free(reply);
    return pixels;
}

// Whether every pixel of a 24-bit image holds the cover's colour.
bool allOf(const std::vector<std::uint8_t> &pixels, std::uint32_t colour)
{
    if (pixels.empty() || pixels.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::uint32_t value;
        std::memcpy(&value, &pixels[i], 4);
        if ((value & 0xFFFFFFu) != colour)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT TIMEOUT_MS\n", argv[0]);
        return 2;
    }
    const int left = std::atoi(argv[1]), top = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const auto timeout = std::chrono::milliseconds(std::atoi(argv[5]));

    int screenNumber = 0;
    xcb_connection_t *x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_screen_t *screen = it.data;
    const xcb_window_t root = screen->root;

    int status = 2;
    const std::vector<std::uint8_t> before = grab(x, root, left, top, width, height);
    // A colour the quiz never shows, so that the cover is told from the window.
    constexpr std::uint32_t Magenta = 0xFF00FF;
    const xcb_window_t cover = xcb_generate_id(x);
    const std::uint32_t values[] = {Magenta, 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, cover, root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x, cover);
    xcb_flush(x);

    const auto coverBy = Clock::now() + std::chrono::seconds(5);
    bool covered = false;
    while (!before.empty() && Clock::now() < coverBy && !(covered = allOf(grab(x, root, left, top, width, height), Magenta)))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    xcb_destroy_window(x, cover);
    xcb_flush(x);

    if (before.empty() || allOf(before, Magenta)) {
        std::fprintf(stderr, "could not read the screen before covering it\n");
    } else if (!covered) {
        std::fprintf(stderr, "the cover never showed\n");
    } else {
        status = 1;
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (grab(x, root, left, top, width, height) == before) {
                status = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (status != 0)
            std::fprintf(stderr, "the uncovered area was not painted back within %d ms\n", std::atoi(argv[5]));
    }
    xcb_disconnect(x);
    return status;
}
