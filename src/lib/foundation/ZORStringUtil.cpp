// Pure text, number and encoding helpers. No platform headers, no locks, no
// file calls, no dependence on the C or C++ locale: everything here must give
// the same bytes whatever locale the host application sets.
#include "foundation/ZORStringUtil.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace {

// Used by the trimming functions, containsWhitespace and removeInnerControlChars. Vertical tab and
// form feed are not in it, unlike in isStreamSpace.
const char kWhitespace[] = " \t\r\n";

// Digits of hexadecimal output (first 16) and of the base-32 time ids (first 32).
const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Indexed by a 6-bit value from 0 to 63, so the order of the characters is the encoding itself.
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The characters that formatPair and formatTriple put a backslash before. The backslash itself
// need not be listed, because escape() handles it in any case.
const char kPairEscapeSet[] = "(,)&";

// The characters that a stream extraction of a number skips in front of it.
bool isStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Value of a hex digit of either case, or -1.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Callers convert a narrow char through unsigned char first: a negative char would turn into a
// huge number and miss both ranges.
bool isControlCode(unsigned int c) {
    return c < 32 || (c >= 127 && c <= 159);
}

// Three bytes become four characters of 6 bits each: 77, 97, 110 give the indexes 19, 22, 5, 46
// and so "TWFu".
std::string base64(const unsigned char* bytes, std::size_t count) {
    std::string out;
    if (bytes == nullptr || count == 0)
        return out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, padding included.
    out.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        out += kBase64Alphabet[b0 >> 2];
        out += kBase64Alphabet[((b0 & 3) << 4) + (b1 >> 4)];
        out += kBase64Alphabet[((b1 & 15) << 2) + (b2 >> 6)];
        out += kBase64Alphabet[b2 & 63];
    }
    // One or two bytes may be left over. Their missing bits count as zero and '=' fills the group
    // up to four characters: the single byte 77 gives the indexes 19 and 16, so "TQ==".
    const std::size_t rest = count - i;
    if (rest > 0) {
        const unsigned b0 = bytes[i];
        const unsigned b1 = rest > 1 ? bytes[i + 1] : 0;
        out += kBase64Alphabet[b0 >> 2];
        out += kBase64Alphabet[((b0 & 3) << 4) + (b1 >> 4)];
        if (rest > 1) {
            out += kBase64Alphabet[(b1 & 15) << 2];
            out += '=';
        } else {
            out += "==";
        }
    }
    return out;
}

// Decimal digits of an unsigned value, at least minDigits of them.
std::string unsignedDecimal(unsigned long long value, std::size_t minDigits = 1) {
    // The largest 64-bit value has 20 digits, so they fit. They are written from the end of the
    // buffer backwards, lowest digit first.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::string digits(p, end);
    // Pads but never cuts: with minDigits 2, 5 gives "05" and 123 stays "123".
    if (digits.size() < minDigits)
        digits.insert(0, minDigits - digits.size(), '0');
    return digits;
}

std::string signedDecimal(long long value) {
    if (value < 0) {
        // Negate in unsigned arithmetic so that the smallest value works too.
        return "-" + unsignedDecimal(0ULL - static_cast<unsigned long long>(value));
    }
    return unsignedDecimal(static_cast<unsigned long long>(value));
}

}  // namespace

// ---- Lists -------------------------------------------------------------------

