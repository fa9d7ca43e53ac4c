// The texts of the client-data block: the PRODINFO and CUSTOM lines and the
// assembly of the payload sections. Pure functions without state.
#ifndef ZOR_CLIENTDATA_ZORCLIENTDATATEXT_H
#define ZOR_CLIENTDATA_ZORCLIENTDATATEXT_H

#include <string>
#include <vector>

#include "foundation/ZOROptionalString.h"

class ZORClientDataText {
public:
    ZORClientDataText() = delete;

    // PRODVERSION, PRODBUILDNUM, PRODEDITION, PRODLANGUAGE, each line only
    // when its field is set (also when its value is empty).
    static std::string productInfoLines(const ZOROptionalString& edition,
                                        const ZOROptionalString& language,
                                        const ZOROptionalString& version,
                                        const ZOROptionalString& buildNumber);
    // One line per set entry, "C01" for position 0 upwards.
    static std::string customPropertyLines(const std::vector<ZOROptionalString>& entries);
    // Appends the section header and the lines when the lines are not empty.
    static void appendSection(std::string& payload, const std::string& name,
                              const std::string& lines);
    // The INSTRUCTIONS section: SENDHAILNOTE then OPTOUT, each "1" or "0".
    static std::string instructionsSection(bool sendHailNote, bool optOut);
};

#endif
