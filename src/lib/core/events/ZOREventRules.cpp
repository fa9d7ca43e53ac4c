/*
 * Judges, measures and cuts a text where it stands and writes a time as fixed-width text, without
 * building a string. The functions share no state and need no order of calls. Cutting and counting
 * use one test, that a byte starts a character unless its top two bits are 10, so they agree on
 * malformed UTF-8 too.
 */
#include "core/events/ZOREventRules.h"

namespace ZOREventRules {

namespace {

inline bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Leaves out the space, which may stand inside a clean text but not at its ends.
inline bool isInnerControl(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// Needs a value below 100: 7 gives "07".
inline void twoDigits(unsigned value, char* out) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool isClean(std::string_view text) {
    if (text.empty())
        return true;
    if (isTrimmed(text.front()) || isTrimmed(text.back()))
        return false;
    for (char c : text) {
        if (isInnerControl(c))
            return false;
    }
    return true;
}

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (!isTrimmed(c))
            return false;
    }
    return true;
}

std::string_view cut(std::string_view text, std::uint32_t maxChars) {
    if (maxChars == 0)
        return std::string_view();
    // A text of no more bytes than maxChars has no more characters.
    if (text.size() <= maxChars)
        return text;
    std::uint64_t leads = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of the character after the last one kept, so none is split:
            // the bytes 61 C3 A9 62 with maxChars 2 are cut to the first three.
            if (leads == maxChars)
                return text.substr(0, i);
            ++leads;
        }
    }
    return text;
}

std::size_t utf8Chars(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

void formatTimestamp(std::uint32_t secondsSince1970, char* out) {
    // Year, month and day of the day count (H. Hinnant's civil_from_days).
    std::int64_t days = secondsSince1970 / 86400 + 719468;
    // Years run from March here, so a leap day comes last: 951782400 gives days 730484, era 4,
    // dayOfEra 146096, yearOfEra 399, dayOfYear 365 and monthIndex 11, that is 2000-02-29.
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // March = 0
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February still belong to the March year before, hence the 1.
    const unsigned year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const std::uint32_t secondOfDay = secondsSince1970 % 86400;
    twoDigits(year / 100, out);
    twoDigits(year % 100, out + 2);
    out[4] = '-';
    twoDigits(month, out + 5);
    out[7] = '-';
    twoDigits(day, out + 8);
    out[10] = 'T';
    twoDigits(secondOfDay / 3600, out + 11);
    out[13] = ':';
    twoDigits(secondOfDay / 60 % 60, out + 14);
    out[16] = ':';
    twoDigits(secondOfDay % 60, out + 17);
}

}  // namespace ZOREventRules