std::vector<std::string> ZORStringUtil::split(const std::string& text,
                                              const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // Must be handled before the loop: an empty delimiter is found at every position without
    // moving start, so the search would not end.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    std::size_t found;
    while ((found = text.find(delimiter, start)) != std::string::npos) {
        // False for a delimiter at the very front or right after another one, so empty pieces are
        // dropped: "a,,b," split at "," gives "a" and "b".
        if (found > start)
            pieces.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> ZORStringUtil::splitAndTrim(const std::string& text,
                                                     const std::string& delimiter) {
    // The split drops only pieces of no length; the second step also drops those made of
    // whitespace, so "a, ,b" gives "a" and "b".
    std::vector<std::string> pieces = split(text, delimiter);
    trimAllRemoveEmpty(pieces);
    return pieces;
}

void ZORStringUtil::trimAllRemoveEmpty(std::vector<std::string>& items) {
    // The result is built aside and swapped in at the end, so the kept items stay in order and an
    // exception on the way leaves the caller's list unchanged.
    std::vector<std::string> kept;
    kept.reserve(items.size());
    for (const std::string& item : items) {
        std::string trimmed = trim(item);
        if (!trimmed.empty())
            kept.push_back(std::move(trimmed));
    }
    items.swap(kept);
}

std::string ZORStringUtil::join(const std::vector<std::string>& items,
                                const std::string& separator) {
    const std::size_t n = items.size();
    // A size beyond the range of unsigned int is clamped, since a plain conversion would wrap it
    // to a small limit.
    return join(items, separator, n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n));
}

std::string ZORStringUtil::join(const std::vector<std::string>& items, const std::string& separator,
                                unsigned int maxItems) {
    std::string out;
    out.reserve(1024);
    // A maxItems of 0 gives an empty text. Empty items do count and get their separators, so two
    // empty items joined with "," give ",".
    const std::size_t n = std::min<std::size_t>(items.size(), maxItems);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += separator;
        out += items[i];
    }
    return out;
}

std::vector<std::string> ZORStringUtil::sorted(const std::vector<std::string>& items) {
    // std::string compares its bytes as unsigned values, a prefix first; the
    // stable sort keeps equal items in their input order.
    std::vector<std::string> out(items);
    std::stable_sort(out.begin(), out.end());
    return out;
}

// The first occurrence of each text stays, in its input order. Texts are compared byte by byte, so
// "A" and "a" are different items.
void ZORStringUtil::removeDuplicatesAndEmpty(std::vector<std::string>& items) {
    std::unordered_set<std::string> seen;
    std::vector<std::string> kept;
    kept.reserve(items.size());
    for (std::string& item : items) {
        if (item.empty())
            continue;
        // insert() copies the text into the set before the move empties the item; second is true
        // only when the text was not there yet.
        if (seen.insert(item).second)
            kept.push_back(std::move(item));
    }
    items.swap(kept);
}

int ZORStringUtil::indexOfPrefix(const std::vector<std::string>& items, const std::string& prefix) {
    if (prefix.empty())
        return -1;
    // The index is returned as an int, so the search stops at INT_MAX instead of converting a
    // larger position.
    for (std::size_t i = 0; i < items.size() && i <= static_cast<std::size_t>(INT_MAX); ++i) {
        if (startsWith(items[i], prefix))
            return static_cast<int>(i);
    }
    return -1;
}

// ---- Texts and tests -----------------------------------------------------------

bool ZORStringUtil::splitAtFirstDot(const std::string& text, std::string& before,
                                    std::string& after) {
    // The outputs are cleared before text is searched, so neither of them may be the same string
    // object as text.
    before.clear();
    after.clear();
    // Only the first dot separates: "a.b.c" gives "a" and "b.c". A dot at either end gives an
    // empty part and still returns true.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return false;
    before = text.substr(0, dot);
    after = text.substr(dot + 1);
    return true;
}

// Without a dot the result is empty, not the whole text, because splitAtFirstDot leaves both parts
// cleared.
std::string ZORStringUtil::beforeFirstDot(const std::string& text) {
    std::string before, after;
    splitAtFirstDot(text, before, after);
    return before;
}

std::string ZORStringUtil::afterFirstDot(const std::string& text) {
    std::string before, after;
    splitAtFirstDot(text, before, after);
    return after;
}

bool ZORStringUtil::equals(const std::string& a, const std::string& b) {
    return a == b;
}

// An empty prefix matches nothing here, although by the usual convention it would match every
// text.
bool ZORStringUtil::startsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.size() >= prefix.size() &&
           text.compare(0, prefix.size(), prefix) == 0;
}

bool ZORStringUtil::containsWhitespace(const std::string& text) {
    return text.find_first_of(kWhitespace) != std::string::npos;
}

std::string ZORStringUtil::crlf() {
    return "\r\n";
}

