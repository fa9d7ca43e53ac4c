/*
 * Builds the common part of an event: it stamps the time, stores the type code inline and sets up
 * one text room that the session id and then the subclass's texts fill in turn. Later the same
 * fields are written out as the header of the log line. The room is sized once, so the constructor
 * must know the total before the first keep call.
 */
#include "core/events/ZOREventInfo.h"

#include <algorithm>
#include <cstring>

#include "core/events/ZOREventLine.h"
#include "core/events/ZOREventPool.h"
#include "foundation/ZORTimeSpecVO.h"

ZOREventInfo::ZOREventInfo(const std::string& sessionId_, const std::string& typeCode_)
    : ZOREventInfo(ZOREventSession{sessionId_, false}, typeCode_, 0, ZOREventSpace()) {}

ZOREventInfo::ZOREventInfo(ZOREventSession session, std::string_view typeCode_,
                           std::size_t textBytes, ZOREventSpace space)
    : ownedTexts(nullptr), textCursor(nullptr), sessionId(), typeCodeSize(0) {
    // One clock read, formatted by hand.
    ZOREventRules::formatTimestamp(ZORTimeSpecVO::now().seconds, timestamp);
    // The type code is cut to the seven bytes of its array and has no terminating zero, so it is
    // read together with its size.
    typeCodeSize = static_cast<unsigned char>(std::min(typeCode_.size(), sizeof typeCode));
    std::memcpy(typeCode, typeCode_.data(), typeCodeSize);
    // A shared session id takes no room. With textBytes 20 and an unshared id of 36 bytes, 56 are
    // needed; with a shared id, 20.
    const std::size_t needed = textBytes + (session.shared ? 0 : session.text.size());
    if (space.bytes != nullptr && needed <= space.size)
        textCursor = space.bytes;
    else if (needed != 0)
        textCursor = ownedTexts = new char[needed];
    // Set only now, because keep writes through textCursor, which has just been chosen.
    sessionId = session.shared ? session.text : keep(session.text);
}

ZOREventInfo::~ZOREventInfo() {
    delete[] ownedTexts;
}

void* ZOREventInfo::operator new(std::size_t size) {
    return ZOREventPool::allocateUnpooled(size);
}

void ZOREventInfo::operator delete(void* object) noexcept {
    ZOREventPool::release(object);
}

std::string_view ZOREventInfo::keep(std::string_view text) {
    // Must come before the copy: textCursor is null when no space was given and no bytes were
    // needed.
    if (text.empty())
        return std::string_view();
    std::memcpy(textCursor, text.data(), text.size());
    const std::string_view kept(textCursor, text.size());
    textCursor += text.size();
    return kept;
}

bool ZOREventInfo::appendLine(std::string& text, ZORConfigFile& config) {
    const std::string line = serialize(config);
    // An empty line means the event is not to be logged, so text stays as it was.
    if (line.empty())
        return false;
    text += line;
    return true;
}

void ZOREventInfo::appendHeader(std::string& text) const {
    ZOREventLine::appendHeader(text, std::string_view(timestamp, sizeof timestamp), sessionId,
                               std::string_view(typeCode, typeCodeSize));
}

std::string ZOREventInfo::serializeHeader() const {
    std::string line;
    beginLine(line, 0);
    return line;
}

void ZOREventInfo::beginLine(std::string& line, std::size_t extraBytes) const {
    // The separators and a few escapes fit in the slack.
    const std::size_t slack = 16;
    // Whatever line held is dropped. The reserve is only an estimate; a session id with many
    // escapes makes the string grow.
    line.clear();
    line.reserve(sizeof timestamp + sessionId.size() + typeCodeSize + extraBytes + slack);
    ZOREventLine::appendHeader(line, std::string_view(timestamp, sizeof timestamp), sessionId,
                               std::string_view(typeCode, typeCodeSize));
}
