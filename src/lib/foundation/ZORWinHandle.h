// Owner of one Win32 kernel handle released with CloseHandle (events,
// threads, processes); null and INVALID_HANDLE_VALUE both count as none.
#ifndef ZOR_FOUNDATION_ZORWINHANDLE_H
#define ZOR_FOUNDATION_ZORWINHANDLE_H

#include "foundation/ZORUniqueHandle.h"

typedef ZORKernelHandle ZORWinHandle;

#endif
