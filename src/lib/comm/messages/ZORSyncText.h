// The text forms of the sync exchange: the sync reply's instruction for the
// log files, and the join of the log files into one upload text. Pure
// functions: no platform calls, no locks, no files.
//
// Upload text: each non-empty file's content followed by LF; before every
// such content but the first, the separator line "++0--===--0++" and LF.
#ifndef ZOR_COMM_MESSAGES_ZORSYNCTEXT_H
#define ZOR_COMM_MESSAGES_ZORSYNCTEXT_H

#include <cstdint>
#include <string>
#include <vector>

class ZORSyncText {
public:
    // What the sync reply's "INSTRUCTION:" value asks for, compared exactly.
    enum Instruction {
        INSTRUCTION_UNKNOWN = 0,  // another value: the sync is refused
        INSTRUCTION_NOLOG,        // keep the log files
        INSTRUCTION_PURGELOG,     // hand the finished files over for deletion, unsent
        INSTRUCTION_UPLOAD        // upload the finished files to the reply's URL
    };
    static Instruction parseInstruction(const std::string& value);

    // "++0--===--0++", without its line end.
    static const char* separatorLine();

    // The room the upload text of files of these byte sizes reserves: each
    // size plus 15 for the separator line and the line ends, summed in
    // unsigned 32-bit arithmetic.
    static std::uint32_t uploadReserve(const std::vector<std::uint64_t>& fileSizes);
    // Appends one file's content to the upload text; an empty content adds
    // nothing.
    static void appendUploadFile(std::string& text, const std::string& content);
    // The whole upload text of the contents, in order.
    static std::string joinUploadFiles(const std::vector<std::string>& contents);

private:
    ZORSyncText() = delete;
};

#endif
