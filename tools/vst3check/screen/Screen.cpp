#include "Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vst3check
{
namespace
{
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

struct Screen::Connection
{
    Display* display = nullptr;
    ~Connection() { XCloseDisplay (display); }
};

Screen::Screen()
{
    // A desktop host's toolkit makes an X error harmless, and so does JUCE in an application of
    // its own, which this console program is not. Xlib's own handler would end the program at the
    // first one: under Xvfb, with no window manager, JUCE's windows (the host's and the plug-in's)
    // set properties whose atoms do not exist. The handler is Xlib's, for every connection.
    XSetErrorHandler (ignoreError);
    if (auto* display = XOpenDisplay (nullptr))
    {
        connection = std::make_unique<Connection>();
        connection->display = display;
    }
}

Screen::~Screen() = default;

int Screen::width() const
{
    return isOpen() ? DisplayWidth (connection->display, DefaultScreen (connection->display)) : 0;
}

int Screen::height() const
{
    return isOpen() ? DisplayHeight (connection->display, DefaultScreen (connection->display)) : 0;
}

bool Screen::capture (int x, int y, int w, int h, std::vector<std::uint32_t>& pixels) const
{
    // An area off the screen is an X error, which ends the program.
    if (! isOpen() || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width() || y + h > height())
        return false;
    auto* display = connection->display;
    XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (w),
                               static_cast<unsigned> (h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    pixels.resize (static_cast<size_t> (w) * static_cast<size_t> (h));
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            pixels[static_cast<size_t> (row) * static_cast<size_t> (w) + static_cast<size_t> (column)] =
                static_cast<std::uint32_t> (XGetPixel (image, column, row)) & 0xffffffu;
    XDestroyImage (image);
    return true;
}
} // namespace vst3check
