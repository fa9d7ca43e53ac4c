// Stateless text, number and encoding helpers shared by the whole library.
//
// Texts are byte strings (UTF-8 where the host supplied them); wide strings
// are used only at platform interfaces. No member keeps state, takes a lock
// or throws on bad input: failure is an empty result, false, -1 or a null
// buffer as each member says. Out parameters are left unchanged on failure
// unless a member says otherwise.
//
// Everything except newUuidHex and getEnvironmentVariable is pure and builds
// with any C++17 compiler; those two live in ZORStringUtilWindows.cpp.
#ifndef ZOR_FOUNDATION_ZORSTRINGUTIL_H
#define ZOR_FOUNDATION_ZORSTRINGUTIL_H

#include <string>
#include <vector>

class ZORStringUtil {
public:
    ZORStringUtil() = delete;

    // ---- Lists -----------------------------------------------------------

    // Pieces between non-overlapping occurrences of the whole delimiter,
    // searched from the left; empty pieces are dropped. An empty text gives
    // an empty list, an empty delimiter a list holding the text.
    static std::vector<std::string> split(const std::string& text, const std::string& delimiter);
    // split, every piece trimmed, pieces that became empty dropped.
    static std::vector<std::string> splitAndTrim(const std::string& text,
                                                 const std::string& delimiter);
    // Trims every item in place and removes the items that are then empty.
    static void trimAllRemoveEmpty(std::vector<std::string>& items);
    // The items with the separator between two of them; "" for no items.
    static std::string join(const std::vector<std::string>& items, const std::string& separator);
    // Joins only the first maxItems items (0 gives "").
    static std::string join(const std::vector<std::string>& items, const std::string& separator,
                            unsigned int maxItems);
    // Ascending byte order (a prefix sorts first), equal items keep their order.
    static std::vector<std::string> sorted(const std::vector<std::string>& items);
    // Removes empty items and later duplicates in place; first occurrences stay.
    static void removeDuplicatesAndEmpty(std::vector<std::string>& items);
    // Index of the first item beginning with the prefix; -1 when none does
    // or the prefix is empty.
    static int indexOfPrefix(const std::vector<std::string>& items, const std::string& prefix);

    // ---- Texts and tests ---------------------------------------------------

    // Empties both outputs; false without a '.', else the parts around the
    // first '.'.
    static bool splitAtFirstDot(const std::string& text, std::string& before, std::string& after);
    static std::string beforeFirstDot(const std::string& text);
    static std::string afterFirstDot(const std::string& text);
    static bool equals(const std::string& a, const std::string& b);
    // True when the prefix is not empty and the text begins with it.
    static bool startsWith(const std::string& text, const std::string& prefix);
    // True when space, tab, CR or LF occurs.
    static bool containsWhitespace(const std::string& text);
    static std::string crlf();
    static std::string lf();
    // "" for a null pointer, else a copy up to the terminating zero.
    static std::string fromCString(const char* text);
    static std::string choose(bool flag, const std::string& a, const std::string& b);
    // Copies the bytes (no terminator) into a new array that the caller
    // releases with delete[]; returns their number. An empty text gives a
    // null buffer and 0.
    static unsigned int copyToNewBuffer(const std::string& text, unsigned char*& buffer);
    static std::string reverse(const std::string& text);

    // ---- Trimming (whitespace is exactly space, tab, CR and LF) -----------

    static std::string trimLeft(const std::string& text);
    static std::string trimRight(const std::string& text);
    static std::string trim(const std::string& text);
    // Drops tab, CR and LF between the first and the last non-whitespace
    // character; spaces and the outer whitespace stay.
    static std::string removeInnerControlChars(const std::string& text);
    // trim, then removeInnerControlChars.
    static std::string trimAndClean(const std::string& text);

    // ---- Case, wide and narrow text ----------------------------------------

    // Only the ASCII letters change.
    static std::string toUpper(const std::string& text);
    static std::string toLower(const std::string& text);
    // Each byte becomes the wide character of the same value (0 to 255);
    // the result ends at the first zero byte.
    static std::wstring toWide(const std::string& text);
    // Each wide character 0 to 255 becomes the byte of that value; "" when
    // any character is above 255. Ends at the first zero character.
    static std::string toNarrow(const std::wstring& text);

    // ---- Numbers -----------------------------------------------------------

