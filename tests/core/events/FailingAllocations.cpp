// The test program's operator new: the usual allocation, except on a thread
// inside a ZORFailingAllocations scope. Deletion stays the runtime's (free).
#include "FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_failing = false;
}

ZORFailingAllocations::ZORFailingAllocations() {
    t_failing = true;
}

ZORFailingAllocations::~ZORFailingAllocations() {
    t_failing = false;
}

void* operator new(std::size_t size) {
    if (t_failing)
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    for (;;) {
        if (void* p = std::malloc(size))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}
