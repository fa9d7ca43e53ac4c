// Which addresses the message window shows, lets its control navigate to,
// and hands to the user's default browser.
#ifndef ZOR_HAILNOTE_ZORBROWSERADDRESSRULES_H
#define ZOR_HAILNOTE_ZORBROWSERADDRESSRULES_H

#include <string>

namespace ZORBrowserAddressRules {

// An absolute http or https address with a host: the scheme in any case,
// "://", and at least one character before the first "/", "\", "?" or "#".
// Nothing else (file:, UNC paths, javascript:, res:, relative or blank
// texts) is a web address.
bool isWebAddress(const std::wstring& address);

// What the window's top-level document may navigate to: a web address, or
// "about:blank" (in any case), which the window loads while it closes.
bool isAllowedNavigation(const std::wstring& address);

}  // namespace ZORBrowserAddressRules

#endif
