// An optional text: "never given" is distinct from "given empty".
#ifndef ZOR_FOUNDATION_ZOROPTIONALSTRING_H
#define ZOR_FOUNDATION_ZOROPTIONALSTRING_H

#include <string>

class ZOROptionalString {
public:
    // Not set, empty value.
    ZOROptionalString();
    // Set to the given value.
    explicit ZOROptionalString(const std::string& value);
    ZOROptionalString(const ZOROptionalString& other);
    ZOROptionalString& operator=(const ZOROptionalString& other);
    ~ZOROptionalString();

    bool isSet() const;
    // A copy of the value, whether or not it is set ("" when never given).
    std::string getValue() const;
    // Marks the text set and stores the value (which may be empty).
    void setValue(const std::string& value);

private:
    unsigned char m_isSet;  // 0 or 1
    std::string m_value;
};

#endif
