// Stand-in while the library has no HTTP connection of its own: no
// connection can be created, so every transmission attempt fails.
#include "comm/http/ZORHTTPConnection.h"

ZORHTTPConnection* ZORHTTPConnection::create(const std::string&, bool, const std::string&,
                                             ZORStopMonitor*, const ZORSDKSettings*, bool) {
    return nullptr;
}
