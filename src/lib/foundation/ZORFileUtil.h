// Stateless file and path helpers: every file-system access of the library
// goes through them. None throws or keeps state; failures answer "", false,
// 0 or an empty list. Paths are ANSI byte strings; only the backslash
// separates components. Safe to call from any thread; callers serialise the
// use of a given file themselves.
#ifndef ZOR_FOUNDATION_ZORFILEUTIL_H
#define ZOR_FOUNDATION_ZORFILEUTIL_H

#include <string>
#include <vector>

class ZORFileUtil {
public:
    // One backslash.
    static std::string pathSeparator();
    // The process's current directory; "" when unreadable or longer than 255.
    static std::string getCurrentDirectory();

    // Each %NAME% replaced by the variable's value ("" when unset).
    static std::string expandEnvironmentVariables(const std::string& text);
    // See ZORFileText::splitEnvironmentReference.
    static std::string splitEnvironmentReference(const std::string& text, std::string& rest);
    // Absolute, canonical, upper-case path against the current directory, or "".
    static std::string normalizePath(const std::string& path);

    // Exists and is not a directory.
    static bool isFile(const std::string& path);
    // Exists and is a directory.
    static bool isDirectory(const std::string& path);
    // Size in bytes; 0 when not a regular file or unreadable.
    static unsigned long long getFileSize(const std::string& path);

    // Proves the directory writable by creating and deleting a probe file.
    static bool isDirectoryWritable(const std::string& directory);
    // Bare names of the entries that are not directories, in system order.
    static std::vector<std::string> listFiles(const std::string& directory);
    // Renames directory\oldName to directory\newName, never replacing a file.
    // Both names must be single file-name components.
    static bool renameInDirectory(const std::string& directory, const std::string& oldName,
                                  const std::string& newName);

    // The whole file with CR LF read as LF; "" when it cannot be read.
    static std::string readFile(const std::string& path);
    // The same, telling a file that was read whole (true, also when it is
    // empty) from one that could not be opened or read (false, content "").
    static bool readFile(const std::string& path, std::string& content);
    // Writes (or appends) the text in text mode (LF stored as CR LF).
    static bool writeFile(const std::string& path, const std::string& text, bool append);

    enum CreateOutcome {
        CREATE_WRITTEN,     // made new and the whole text written
        CREATE_NAME_TAKEN,  // the name exists already: nothing was touched
        CREATE_FAILED       // not made, or made and not written (then removed)
    };
    // Makes path as a new file, never opening one that exists (someone
    // else's file of the name stays as it is), and writes the text as a
    // text-mode write would (LF stored as CR LF). A file that it made but
    // could not write whole is its own, and it removes it again.
    static CreateOutcome createNewFile(const std::string& path, const std::string& text);

    // What names the file or directory itself, whatever path leads to it
    // (another drive letter for its directory, a short name, a link, a
    // share): its volume's serial number and its file index on that volume,
    // as text. "" when it cannot be opened.
    static std::string fileIdentity(const std::string& path);

    // Cuts an existing file back to its first size bytes (nothing happens to
    // a shorter one); false when the file cannot be opened or cut.
    static bool truncateFile(const std::string& path, unsigned long long size);

    // Whole seconds since the last write; 0 when unknown or in the future.
    static unsigned int secondsSinceLastWrite(const std::string& path);
    // Sets the last-write time to now.
    static bool touchFile(const std::string& path);

private:
    ZORFileUtil() = delete;
};

#endif
