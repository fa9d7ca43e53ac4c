// The escaping with which log lines are built in place agrees, byte for byte,
// with the library's escaping helpers for every byte value.
#include "core/events/ZOREventLine.h"
#include "foundation/ZORStringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Mixes hand-picked texts, including the empty one, with each of the 256 byte values alone, in
// context and joined into one string.
std::vector<std::string> textsWithEveryByte() {
    std::vector<std::string> texts = {"", "plain", "a\\$b\n\r\nc(,)&d", "$$\\\\\n\n\r\r"};
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // The count-and-character constructor keeps byte 0 as a one-byte string.
        const std::string c(1, static_cast<char>(b));
        texts.push_back(c);
        // For '$' this gives "x$y$$", so a repeated, adjacent or final special byte is checked
        // too.
        texts.push_back("x" + c + "y" + c + c);
        all += c;
    }
    texts.push_back(all);
    return texts;
}

TEST(LineBuildTest, InPlaceEscapesMatchTheHelpers) {
    typedef void (*Append)(std::string&, const std::string&);
    struct Form {
        const char* what;
        Append append;
        // A plain function pointer suffices because the lambdas below capture nothing.
        std::string (*reference)(const std::string&);
    };
    const Form forms[] = {
        {"escaped", &ZOREventLine::appendEscaped,
         [](const std::string& t) { return ZORStringUtil::escape(t, "$"); }},
        {"field", &ZOREventLine::appendField,
         [](const std::string& t) { return ZORStringUtil::escapeField(t, "$"); }},
        {"pair field", &ZOREventLine::appendPairField,
         [](const std::string& t) { return ZORStringUtil::escapeField(t, "$(,)&"); }},
    };
    for (const Form& form : forms) {
        for (const std::string& text : textsWithEveryByte()) {
            // The line already holds an unescaped '$', so an append that replaced or re-escaped
            // earlier text would fail.
            std::string line = "earlier$fields";
            form.append(line, text);
            // In the message, -1 marks the empty text, and the cast shows high bytes as 128 to
            // 255.
            EXPECT_EQ("earlier$fields" + form.reference(text), line)
                << form.what << ", text of " << text.size() << " bytes beginning with byte "
                << (text.empty() ? -1 : static_cast<unsigned char>(text[0]));
        }
    }
}
}  // namespace
