// The operating system's cryptographic random generator.
#ifndef ZOR_FOUNDATION_ZORRANDOMSOURCEWINDOWS_H
#define ZOR_FOUNDATION_ZORRANDOMSOURCEWINDOWS_H

#include "foundation/ZORCryptoUtil.h"

// BCryptGenRandom with the system-preferred generator; stateless, so one
// object serves every thread.
class ZORRandomSourceWindows : public ZORRandomSource {
public:
    bool fill(unsigned char* buffer, unsigned int length) override;
};

#endif
