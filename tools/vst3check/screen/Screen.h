#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The pixels on the X display, read through a connection of the host check's own. A plug-in's
// editor draws into its own window through its own connection, so only the screen shows what it
// painted. Kept apart from the checks: Xlib's macros (None, Bool, Status...) would clash with JUCE.
namespace vst3check
{
class Screen
{
public:
    Screen(); // the display in $DISPLAY
    ~Screen();

    bool isOpen() const { return connection != nullptr; }
    int width() const;
    int height() const;

    // The area's pixels as 0xRRGGBB, row by row; false when the area is not inside the screen.
    bool capture (int x, int y, int w, int h, std::vector<std::uint32_t>& pixels) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace vst3check