    static std::string toString(int value);
    static std::string toString(unsigned int value);
    // long and unsigned long (the platform's LONG and DWORD) have their own
    // overloads so that calls with them are not ambiguous.
    static std::string toString(long value);
    static std::string toString(unsigned long value);
    static std::string toString(long long value);
    static std::string toString(unsigned long long value);
    // Six significant digits, trailing zeros dropped, exponent form when the
    // decimal exponent is below -4 or at least 6 (1000000 gives 1e+06).
    // Independent of any locale the host may set.
    static std::string toString(double value);
    // Upper-case hexadecimal without prefix or leading zeros.
    static std::string toHexUpper(unsigned int value);
    // Decimal 32-bit number: leading whitespace, optional sign, digits;
    // whatever follows is ignored. False (value unchanged) without digits or
    // on overflow.
    static bool parseInt(const std::string& text, int& value);

    // ---- Other -------------------------------------------------------------

    // The first maxChars UTF-8 characters (lead byte plus its continuation
    // bytes); "" when the text is empty or maxChars is 0.
    static std::string truncateUtf8(const std::string& text, unsigned int maxChars);
    // The variable's value in the C runtime's environment; "" when the name
    // is empty, the variable is not set or the lookup fails.
    static std::string getEnvironmentVariable(const std::string& name);
    // True when no character (as a wide character, up to the first zero) is
    // a control character: 0 to 31 and 127 to 159 (tab, CR and LF included).
    static bool isPrintable(const std::string& text);
    static bool isPrintable(const std::wstring& text);
    // True when the text may stand as one file-name component: not empty,
    // none of \ / : * ? " < > |, no byte below 0x20, not "." or "..".
    static bool isValidFileNameComponent(const std::string& text);

    // ---- Exception message texts -------------------------------------------

    // "<component> '<name>' <text>"; the component and its blank are left out
    // when the component is empty, the quoted name and its blank when the
    // name is empty.
    static std::string formatErrorText(const std::string& component, const std::string& name,
                                       const std::string& text);
    // formatErrorText followed by " (<code as signed 32-bit decimal>)".
    static std::string formatErrorTextWithCode(const std::string& component,
                                               const std::string& name, const std::string& text,
                                               unsigned int code);

    // ---- Hexadecimal -------------------------------------------------------

    // Two upper-case hex digits.
    static std::string byteToHex(unsigned char value);
    // Two upper-case hex digits per byte; "" for a count of 0 or a null pointer.
    static std::string bytesToHex(const unsigned char* bytes, unsigned int count);
    // The byte two hex digits (either case) spell; 0 when either is not one.
    static unsigned char hexPairToByte(char high, char low);
    // Decodes pairs of hex digits from the start up to the first invalid
    // pair; an odd last character is ignored. Returns a new array (release
    // with delete[]) and its length, or null and 0 for a text shorter than 2.
    static unsigned char* hexToBytes(const std::string& text, unsigned int& length);

    // ---- Base64 (RFC 4648, with "=" fill, no line breaks) -----------------

    static std::string base64Encode(const unsigned char* bytes, unsigned int count);
    static std::string base64Encode(const std::string& bytes);

    // ---- Identifiers and fixed forms ---------------------------------------

    // 13 digits of "0123456789ABCDEFGHIJKLMNOPQRSTUV", most significant
    // first; text order equals numeric order.
    static std::string toBase32Fixed(unsigned long long value);
    // A new random UUID as 32 upper-case hex digits, bytes in memory order.
    static std::string newUuidHex();
    // "AA:BB:CC:DD:EE:FF"; "" for a null pointer.
    static std::string formatMacAddress(const unsigned char* bytes);
    // "+0530", "-0800", "0000" (no sign when both are 0), "+0030".
    static std::string formatUtcOffset(int hours, unsigned int minutes);

    // ---- Escaping ----------------------------------------------------------

    // A backslash before every backslash and every character of escapeSet.
    static std::string escape(const std::string& text, const std::string& escapeSet);
    // LF becomes backslash and "n"; CR is dropped.
    static std::string escapeNewlines(const std::string& text);
    // escapeNewlines of escape.
    static std::string escapeField(const std::string& text, const std::string& escapeSet);
    // "(a,b)" and "(a,b,c)" with every part escaped by escapeField with "(,)&".
    static std::string formatPair(const std::string& a, const std::string& b);
    static std::string formatTriple(const std::string& a, const std::string& b,
                                    const std::string& c);
    // Reads "(a,b)" back; a backslash takes the next character literally.
    static bool parsePair(const std::string& text, std::string& a, std::string& b);

    // ---- Server addresses --------------------------------------------------

    // Parses host[:port][/path or ?query] without a scheme. On success stores
    // the host, the port (defaultPort when none is given) and the path
    // (with its leading "/" or "?", "" when there is none).
    static bool parseUrl(const std::string& address, unsigned short defaultPort, std::string& host,
                         unsigned short& port, std::string& path);

    // The escape set of the pair and triple forms: "(,)&".
    static std::string pairEscapeSet();
};

#endif
