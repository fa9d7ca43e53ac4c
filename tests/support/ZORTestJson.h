// A small JSON reader and writer for test helpers (control replies of the
// collection server): objects, arrays, strings with escapes, numbers, true,
// false and null.
#ifndef ZOR_TESTS_SUPPORT_ZORTESTJSON_H
#define ZOR_TESTS_SUPPORT_ZORTESTJSON_H

#include <string>
#include <utility>
#include <vector>

namespace ZORTest {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;

    // Parses a whole JSON text; throws std::runtime_error with the offset of
    // the first fault.
    static JsonValue parse(const std::string& text);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isArray() const { return kind_ == Kind::Array; }

    // Lenient readers: a value of another kind gives the empty form.
    bool asBool() const { return kind_ == Kind::Bool && bool_; }
    double asNumber() const { return kind_ == Kind::Number ? number_ : 0.0; }
    long long asInt() const { return static_cast<long long>(asNumber()); }
    const std::string& asString() const;            // "" unless a string
    std::vector<std::string> asStringList() const;  // the string items of an array

    // Object member (a null value when missing) and array item (null when out
    // of range).
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    bool has(const std::string& key) const;
    size_t size() const;  // items of an array, members of an object, else 0
    const std::vector<JsonValue>& items() const { return array_; }
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return object_; }

private:
    friend class JsonParser;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0.0;
    std::string string_;
    std::vector<JsonValue> array_;
    std::vector<std::pair<std::string, JsonValue>> object_;
};

// The JSON string literal of a text (quotes included); bytes above 0x7F pass
// unchanged, so UTF-8 stays UTF-8.
std::string jsonQuote(const std::string& text);

}  // namespace ZORTest

#endif
