// The members of ZORStringUtil that need the platform: the UUID generator and
// the C runtime's environment.
#include "foundation/ZORStringUtil.h"

#include <windows.h>
#include <rpc.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

std::string ZORStringUtil::newUuidHex() {
    UUID uuid;
    ZeroMemory(&uuid, sizeof(uuid));
    // The status is not needed: even a local-only UUID is unique enough here.
    (void)UuidCreate(&uuid);
    // The record's bytes in memory order; its first three fields are little-endian.
    return bytesToHex(reinterpret_cast<const unsigned char*>(&uuid),
                      static_cast<unsigned int>(sizeof(uuid)));
}

std::string ZORStringUtil::getEnvironmentVariable(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::string();
    // getenv_s copies the value instead of handing out a pointer into an
    // environment block that another thread may change. A buffer that is too
    // small is answered with ERANGE and the size needed; the value may grow
    // between two calls, so retry a few times.
    std::vector<char> buffer(256, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        size_t required = 0;
        const errno_t rc = getenv_s(&required, buffer.data(), buffer.size(), name.c_str());
        if (rc == 0)
            return required == 0 ? std::string() : std::string(buffer.data());
        if (rc != ERANGE || required <= buffer.size())
            return std::string();
        buffer.assign(required, '\0');
    }
    return std::string();
}
