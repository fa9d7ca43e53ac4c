#include "hailnote/ZORTextDisplayText.h"

#include <sstream>

std::string ZORTextDisplayText::handlerLine(const void* arg, const std::string& width,
                                            const std::string& height, int position,
                                            const std::string& message) {
    std::ostringstream line;
    line << "TEST DEFAULT HAILNOTE HANDLER CALLED with arg = " << arg << ", width = " << width
         << ", height = " << height << ", position = " << position << ", message = '" << message
         << "'.";
    return line.str();
}

std::string ZORTextDisplayText::closerLine(const void* arg) {
    std::ostringstream line;
    line << "TEST DEFAULT HAILNOTE CLOSER CALLED with arg = " << arg;
    return line.str();
}
