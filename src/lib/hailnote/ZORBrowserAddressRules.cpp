/*
 * Decides by text alone whether an address is a web page or the blank page; nothing is resolved or
 * decoded.
 */
#include "hailnote/ZORBrowserAddressRules.h"

namespace {

wchar_t lowerAscii(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

// The prefix must be in lower case, since only the text is lowered. The length is set only on a
// match.
bool startsWithNoCase(const std::wstring& text, const wchar_t* prefix, std::size_t& length) {
    std::size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || lowerAscii(text[i]) != prefix[i])
            return false;
    }
    length = i;
    return true;
}

}  // namespace

bool ZORBrowserAddressRules::isWebAddress(const std::wstring& address) {
    std::size_t schemeLength = 0;
    if (!startsWithNoCase(address, L"https://", schemeLength) &&
        !startsWithNoCase(address, L"http://", schemeLength))
        return false;
    const std::size_t hostEnd = address.find_first_of(L"/\\?#", schemeLength);
    const std::size_t hostLength =
        (hostEnd == std::wstring::npos ? address.size() : hostEnd) - schemeLength;
    return hostLength > 0;
}

bool ZORBrowserAddressRules::isAllowedNavigation(const std::wstring& address) {
    std::size_t length = 0;
    // Comparing the length refuses longer texts such as "about:blankx".
    if (startsWithNoCase(address, L"about:blank", length) && length == address.size())
        return true;
    return isWebAddress(address);
}