std::string ZORStringUtil::lf() {
    return "\n";
}

// The null test is needed because building a std::string from a null pointer is undefined
// behaviour.
std::string ZORStringUtil::fromCString(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

std::string ZORStringUtil::choose(bool flag, const std::string& a, const std::string& b) {
    return flag ? a : b;
}

// The caller owns the new buffer and must free it with delete[]. It has no terminating zero, so
// the returned length is the only mark of its end. Empty text, or text too long for an unsigned
// int, gives 0 and a null buffer.
unsigned int ZORStringUtil::copyToNewBuffer(const std::string& text, unsigned char*& buffer) {
    buffer = nullptr;
    if (text.empty() || text.size() > UINT_MAX)
        return 0;
    buffer = new unsigned char[text.size()];
    std::memcpy(buffer, text.data(), text.size());
    return static_cast<unsigned int>(text.size());
}

// Works on bytes, so the bytes within a multi-byte UTF-8 character are reversed as well.
std::string ZORStringUtil::reverse(const std::string& text) {
    return std::string(text.rbegin(), text.rend());
}

// ---- Trimming --------------------------------------------------------------------

std::string ZORStringUtil::trimLeft(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhitespace);
    // npos means that the text is empty or holds nothing but whitespace; substr would throw for
    // that position.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string ZORStringUtil::trimRight(const std::string& text) {
    const std::size_t last = text.find_last_not_of(kWhitespace);
    // last is an index, so the length to keep is one more: for "ab " last is 1 and two characters
    // stay.
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string ZORStringUtil::trim(const std::string& text) {
    return trimRight(trimLeft(text));
}

// Whitespace at both ends is kept as it is. Between the first and the last other character, tabs,
// carriage returns and line feeds go while spaces stay: " a\tb c\n" becomes " ab c\n".
std::string ZORStringUtil::removeInnerControlChars(const std::string& text) {
    const std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return text;
    // Cannot be npos, because a character outside the whitespace set was found above.
    const std::size_t last = text.find_last_not_of(kWhitespace);
    if (last == first)
        return text;
    std::string out;
    out.reserve(text.size());
    out.append(text, 0, first);
    for (std::size_t i = first; i <= last; ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\r' && c != '\n')
            out += c;
    }
    out.append(text, last + 1, std::string::npos);
    return out;
}

std::string ZORStringUtil::trimAndClean(const std::string& text) {
    // Trimming first leaves no outer whitespace for the second step to keep, so the result has no
    // tab, carriage return or line feed anywhere.
    return removeInnerControlChars(trim(text));
}

// ---- Case, wide and narrow text ------------------------------------------------------

std::string ZORStringUtil::toUpper(const std::string& text) {
    // Only the ASCII letters change. Bytes above 127, such as those of UTF-8 sequences, pass
    // through, and the locale plays no part.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string ZORStringUtil::toLower(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Each byte becomes the wide character of the same number, as in Latin-1; UTF-8 sequences are not
// decoded. The result ends before the first zero character.
std::wstring ZORStringUtil::toWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            break;
        // The step through unsigned char prevents sign extension: where char is signed, byte 0xE9
        // would otherwise become 0xFFE9 in a 16-bit wchar_t.
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

std::string ZORStringUtil::toNarrow(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\0')
            break;
        const unsigned long value = static_cast<unsigned long>(c);
        // One character that does not fit in a byte empties the whole result, so an empty return
        // can mean either empty input or input that cannot be narrowed.
        if (value > 255)
            return std::string();
        out += static_cast<char>(static_cast<unsigned char>(value));
    }
    return out;
}

// ---- Numbers -------------------------------------------------------------------------

std::string ZORStringUtil::toString(int value) {
    return signedDecimal(value);
}

std::string ZORStringUtil::toString(unsigned int value) {
    return unsignedDecimal(value);
}

std::string ZORStringUtil::toString(long value) {
    return signedDecimal(value);
}

std::string ZORStringUtil::toString(unsigned long value) {
    return unsignedDecimal(value);
}

std::string ZORStringUtil::toString(long long value) {
    return signedDecimal(value);
}

std::string ZORStringUtil::toString(unsigned long long value) {
    return unsignedDecimal(value);
}

std::string ZORStringUtil::toString(double value) {
    // The "%g" form with six significant digits, without the locale's
    // decimal separator.
    char buffer[64];
    // Six significant digits, so 1234567.0 gives "1.23457e+06" and 0.5 gives "0.5".
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buffer, r.ptr);
}

