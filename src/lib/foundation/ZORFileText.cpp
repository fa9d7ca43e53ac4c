#include "foundation/ZORFileText.h"

#include "foundation/ZORStringUtil.h"

namespace {

const char SEPARATOR = '\\';

// The caller must pass a non-empty rest, since rest[0] is read unchecked. A name such as ".git" is
// not a match.
bool isDotComponent(const std::string& rest) {
    return rest[0] == '.' && (rest.size() == 1 || rest[1] == SEPARATOR);
}

bool isDotDotComponent(const std::string& rest) {
    return rest.size() >= 2 && rest[0] == '.' && rest[1] == '.' &&
           (rest.size() == 2 || rest[2] == SEPARATOR);
}

}  // namespace

std::string ZORFileText::normalizePath(const std::string& path,
                                       const std::string& currentDirectory) {
    if (path.empty())
        return std::string();

    // A network path is kept as it stands, "." and ".." included.
    if (path.size() >= 2 && path[0] == SEPARATOR && path[1] == SEPARATOR) {
        std::string network = path;
        // The size test keeps a bare "\\" whole.
        if (network.size() > 2 && network.back() == SEPARATOR)
            network.pop_back();
        return ZORStringUtil::toUpper(network);
    }

    // The base always ends with a backslash until a last component without
    // one is appended. A current directory that is a drive root already ends
    // with one ("C:\"): no second backslash is added.
    std::string base = currentDirectory;
    if (base.empty() || base.back() != SEPARATOR)
        base += SEPARATOR;
    std::string rest = path;

    // Each branch strips its prefix from rest, so the loop below sees only components. A plain
    // relative path matches none and extends the current directory.
    if (rest[0] == SEPARATOR) {
        // Rooted on the current drive.
        base = base.substr(0, 3);
        rest.erase(0, 1);
    } else if (rest.size() >= 3 && rest[1] == ':' && rest[2] == SEPARATOR) {
        // Absolute.
        base = rest.substr(0, 3);
        rest.erase(0, 3);
    } else if (rest.size() >= 2 && rest[1] == ':') {
        // Drive-relative ("X:name"): only the current drive can be resolved,
        // compared byte for byte.
        if (rest[0] != base[0])
            return std::string();
        rest.erase(0, 2);
    }

    while (!rest.empty()) {
        // Skips doubled separators as well as the one left behind by "." or "..".
        if (rest[0] == SEPARATOR) {
            rest.erase(0, 1);
        } else if (isDotComponent(rest)) {
            rest.erase(0, 1);
        } else if (isDotDotComponent(rest)) {
            // The search starts before base's closing backslash: "C:\WORK\" finds index 2 and is
            // cut to "C:\", while "C:\" finds nothing and fails below. A base of just "\", from an
            // empty current directory, stays as it is.
            const std::string::size_type cut =
                base.size() >= 2 ? base.rfind(SEPARATOR, base.size() - 2) : std::string::npos;
            if (cut != std::string::npos) {
                base.erase(cut + 1);
            } else if (base != "\\") {
                return std::string();  // above a drive root
            }
            rest.erase(0, 2);
        } else {
            const std::string::size_type end = rest.find(SEPARATOR);
            if (end == std::string::npos) {
                base += rest;
                rest.clear();
            } else {
                base.append(rest, 0, end + 1);
                rest.erase(0, end + 1);
            }
        }
    }

    // Drops the closing backslash of "C:\WORK\" but keeps that of "C:\", which would otherwise no
    // longer name the root.
    if (base.size() > 3 && base.back() == SEPARATOR)
        base.pop_back();
    return ZORStringUtil::toUpper(base);
}

std::string ZORFileText::splitEnvironmentReference(const std::string& text, std::string& rest) {
    if (text.empty() || text[0] != '%') {
        rest = text;
        return std::string();
    }
    const std::string::size_type close = text.size() < 3 ? std::string::npos : text.find('%', 1);
    if (close == std::string::npos) {
        rest.clear();
        return std::string();
    }
    rest = text.substr(close + 1);
    return text.substr(1, close - 1);
}

std::string ZORFileText::expandEnvironmentVariables(const std::string& text, const Lookup& lookup) {
    std::string result;
    std::string rest = text;
    for (;;) {
        const std::string::size_type percent = rest.find('%');
        if (percent == std::string::npos) {
            result += rest;
            return result;
        }
        // For "a%X%b" this appends "a", then the value of X, and the next round scans "b". Values
        // go straight to result, so a "%" inside one is never scanned.
        result.append(rest, 0, percent);
        std::string after;
        const std::string name = splitEnvironmentReference(rest.substr(percent), after);
        if (!name.empty() && lookup)
            result += lookup(name);
        rest.swap(after);
    }
}

std::string ZORFileText::joinPath(const std::string& directory, const std::string& name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    path += SEPARATOR;
    path += name;
    return path;
}

bool ZORFileText::fitsPathLimit(const std::string& path) {
    return path.size() <= kMaxPathLength;
}

bool ZORFileText::nameFitsInDirectory(const std::string& directory, std::size_t nameLength) {
    // Testing nameLength first keeps the unsigned subtraction from wrapping. A 12-byte name leaves
    // 247, so the directory may have up to 246 bytes.
    return nameLength <= kMaxPathLength && directory.size() + 1 <= kMaxPathLength - nameLength;
}

std::string ZORFileText::crlfToLf(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::string::size_type i = 0; i < raw.size(); ++i) {
        // Only the CR directly before an LF is skipped: CR CR LF becomes CR LF.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        text += raw[i];
    }
    return text;
}

std::string ZORFileText::lfToCrlf(const std::string& text) {
    std::string raw;
    raw.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            raw += '\r';
        raw += c;
    }
    return raw;
}
