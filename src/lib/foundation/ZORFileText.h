// Pure text logic of the file helpers: path normalisation, environment
// references in paths, and the line ends of text files. No file-system calls;
// the platform layer (ZORFileUtil) supplies the current directory and the
// environment lookup.
#ifndef ZOR_FOUNDATION_ZORFILETEXT_H
#define ZOR_FOUNDATION_ZORFILETEXT_H

#include <cstddef>
#include <functional>
#include <string>

class ZORFileText {
public:
    // Value of an environment variable; "" when unset.
    using Lookup = std::function<std::string(const std::string&)>;

    // Absolute, canonical, upper-case form of the path, resolved against the
    // given current directory; "" when it cannot be resolved. Only the
    // backslash separates components. Network paths (\\...) are upper-cased
    // only, with one trailing backslash dropped.
    static std::string normalizePath(const std::string& path, const std::string& currentDirectory);

    // Given a text beginning with "%": returns the name up to the next "%" and
    // sets rest to the text behind it. A text without "%" at its start gives
    // name "" and rest = text; an unmatched "%" gives name "" and rest "".
    static std::string splitEnvironmentReference(const std::string& text, std::string& rest);

    // Replaces each %NAME% by lookup(NAME) (not expanded again); "%%" gives
    // nothing and an unmatched "%" drops the rest of the text.
    static std::string expandEnvironmentVariables(const std::string& text, const Lookup& lookup);

    // directory + one backslash + name.
    static std::string joinPath(const std::string& directory, const std::string& name);

    // The longest path the ANSI file calls take (MAX_PATH less its NUL).
    // Longer paths fail in some calls and not in others (under Wine fopen
    // still creates the file that no rename or attribute query then finds),
    // so every helper refuses them and the names formed in a directory are
    // checked against it beforehand.
    static const std::size_t kMaxPathLength = 259;
    static bool fitsPathLimit(const std::string& path);
    // True when directory + one backslash + a name of nameLength bytes fits.
    static bool nameFitsInDirectory(const std::string& directory, std::size_t nameLength);

    // Line ends of a text file read in binary: each CR LF becomes LF; a lone
    // CR and every other byte (0x1A included) stay.
    static std::string crlfToLf(const std::string& raw);
    // The bytes that a text-mode write stores for the text: each LF becomes
    // CR LF; every other byte (a CR before an LF included) stays.
    static std::string lfToCrlf(const std::string& text);

private:
    ZORFileText() = delete;
};

#endif