std::string ZORStringUtil::toHexUpper(unsigned int value) {
    // Eight hex digits hold any 32-bit value. Leading zeros are not written: 255 gives "FF" and 0
    // gives "0".
    char buffer[8];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    do {
        *--p = kDigits[value & 15];
        value >>= 4;
    } while (value != 0);
    return std::string(p, end);
}

// Reads as a stream extraction does: leading whitespace, an optional sign, then digits up to the
// first other character, so " -12abc" gives -12. When it returns false, value is untouched.
bool ZORStringUtil::parseInt(const std::string& text, int& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isStreamSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n || !isDigit(text[i]))
        return false;
    // Accumulate the magnitude; the limit of a negative number is one larger.
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    unsigned long long magnitude = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        // Tested after each digit, so the magnitude is at most the limit before the next
        // multiplication by ten and cannot overflow 64 bits.
        if (magnitude > limit)
            return false;
    }
    // The negation is done in 64 bits, because the magnitude 2147483648 does not fit an int until
    // its sign is applied.
    value = negative ? static_cast<int>(0LL - static_cast<long long>(magnitude))
                     : static_cast<int>(magnitude);
    return true;
}

// ---- Other ---------------------------------------------------------------------------

std::string ZORStringUtil::truncateUtf8(const std::string& text, unsigned int maxChars) {
    if (text.empty() || maxChars == 0)
        return std::string();
    unsigned long long leads = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and any other byte starts one. The cut
        // falls just before the start of character maxChars + 1, so none is split: the bytes 61 C3
        // A9 62 with maxChars 2 give 61 C3 A9.
        if ((c & 0xC0) != 0x80) {
            if (leads == maxChars)
                return text.substr(0, i);
            ++leads;
        }
    }
    return text;
}

