// Unix programs started from a test program that runs under Wine (the
// collection server, a proxy), and the Unix <-> Windows path forms.
//
// Wine starts a Unix executable named by its Windows path (Z:\usr\bin\...)
// through CreateProcess and hands it the arguments as they are, but the
// process it starts cannot be waited for and its id is not the Unix pid. So
// a started program announces itself by writing a file (a ready file, a pid
// file), which the test waits for, and is stopped through its own control
// channel or by its Unix pid (/bin/kill).
#ifndef ZOR_TESTS_SUPPORT_ZORHOSTPROCESS_H
#define ZOR_TESTS_SUPPORT_ZORHOSTPROCESS_H

#include <string>
#include <vector>

namespace ZORTest {

// "/tmp/a/b" -> "Z:\tmp\a\b" (Wine maps the Unix root to drive Z:).
std::string unixToWindowsPath(const std::string& unixPath);

// A Windows path -> its Unix path: Z: paths directly, others (C:\...) through
// Wine's own mapping; "" when neither works.
std::string windowsToUnixPath(const std::string& windowsPath);

// One argument quoted for a Windows command line (the rules that turn a
// command line back into argv).
std::string quoteArgument(const std::string& argument);

// An environment variable of the test process ("" when unset).
std::string environmentValue(const char* name);

// Starts a Unix program: argv[0] is the program's Unix path, the other items
// are passed unchanged (Unix paths stay Unix paths). The program's standard
// streams are those of the test. Answers false with an error text when the
// program could not be started; it is not waited for.
bool startUnixProcess(const std::vector<std::string>& argv, std::string* error = nullptr);

// Polls until the file (Unix path) exists and is not empty, for at most
// timeoutMs milliseconds.
bool waitForFile(const std::string& unixPath, unsigned timeoutMs);

// Polls until the file (Unix path) is gone, for at most timeoutMs milliseconds.
bool waitForFileGone(const std::string& unixPath, unsigned timeoutMs);

// The whole content of a file (Unix path); false when it cannot be read.
bool readWholeFile(const std::string& unixPath, std::string& content);

// Sends a signal (default SIGTERM) to a Unix process through /bin/kill, which
// runs as a Unix program itself; the signal is on its way once this returns
// true, not necessarily delivered.
bool signalUnixProcess(long pid, int signalNumber = 15);

// A fresh directory below /tmp, removed with its files when the object goes.
class UnixTempDir {
public:
    explicit UnixTempDir(const std::string& prefix);
    ~UnixTempDir();
    UnixTempDir(const UnixTempDir&) = delete;
    UnixTempDir& operator=(const UnixTempDir&) = delete;

    const std::string& unixPath() const { return unixPath_; }
    std::string windowsPath() const { return unixToWindowsPath(unixPath_); }
    // The Unix path of a name inside the directory.
    std::string file(const std::string& name) const { return unixPath_ + "/" + name; }

private:
    std::string unixPath_;
};

}  // namespace ZORTest

#endif
