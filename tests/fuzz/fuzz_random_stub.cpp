// The native fuzz builds link the pure files only; the system random source
// of the Windows build is not among them, and no fuzzed parser draws random
// bytes.
#include <cstdlib>

#include "foundation/ZORCryptoUtil.h"

ZORRandomSource& ZORRandomSource::system() {
    std::abort();
}
