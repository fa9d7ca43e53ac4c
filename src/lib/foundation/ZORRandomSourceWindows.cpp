/*
 * Fills buffers through BCryptGenRandom, where a negative NTSTATUS means failure, and hands out
 * one shared source, built on the first call of system().
 */
#include "foundation/ZORRandomSourceWindows.h"

#include <windows.h>
#include <bcrypt.h>

bool ZORRandomSourceWindows::fill(unsigned char* buffer, unsigned int length) {
    if (buffer == nullptr)
        return false;
    if (length == 0)
        return true;
    const NTSTATUS status = BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(length),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return status >= 0;
}

ZORRandomSource& ZORRandomSource::system() {
    static ZORRandomSourceWindows source;
    return source;
}
