/*
 * Runs the current test executable again as a child process, with a gtest filter, extra
 * environment variables and its output sent to a file. The constructor does the whole launch; if
 * that fails, process stays empty, and then wait reports an ended child and kill does nothing. The
 * destructor kills a child that is still running.
 */
#include "support/ZORChildProcess.h"

#include <windows.h>

#include <vector>

#include "support/ZORHostProcess.h"

namespace ZORTest {

ChildProcess::ChildProcess(const std::string& filter,
                           const std::map<std::string, std::string>& variables,
                           const std::string& outputPath) {
    char self[MAX_PATH] = {};
    if (::GetModuleFileNameA(nullptr, self, MAX_PATH) == 0)
        return;
    // The child inherits the environment as it is at CreateProcess.
    for (const auto& variable : variables)
        ::SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str());
    // TRUE makes the file handle inheritable; without it the child could not write to the file.
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    ZORKernelHandle output(::CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string commandLine =
        quoteArgument(self) + " --gtest_also_run_disabled_tests" + " --gtest_filter=" + filter;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = output.get();
        startup.hStdError = output.get();
    }
    PROCESS_INFORMATION info = {};
    // CreateProcessA takes a writable, null-terminated buffer, hence the copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const BOOL created = ::CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info);
    // Removes the variables from this process, even one that had a value before. They are
    // process-wide, so other threads see them until here.
    for (const auto& variable : variables)
        ::SetEnvironmentVariableA(variable.first.c_str(), nullptr);
    if (!created)
        return;
    process.reset(info.hProcess);
    // Takes the thread handle only to close it on return.
    ZORKernelHandle thread(info.hThread);
}

ChildProcess::~ChildProcess() {
    if (process && !wait(0))
        kill();
}

// A timeout of 0 only polls.
bool ChildProcess::wait(unsigned timeoutMs) {
    return !process || ::WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0;
}

// Termination is asynchronous, so this waits up to ten seconds for the child to be gone.
void ChildProcess::kill() {
    if (!process)
        return;
    ::TerminateProcess(process.get(), 9);
    ::WaitForSingleObject(process.get(), 10000);
}

}  // namespace ZORTest
