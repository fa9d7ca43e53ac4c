/*
 * Maps the instruction word to an enum value and builds the upload text by appending file after
 * file.
 */
#include "comm/messages/ZORSyncText.h"

namespace {

const char kSeparator[] = "++0--===--0++";
// 13 characters of separator plus two line feeds: files of 100 and 50 bytes reserve 180, while
// their joined text takes 166.
const std::uint32_t kPerFileRoom = 15;

}  // namespace

ZORSyncText::Instruction ZORSyncText::parseInstruction(const std::string& value) {
    if (value == "NOLOG")
        return INSTRUCTION_NOLOG;
    if (value == "PURGELOG")
        return INSTRUCTION_PURGELOG;
    if (value == "UPLOAD")
        return INSTRUCTION_UPLOAD;
    return INSTRUCTION_UNKNOWN;
}

const char* ZORSyncText::separatorLine() {
    return kSeparator;
}

std::uint32_t ZORSyncText::uploadReserve(const std::vector<std::uint64_t>& fileSizes) {
    std::uint32_t total = 0;
    for (std::uint64_t size : fileSizes)
        total += static_cast<std::uint32_t>(size) + kPerFileRoom;
    return total;
}

void ZORSyncText::appendUploadFile(std::string& text, const std::string& content) {
    if (content.empty())
        return;
    // Text already present means an earlier non-empty file, so the separator never leads and
    // skipped empty files add none.
    if (!text.empty()) {
        text += kSeparator;
        text += '\n';
    }
    text += content;
    text += '\n';
}

std::string ZORSyncText::joinUploadFiles(const std::vector<std::string>& contents) {
    std::string text;
    for (const std::string& content : contents)
        appendUploadFile(text, content);
    return text;
}
