// Text rules of the host's event calls, applied in place: whether a host's
// text needs cleaning, where a cut by UTF-8 characters ends, and the
// timestamp text of an event. Pure functions: no platform calls, no locks,
// no allocation.
#ifndef ZOR_CORE_EVENTS_ZOREVENTRULES_H
#define ZOR_CORE_EVENTS_ZOREVENTRULES_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ZOREventRules {

// Length of an event's timestamp text "YYYY-MM-DDTHH:MM:SS".
constexpr std::size_t kTimestampChars = 19;

// True when ZORStringUtil::trimAndClean would give the text unchanged: no
// space, tab, CR or LF at either end and no tab, CR or LF inside.
bool isClean(std::string_view text);
// True when ZORStringUtil::trimAndClean gives "": nothing but space, tab, CR
// and LF.
bool isBlank(std::string_view text);
// The text cut to at most maxChars UTF-8 characters, as a prefix of it (the
// cut of ZORStringUtil::truncateUtf8; "" for 0).
std::string_view cut(std::string_view text, std::uint32_t maxChars);
// UTF-8 characters: every byte that is not a continuation byte.
std::size_t utf8Chars(std::string_view text);
// The UTC timestamp of a time in seconds since 1970, written into out
// (kTimestampChars bytes, no terminating zero): the text of
// ZORTimeUtil::formatUtcTimestamp.
void formatTimestamp(std::uint32_t secondsSince1970, char* out);

}  // namespace ZOREventRules

#endif
