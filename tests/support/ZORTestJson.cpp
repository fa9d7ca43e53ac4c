/*
 * Turns JSON text into a tree of JsonValue nodes and quotes plain text as a JSON string. Parsing
 * is recursive descent over one shared offset: each parse step starts at pos_, moves it past what
 * it consumed and throws on the first fault, so no partial tree reaches the caller. The finished
 * tree is read through lookups that answer a null or empty value instead of failing, which lets a
 * test chain them without checks.
 */
#include "support/ZORTestJson.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ZORTest {

// Lives for one parse only. It is a friend of JsonValue because it fills the private fields of
// each node directly.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    // The check for the end of the text rejects input such as "{} x", where a complete value is
    // followed by something else.
    JsonValue parseDocument() {
        JsonValue v = parseValue(0);
        skipBlanks();
        if (pos_ != text_.size())
            fail("text after the value");
        return v;
    }

private:
    // Bounds the recursion so that deeply nested input ends in an exception and not in a stack
    // overflow. The outermost value has depth 0, so depth 200 still parses and 201 throws.
    static constexpr int MAX_DEPTH = 200;

    // Reports pos_ as it stands, which may be just past the offending character when that one was
    // already consumed.
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error("JSON: " + std::string(what) + " at offset " +
                                 std::to_string(pos_));
    }

    void skipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Moves pos_ only on a full match, so the caller can try one word after another. It does not
    // look at what follows: "truex" matches here and fails later at the "x".
    bool consumeWord(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (text_.compare(pos_, n, word) != 0)
            return false;
        pos_ += n;
        return true;
    }

    // Chooses the kind by the first character after blanks. Each container passes depth + 1 to its
    // children, and every branch leaves pos_ just behind the value.
    JsonValue parseValue(int depth) {
        if (depth > MAX_DEPTH)
            fail("nesting too deep");
        skipBlanks();
        if (pos_ >= text_.size())
            fail("unexpected end");
        JsonValue v;
        char c = text_[pos_];
        if (c == '{') {
            v.kind_ = JsonValue::Kind::Object;
            ++pos_;
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return v;
            }
            for (;;) {
                // Reached at the start and after each comma, so a trailing comma as in {"a":1,}
                // fails here because a quote must follow.
                skipBlanks();
                if (pos_ >= text_.size() || text_[pos_] != '"')
                    fail("expected a member name");
                std::string key = parseString();
                skipBlanks();
                if (pos_ >= text_.size() || text_[pos_] != ':')
                    fail("expected ':'");
                ++pos_;
                // Members keep their text order and duplicate names are all stored; the lookup
                // later picks the first.
                v.object_.emplace_back(std::move(key), parseValue(depth + 1));
                skipBlanks();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    return v;
                }
                fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v.kind_ = JsonValue::Kind::Array;
            ++pos_;
            skipBlanks();
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return v;
            }
            for (;;) {
                // After a comma another value is required, so [1,] fails inside parseValue at the
                // closing bracket.
                v.array_.push_back(parseValue(depth + 1));
                skipBlanks();
                if (pos_ < text_.size() && text_[pos_] == ',') {
                    ++pos_;
                    continue;
                }
                if (pos_ < text_.size() && text_[pos_] == ']') {
                    ++pos_;
                    return v;
                }
                fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v.kind_ = JsonValue::Kind::String;
            v.string_ = parseString();
            return v;
        }
        if (consumeWord("true")) {
            v.kind_ = JsonValue::Kind::Bool;
            v.bool_ = true;
            return v;
        }
        if (consumeWord("false")) {
            v.kind_ = JsonValue::Kind::Bool;
            return v;
        }
        // A new JsonValue is already of kind Null, so nothing has to be set.
        if (consumeWord("null"))
            return v;
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = pos_;
            // Gathers every character that can occur in a number and leaves the judgement to
            // strtod. It is looser than the JSON grammar: "01" passes as 1.
            while (pos_ < text_.size() &&
                   std::string("+-0123456789.eE").find(text_[pos_]) != std::string::npos)
                ++pos_;
            std::string number = text_.substr(start, pos_ - start);
            char* end = nullptr;
            v.number_ = std::strtod(number.c_str(), &end);
            // strtod must have used the whole run: "1-2" stops at the second sign and a lone "-"
            // converts nothing, so both fail.
            if (end == nullptr || *end != '\0')
                fail("bad number");
            v.kind_ = JsonValue::Kind::Number;
            return v;
        }
        fail("unexpected character");
    }

    // Reads exactly four hex digits and leaves pos_ behind them. The length check up front lets
    // the loop index without further tests. Each digit shifts the earlier ones up by four bits:
    // "20AC" gives 0x20AC.
    unsigned parseHex4() {
        if (pos_ + 4 > text_.size())
            fail("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[pos_++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<unsigned>(h - 'A' + 10);
            else
                fail("bad \\u escape");
        }
        return value;
    }

    // Picks the sequence length by range, puts the top bits in the lead byte and six bits in each
    // following one. For 0x20AC the three bytes are 0xE2, 0x82 and 0xAC.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Expects pos_ on the opening quote and leaves it behind the closing one. Bytes outside
    // escapes are copied unchanged, so UTF-8 in the input stays intact.
    std::string parseString() {
        ++pos_;  // the opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size())
                fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size())
                fail("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = parseHex4();
                // Characters above 0xFFFF come as two escapes, a high and a low surrogate, which
                // must be joined before encoding. D83D and DE00 give 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. If the second is no low surrogate, pos_ goes back so that the
                // loop reads it again as an escape of its own.
                if (cp >= 0xD800 && cp < 0xDC00 && text_.compare(pos_, 2, "\\u") == 0) {
                    size_t save = pos_;
                    pos_ += 2;
                    unsigned low = parseHex4();
                    if (low >= 0xDC00 && low < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        pos_ = save;  // a lone high surrogate stays as it is
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                fail("unknown escape");
            }
        }
    }

    // Only a reference, so the text must outlive the parser; parse uses the parser within a single
    // expression.
    const std::string& text_;
    size_t pos_ = 0;
};

JsonValue JsonValue::parse(const std::string& text) {
    return JsonParser(text).parseDocument();
}

// Returns a reference in both cases, so the empty string has to be static to outlive the call.
const std::string& JsonValue::asString() const {
    static const std::string empty;
    return kind_ == Kind::String ? string_ : empty;
}

// An item that is no string becomes "", so positions match those of the array. A value that is no
// array gives an empty list.
std::vector<std::string> JsonValue::asStringList() const {
    std::vector<std::string> out;
    for (const JsonValue& item : array_)
        out.push_back(item.asString());
    return out;
}

// The first member of that name wins. The shared static null keeps the reference valid on a miss,
// so v["a"]["b"] works even when "a" is missing.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    static const JsonValue null;
    for (const auto& member : object_)
        if (member.first == key)
            return member.second;
    return null;
}

const JsonValue& JsonValue::operator[](size_t index) const {
    static const JsonValue null;
    return index < array_.size() ? array_[index] : null;
}

// Tells a member that is present with the value null from a missing one, which operator[] cannot
// do.
bool JsonValue::has(const std::string& key) const {
    for (const auto& member : object_)
        if (member.first == key)
            return true;
    return false;
}

size_t JsonValue::size() const {
    if (kind_ == Kind::Array)
        return array_.size();
    if (kind_ == Kind::Object)
        return object_.size();
    return 0;
}

std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because a signed char would make bytes from 0x80 up negative and send them into
    // the branch for control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace ZORTest
