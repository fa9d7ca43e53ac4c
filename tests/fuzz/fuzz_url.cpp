// Server addresses: host[:port][/path or ?query], as the host, a reply's
// call-home URL or an upload URL give them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ZORStringUtil.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string address(reinterpret_cast<const char*>(data), size);
    std::string host = "unchanged", path = "unchanged";
    unsigned short port = 1;
    if (!ZORStringUtil::parseUrl(address, 443, host, port, path))
        return 0;

    ZOR_FUZZ_CHECK(!host.empty());
    ZOR_FUZZ_CHECK(path.empty() || path[0] == '/' || path[0] == '?');
    // Host and path are pieces of the address, in order.
    ZOR_FUZZ_CHECK(address.compare(0, host.size(), host) == 0);
    ZOR_FUZZ_CHECK(path.size() <= address.size() - host.size());
    ZOR_FUZZ_CHECK(address.compare(address.size() - path.size(), path.size(), path) == 0);
    ZOR_FUZZ_CHECK(host.find('/') == std::string::npos && host.find('?') == std::string::npos);

    // The parsed parts, written back with an explicit port, parse to the same.
    std::string host2, path2;
    unsigned short port2 = 0;
    const std::string again = host + ":" + std::to_string(port) + path;
    if (host.find(':') == std::string::npos) {
        ZOR_FUZZ_CHECK(ZORStringUtil::parseUrl(again, 80, host2, port2, path2));
        ZOR_FUZZ_CHECK(host2 == host && port2 == port && path2 == path);
    }
    return 0;
}
