// A file held open by another process without sharing (share mode 0) for a
// while, as a backup tool, a virus scanner or an editor may hold it: no other
// process can open it meanwhile.
//
// The holder is the test program started again with the disabled test
// ZORFileHolder.DISABLED_HoldFileOpen, which this helper brings into every
// test program that uses it.
#ifndef ZOR_TESTS_SUPPORT_ZORFILEHELDELSEWHERE_H
#define ZOR_TESTS_SUPPORT_ZORFILEHELDELSEWHERE_H

#include <memory>
#include <string>

#include "support/ZORChildProcess.h"
#include "support/ZORTestDir.h"

namespace ZORTest {

class FileHeldElsewhere {
public:
    // Starts the holder and returns once it holds the file (held() true),
    // or after 20 s without it. The hold lasts holdMs from then on.
    FileHeldElsewhere(const std::string& path, unsigned holdMs);
    // Waits for the holder to let go, and ends it when it has not.
    ~FileHeldElsewhere();
    FileHeldElsewhere(const FileHeldElsewhere&) = delete;
    FileHeldElsewhere& operator=(const FileHeldElsewhere&) = delete;

    bool held() const { return isHeld; }
    // True once the holder has let go and ended, within timeoutMs.
    bool awaitRelease(unsigned timeoutMs);

private:
    TempDir work;  // the holder's marker and output
    std::unique_ptr<ChildProcess> holder;
    bool isHeld = false;
};

}  // namespace ZORTest

#endif
