// Makes every operator new on the calling thread fail with std::bad_alloc
// for the scope, to drive the paths that run when memory runs out.
#ifndef ZOR_TESTS_CORE_EVENTS_FAILINGALLOCATIONS_H
#define ZOR_TESTS_CORE_EVENTS_FAILINGALLOCATIONS_H

class ZORFailingAllocations {
public:
    ZORFailingAllocations();
    ~ZORFailingAllocations();

    ZORFailingAllocations(const ZORFailingAllocations&) = delete;
    ZORFailingAllocations& operator=(const ZORFailingAllocations&) = delete;
};

#endif
