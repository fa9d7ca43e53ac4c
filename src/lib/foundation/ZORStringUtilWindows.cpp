// The members of ZORStringUtil that need the platform: the UUID generator and
// the C runtime's environment.
#include "foundation/ZORStringUtil.h"

#include <windows.h>
#include <rpc.h>

#include <cstdlib>
#include <vector>

std::string ZORStringUtil::newUuidHex() {
    UUID uuid;
    ZeroMemory(&uuid, sizeof(uuid));
    // The status is not needed: even a local-only UUID is unique enough here.
    (void)UuidCreate(&uuid);
    // The record's bytes in memory order; its first three fields are little-endian.
    return bytesToHex(reinterpret_cast<const unsigned char*>(&uuid), static_cast<unsigned int>(sizeof(uuid)));
}

std::string ZORStringUtil::getEnvironmentVariable(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::string();
    // getenv_s copies under the runtime's own bookkeeping instead of handing
    // out a pointer into an environment block that another thread may change.
    // The value may grow between the size query and the copy, so retry a few
    // times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        size_t required = 0;
        if (getenv_s(&required, nullptr, 0, name.c_str()) != 0 || required == 0) return std::string();
        std::vector<char> buffer(required + 1, '\0');
        size_t copied = 0;
        if (getenv_s(&copied, buffer.data(), buffer.size(), name.c_str()) == 0) {
            if (copied == 0) return std::string();
            return std::string(buffer.data());
        }
    }
    return std::string();
}
