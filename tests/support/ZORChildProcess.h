// A second Windows process for tests that need two hosts on one machine:
// the test program started again with one (disabled) test of its own, given
// its part through environment variables that it inherits.
#ifndef ZOR_TESTS_SUPPORT_ZORCHILDPROCESS_H
#define ZOR_TESTS_SUPPORT_ZORCHILDPROCESS_H

#include <map>
#include <string>

#include "foundation/ZORUniqueHandle.h"

namespace ZORTest {

class ChildProcess {
public:
    // Starts this program with only the test named by filter (run also when
    // disabled), the variables set in its environment, and its output going
    // to outputPath (a Windows path). started() tells whether it runs.
    ChildProcess(const std::string& filter, const std::map<std::string, std::string>& variables,
                 const std::string& outputPath);
    // Ends the process when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process.isValid(); }
    // True when the process ended within timeoutMs milliseconds.
    bool wait(unsigned timeoutMs);
    // Ends the process at once, as a crash or the task manager would, and
    // waits for it to be gone.
    void kill();

private:
    ZORKernelHandle process;
};

}  // namespace ZORTest

#endif
