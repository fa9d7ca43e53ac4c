// The window display's internal steps, beside its exported functions
// (zorsdk_displays.h).
#ifndef ZOR_HAILNOTE_ZORGRAPHICALDISPLAY_H
#define ZOR_HAILNOTE_ZORGRAPHICALDISPLAY_H

#include <string>

struct ZORGraphicalDisplayContext;

namespace ZORGraphicalDisplay {

// Reads the message's sizes and position against the desktop work area and
// stores the placement in the context; false when a size is refused.
bool computeDisplayGeometry(ZORGraphicalDisplayContext& context, const std::string& width,
                            const std::string& height, int position);

// The body of a window thread: shows the context's content until the window
// closes (or cannot be created), then marks the display ready. Returns 0.
unsigned long graphicalDisplayThread(ZORGraphicalDisplayContext& context);

// How long the owner of a context waits for its window threads to end when
// the instance is destroyed.
constexpr unsigned long kWindowThreadEndTimeoutMs = 5000;

}  // namespace ZORGraphicalDisplay

#endif
