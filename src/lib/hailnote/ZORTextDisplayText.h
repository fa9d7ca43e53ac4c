// The lines that the console display prints.
#ifndef ZOR_HAILNOTE_ZORTEXTDISPLAYTEXT_H
#define ZOR_HAILNOTE_ZORTEXTDISPLAYTEXT_H

#include <string>

namespace ZORTextDisplayText {

// "TEST DEFAULT HAILNOTE HANDLER CALLED with arg = <arg>, width = <width>,
// height = <height>, position = <position>, message = '<message>'." with the
// pointer as an output stream formats it; no end of line.
std::string handlerLine(const void* arg, const std::string& width, const std::string& height,
                        int position, const std::string& message);

// "TEST DEFAULT HAILNOTE CLOSER CALLED with arg = <arg>"; no end of line.
std::string closerLine(const void* arg);

}  // namespace ZORTextDisplayText

#endif
