// Test helper: a fresh directory under the temporary directory for the
// length of a scope, removed with everything inside it at the end.
#ifndef ZOR_TESTS_SUPPORT_ZORTESTDIR_H
#define ZOR_TESTS_SUPPORT_ZORTESTDIR_H

#include <string>
#include <vector>

namespace ZORTest {

class TempDir {
public:
    // Creates %TEMP%\zortest_<uuid>; throws std::runtime_error when no
    // directory can be created (the test then fails in its set-up).
    TempDir();
    // Removes the directory and everything below it, read-only files too.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory as created (the case of %TEMP%, no trailing backslash).
    const std::string& path() const { return dir; }
    // path + one backslash + name.
    std::string file(const std::string& name) const { return dir + "\\" + name; }
    // The bare names of the files in it (no directories), in system order.
    std::vector<std::string> names() const;

    // Removes a directory tree; used for directories made beside a TempDir.
    static void removeTree(const std::string& path);

private:
    std::string dir;
};

// The non-empty lines of a file's text, split at LF; a CR before the LF (a
// file read as bytes) is left out.
inline std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type begin = 0;
    while (begin < text.size()) {
        std::string::size_type end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string::size_type stop = end;
        if (stop > begin && text[stop - 1] == '\r')
            --stop;
        if (stop > begin)
            lines.push_back(text.substr(begin, stop - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace ZORTest

#endif
