// The factory alone in its file: a test program that defines its own
// ZORHTTPConnection::create (a scripted connection) keeps this object, and
// with it WinHTTP, out of its link.
#include "comm/http/ZORHTTPConnectionWindows.h"

ZORHTTPConnection* ZORHTTPConnection::create(const std::string& url, bool useTls,
                                             const std::string& name, ZORStopMonitor* stopMonitor,
                                             const ZORSDKSettings* settings, bool isSyncOrUpload) {
    return new ZORHTTPConnectionWindows(url, useTls, name, stopMonitor, settings, isSyncOrUpload);
}