// Text after the first zero character is not tested, and empty text counts as printable.
bool ZORStringUtil::isPrintable(const std::string& text) {
    for (char c : text) {
        if (c == '\0')
            break;
        if (isControlCode(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool ZORStringUtil::isPrintable(const std::wstring& text) {
    for (wchar_t c : text) {
        if (c == L'\0')
            break;
        if (isControlCode(static_cast<unsigned int>(c)))
            return false;
    }
    return true;
}

bool ZORStringUtil::isValidFileNameComponent(const std::string& text) {
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        // The list includes both path separators and the drive colon, so an accepted text is a
        // single component. A zero character, which strchr would match as the end of the list, has
        // already been turned down above.
        if (std::strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    }
    return true;
}

// ---- Exception message texts ---------------------------------------------------------

std::string ZORStringUtil::formatErrorText(const std::string& component, const std::string& name,
                                           const std::string& text) {
    std::string out;
    // The 4 extra characters are the space after the component, the two quotes and the space after
    // the name. "Lock", "main" and "failed" give "Lock 'main' failed"; an empty component or name
    // drops out with its punctuation.
    out.reserve(component.size() + name.size() + text.size() + 4);
    if (!component.empty()) {
        out += component;
        out += ' ';
    }
    if (!name.empty()) {
        out += '\'';
        out += name;
        out += "' ";
    }
    out += text;
    return out;
}

std::string ZORStringUtil::formatErrorTextWithCode(const std::string& component,
                                                   const std::string& name, const std::string& text,
                                                   unsigned int code) {
    // The code is a 32-bit last-error value shown as a signed number, so all
    // bits set reads -1.
    const long long signedCode = code > 0x7FFFFFFFu ? static_cast<long long>(code) - 4294967296LL
                                                    : static_cast<long long>(code);
    return formatErrorText(component, name, text) + " (" + signedDecimal(signedCode) + ")";
}

// ---- Hexadecimal -----------------------------------------------------------------------

std::string ZORStringUtil::byteToHex(unsigned char value) {
    // Always two digits, the high half first: 10 gives "0A". formatMacAddress relies on this fixed
    // width.
    std::string out(2, '0');
    out[0] = kDigits[value >> 4];
    out[1] = kDigits[value & 15];
    return out;
}

std::string ZORStringUtil::bytesToHex(const unsigned char* bytes, unsigned int count) {
    std::string out;
    if (bytes == nullptr || count == 0)
        return out;
    out.reserve(static_cast<std::size_t>(count) * 2);
    for (unsigned int i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// 0 is also the answer for an invalid digit, so the result alone does not tell a bad pair from
// "00".
unsigned char ZORStringUtil::hexPairToByte(char high, char low) {
    const int h = hexDigitValue(high);
    const int l = hexDigitValue(low);
    if (h < 0 || l < 0)
        return 0;
    return static_cast<unsigned char>(h * 16 + l);
}

// Decoding stops at the first invalid pair, and length tells how many bytes came before it: "4A4G"
// gives the one byte 0x4A. An odd last digit is ignored. The caller frees the result with
// delete[], also when it is not null but length is 0.
unsigned char* ZORStringUtil::hexToBytes(const std::string& text, unsigned int& length) {
    length = 0;
    if (text.size() < 2)
        return nullptr;
    const std::size_t pairs = text.size() / 2;
    if (pairs > UINT_MAX)
        return nullptr;
    unsigned char* bytes = new unsigned char[pairs];
    std::size_t stored = 0;
    for (; stored < pairs; ++stored) {
        const int h = hexDigitValue(text[2 * stored]);
        const int l = hexDigitValue(text[2 * stored + 1]);
        if (h < 0 || l < 0)
            break;
        bytes[stored] = static_cast<unsigned char>(h * 16 + l);
    }
    length = static_cast<unsigned int>(stored);
    return bytes;
}

// ---- Base64 ----------------------------------------------------------------------------

std::string ZORStringUtil::base64Encode(const unsigned char* bytes, unsigned int count) {
    return base64(bytes, count);
}

std::string ZORStringUtil::base64Encode(const std::string& bytes) {
    // Uses the stored size, so zero bytes within the string are encoded like any others.
    return base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// ---- Identifiers and fixed forms -------------------------------------------------------

std::string ZORStringUtil::toBase32Fixed(unsigned long long value) {
    // Thirteen digits of 5 bits cover all 64 bits. The digits used rise in ASCII order and the
    // width is fixed, so the texts sort as the numbers do. 33 is 1 * 32 + 1 and gives eleven zeros
    // followed by "11".
    std::string out(13, '0');
    for (int i = 12; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 31];
        value >>= 5;
    }
    return out;
}

std::string ZORStringUtil::formatMacAddress(const unsigned char* bytes) {
    std::string out;
    // Otherwise exactly six bytes are read, so the caller must supply at least that many.
    if (bytes == nullptr)
        return out;
    // Twelve hex digits and five colons.
    out.reserve(17);
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out += ':';
        out += byteToHex(bytes[i]);
    }
    return out;
}

// Hours and minutes get at least two digits each, with no colon between them: 5 and 30 give
// "+0530", -3 and 0 give "-0300", and a zero offset gives "0000" without a sign.
std::string ZORStringUtil::formatUtcOffset(int hours, unsigned int minutes) {
    std::string out;
    // Widened before it is negated, because the smallest int has no positive counterpart of its
    // own type.
    long long h = hours;
    if (h < 0) {
        out += '-';
        h = -h;
    } else if (h != 0 || minutes != 0) {
        out += '+';
    }
    out += unsignedDecimal(static_cast<unsigned long long>(h), 2);
    out += unsignedDecimal(minutes, 2);
    return out;
}

// ---- Escaping --------------------------------------------------------------------------

std::string ZORStringUtil::escape(const std::string& text, const std::string& escapeSet) {
    std::string out;
    out.reserve(text.size() + 10);
    for (char c : text) {
        // The backslash is escaped whatever the set holds; otherwise one from the text could not
        // be told from one added here.
        if (c == '\\' || escapeSet.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// A line feed becomes a backslash and the letter n, and carriage returns are dropped, so CRLF and
// LF endings give the same single line.
std::string ZORStringUtil::escapeNewlines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 10);
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

std::string ZORStringUtil::escapeField(const std::string& text, const std::string& escapeSet) {
    // The order matters: with the newlines replaced first, escape() would double the backslash
    // that stands for a line feed.
    return escapeNewlines(escape(text, escapeSet));
}

std::string ZORStringUtil::pairEscapeSet() {
    return kPairEscapeSet;
}

std::string ZORStringUtil::formatPair(const std::string& a, const std::string& b) {
    // Separators inside the parts are escaped, so the parts "a,b" and "c" give "(a\,b,c)", where
    // only the second comma separates.
    return "(" + escapeField(a, kPairEscapeSet) + "," + escapeField(b, kPairEscapeSet) + ")";
}

std::string ZORStringUtil::formatTriple(const std::string& a, const std::string& b,
                                        const std::string& c) {
    return "(" + escapeField(a, kPairEscapeSet) + "," + escapeField(b, kPairEscapeSet) + "," +
           escapeField(c, kPairEscapeSet) + ")";
}

bool ZORStringUtil::parsePair(const std::string& text, std::string& a, std::string& b) {
    // The shortest accepted text is "(,)", which gives two empty parts. The outputs are left
    // untouched when this test fails.
    if (text.size() < 3 || text.front() != '(' || text.back() != ')')
        return false;
    std::string parts[2];
    parts[0].reserve(256);
    parts[1].reserve(256);
    int current = 0;
    const std::size_t end = text.size() - 1;  // index of the closing ')'
    for (std::size_t i = 1; i < end; ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 == end)
                break;
            // Takes the character after the backslash literally and steps over it, so an escaped
            // comma or parenthesis neither separates nor ends the pair.
            parts[current] += text[++i];
        } else if (c == ',' && current == 0) {
            // Only the first unescaped comma separates; later ones belong to the second part, so
            // "(x,y,z)" gives "x" and "y,z". Without a comma everything lands in the first part.
            current = 1;
        } else if (c == ')') {
            break;
        } else {
            parts[current] += c;
        }
    }
    a = parts[0];
    b = parts[1];
    return true;
}

// ---- Server addresses ------------------------------------------------------------------

bool ZORStringUtil::parseUrl(const std::string& address, unsigned short defaultPort,
                             std::string& host, unsigned short& port, std::string& path) {
    if (address.empty() || containsWhitespace(address))
        return false;
    if (address.compare(0, 4, "http") == 0 || address.compare(0, 4, "HTTP") == 0)
        return false;
    if (address.find("://") != std::string::npos)
        return false;

    // The path (or query) starts at the first '/' or '?', whichever comes
    // first; only a ':' in front of it separates a port.
    const std::size_t pathStart = address.find_first_of("/?");
    const std::size_t hostEnd = pathStart == std::string::npos ? address.size() : pathStart;
    // "host:8080/a?b" splits into the host "host", port 8080 and path "/a?b". In "host/a:b" the
    // colon lies behind hostEnd, so it stays in the path and the default port applies.
    const std::size_t colon = address.find(':');
    const bool hasPort = colon != std::string::npos && colon < hostEnd;
    if (colon == 0)
        return false;

    unsigned short parsedPort = defaultPort;
    if (hasPort) {
        int value = 0;
        if (!parseInt(address.substr(colon + 1, hostEnd - colon - 1), value))
            return false;
        parsedPort = static_cast<unsigned short>(static_cast<unsigned int>(value) & 0xFFFFu);
    }
    const std::string parsedHost = address.substr(0, hasPort ? colon : hostEnd);
    if (parsedHost.empty())
        return false;

    // The outputs are written only after every test has passed, so a false return leaves the
    // caller's values as they were.
    host = parsedHost;
    port = parsedPort;
    // The path keeps its leading '/' or '?' and is empty when the address has neither.
    path = pathStart == std::string::npos ? std::string() : address.substr(pathStart);
    return true;
}
