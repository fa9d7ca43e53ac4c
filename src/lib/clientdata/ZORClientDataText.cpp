/*
 * Turns optional product values and custom properties into key lines and puts such lines into a
 * payload under a section header. The lines come from ZORProtocolText, which returns an empty text
 * for an unset value, so nothing here tests for that. Lines are built first and then handed to
 * appendSection, which decides by their emptiness whether the section appears.
 */
#include "clientdata/ZORClientDataText.h"

#include "clientdata/ZORProtocolText.h"

std::string ZORClientDataText::productInfoLines(const ZOROptionalString& edition,
                                                const ZOROptionalString& language,
                                                const ZOROptionalString& version,
                                                const ZOROptionalString& buildNumber) {
    std::string lines;
    lines.reserve(128);
    lines += ZORProtocolText::formatOptionalLine("PRODVERSION", version);
    lines += ZORProtocolText::formatOptionalLine("PRODBUILDNUM", buildNumber);
    lines += ZORProtocolText::formatOptionalLine("PRODEDITION", edition);
    lines += ZORProtocolText::formatOptionalLine("PRODLANGUAGE", language);
    return lines;
}

std::string ZORClientDataText::customPropertyLines(const std::vector<ZOROptionalString>& entries) {
    std::string lines;
    lines.reserve(4096);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The number is the position plus one, and an unset entry still uses up its own: with only
        // positions 0 and 2 set, the lines are C01 and C03.
        lines += ZORProtocolText::formatCustomPropertyLine(static_cast<unsigned short>(i + 1),
                                                           entries[i]);
    }
    return lines;
}

void ZORClientDataText::appendSection(std::string& payload, const std::string& name,
                                      const std::string& lines) {
    // Without lines the header is left out too. A set but empty value has already produced a
    // "KEY:" line, so it keeps its section.
    if (lines.empty()) {
        return;
    }
    payload += ZORProtocolText::formatSectionHeader(name);
    payload += lines;
}

std::string ZORClientDataText::instructionsSection(bool sendHailNote, bool optOut) {
    std::string text = ZORProtocolText::formatSectionHeader("INSTRUCTIONS");
    text += ZORProtocolText::formatKeyValueLine("SENDHAILNOTE", sendHailNote ? "1" : "0");
    text += ZORProtocolText::formatKeyValueLine("OPTOUT", optOut ? "1" : "0");
    return text;
}
