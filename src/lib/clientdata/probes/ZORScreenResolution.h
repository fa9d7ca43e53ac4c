#ifndef ZOR_SCREEN_RESOLUTION_H
#define ZOR_SCREEN_RESOLUTION_H

#include <string>

// One display attached to the desktop: decimal pixel width and height, and
// the pixels per inch ("0" when the monitor's physical size is unknown).
struct ZORScreenResolution {
    std::string width;
    std::string height;
    std::string dpi;

    ZORScreenResolution() {}
    ZORScreenResolution(const std::string& w, const std::string& h, const std::string& d)
        : width(w), height(h), dpi(d) {}

    bool operator==(const ZORScreenResolution& other) const {
        return width == other.width && height == other.height && dpi == other.dpi;
    }
};

#endif
