// The reply readers: key lookup and splitting, the digest over trimmed
// lines, and the CLIENTID, CONFIG and HAILNOTE sections applied to the
// configuration file and the HailNote queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "comm/messages/ZORMessageText.h"
#include "foundation/ZORCryptoUtil.h"

namespace ZORTest {
namespace {

using Strings = std::vector<std::string>;

TEST(ReplyText, GetValueFindsTheFirstLineWithTheWholeKey) {
    const Strings lines = {"****CONFIG", "STATUSX:1", "STATUS:", "STATUS:OK", "URL: a b"};
    std::string value = "unchanged";
    // "STATUSX:1" is passed over because the key is compared with its colon, so the first match is
    // the bare "STATUS:" and not the "STATUS:OK" after it.
    EXPECT_TRUE(ZORMessageText::getValue(lines, "STATUS:", value));
    EXPECT_EQ("", value);  // the first one counts, even when empty
    EXPECT_TRUE(ZORMessageText::getValue(lines, "URL:", value));
    EXPECT_EQ(" a b", value);  // leading blanks belong to the value
    // A failed lookup must leave the caller's value alone. The marker text survives a missing key,
    // an empty key and an empty list of lines.
    value = "unchanged";
    EXPECT_FALSE(ZORMessageText::getValue(lines, "MISSING:", value));
    EXPECT_FALSE(ZORMessageText::getValue(lines, "", value));
    EXPECT_FALSE(ZORMessageText::getValue({}, "STATUS:", value));
    EXPECT_EQ("unchanged", value);
}

TEST(ReplyText, SplitKeyValueAtTheFirstColon) {
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"URL:http://a:8/x", true, "URL:", "http://a:8/x"},
        {"KEY:", true, "KEY:", ""},
        {":value", false, "k", "v"},
        {"no colon", false, "k", "v"},
        {"", false, "k", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The outputs start as "k" and "v", which the refused cases expect back: a failed split
        // writes neither of them.
        std::string key = "k", value = "v";
        EXPECT_EQ(c.ok, ZORMessageText::splitKeyValue(c.line, key, value));
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.value, value);
    }
}

TEST(ReplyText, DigestIsOverTheTrimmedLinesAndTheLastLineIsRemoved) {
    // Splitting trims " A " and "B\t" and drops the blank line, which leaves A, B and the digest
    // line. The digest is therefore taken over "A\nB\n", not over the bytes as received.
    Strings lines = ZORMessageText::splitReplyLines(" A \r\n\r\nB\t\n" +
                                                    ZORCryptoUtil::sha256Base64("A\nB\n") + "\r\n");
    EXPECT_EQ(ZORMessageText::DIGEST_OK, ZORMessageText::checkDigest(lines));
    EXPECT_EQ((Strings{"A", "B"}), lines);

    // The digest line is removed on a mismatch as well, so a caller must go by the result and not
    // by the number of lines left.
    lines = {"A", "B", ZORCryptoUtil::sha256Base64("A\nB")};  // without the final LF
    EXPECT_EQ(ZORMessageText::DIGEST_MISMATCH, ZORMessageText::checkDigest(lines));
    EXPECT_EQ((Strings{"A", "B"}), lines);

    // Without a single line there is nothing to take as a digest, which is reported apart from a
    // wrong one.
    Strings none;
    EXPECT_EQ(ZORMessageText::DIGEST_MISSING, ZORMessageText::checkDigest(none));
}

TEST(ReplyText, ServerHeaderMustBeExactAfterTrimming) {
    EXPECT_TRUE(ZORMessageText::hasServerHeader("HTTP/1.1 200 OK\r\nServer: ZOR\r\n\r\n"));
    EXPECT_TRUE(ZORMessageText::hasServerHeader("HTTP/1.1 200 OK\r\n  Server: ZOR \t\r\n\r\n"));
    // Neither a longer value nor a missing blank after the colon is accepted; trimming applies to
    // the ends of the line alone.
    EXPECT_FALSE(ZORMessageText::hasServerHeader("HTTP/1.1 200 OK\r\nServer: ZORX\r\n\r\n"));
    EXPECT_FALSE(ZORMessageText::hasServerHeader("HTTP/1.1 200 OK\r\nServer:ZOR\r\n\r\n"));
    EXPECT_FALSE(ZORMessageText::hasServerHeader(""));
}

TEST(ReplyText, ConfigSectionEndsAtTheNextSectionAndSkipsBadLines) {
    std::vector<std::pair<std::string, std::string>> settings;
    EXPECT_FALSE(ZORMessageText::configSection({"STATUS:OK", "A:1"}, settings));
    // "A:0" stands before the header and is ignored. "****CONFIG2" is a different header although
    // it begins with the same text, so it ends the section and "D:4" is left out. The two lines
    // without a usable key are skipped without failing the section.
    EXPECT_TRUE(ZORMessageText::configSection(
        {"A:0", "****CONFIG", "B:1", "no colon", ":x", "C:", "****CONFIG2", "D:4"}, settings));
    const std::vector<std::pair<std::string, std::string>> expected = {{"B:", "1"}, {"C:", ""}};
    EXPECT_EQ(expected, settings);
    // A bare header counts as a section that is present but empty. The pairs of the call before
    // must be cleared, or old settings would be applied again.
    EXPECT_TRUE(ZORMessageText::configSection({"****CONFIG"}, settings));
    EXPECT_TRUE(settings.empty());
}

TEST(ReplyText, HailNoteSectionIsTakenOnlyWhenCompleteAndWellFormed) {
    const std::string dims = "DIMENSIONS:20%x30%", pos = "SCREENPOSITION:5",
                      text = "MESSAGECONTENT:<b>Hi</b>";
    struct Case {
        const char* what;
        Strings lines;
        bool ok;
        const char* expected;  // width|height|position|content
    };
    // Unlike the CONFIG section, one bad line spoils the whole note here. The position is read
    // from its leading number, so " 7abc" gives 7, while "top" and "-1" are refused. The
    // dimensions need a lower-case x with text on both sides.
    const Case cases[] = {
        {"complete", {"****HAILNOTE", dims, pos, text}, true, "20%|30%|5|<b>Hi</b>"},
        {"ends at the next section",
         {"****HAILNOTE", dims, pos, text, "****X", "OTHER:1"},
         true,
         "20%|30%|5|<b>Hi</b>"},
        {"position with trailing text",
         {"****HAILNOTE", dims, "SCREENPOSITION: 7abc", text},
         true,
         "20%|30%|7|<b>Hi</b>"},
        {"a key again replaces",
         {"****HAILNOTE", dims, pos, text, "DIMENSIONS:1x2"},
         true,
         "1|2|5|<b>Hi</b>"},
        {"only the first section", {"****HAILNOTE", dims, pos, "****HAILNOTE", text}, false, ""},
        {"no section", {dims, pos, text}, false, ""},
        {"no x", {"****HAILNOTE", "DIMENSIONS:20%", pos, text}, false, ""},
        {"x first", {"****HAILNOTE", "DIMENSIONS:x30%", pos, text}, false, ""},
        {"x last", {"****HAILNOTE", "DIMENSIONS:20%x", pos, text}, false, ""},
        {"upper-case X", {"****HAILNOTE", "DIMENSIONS:20%X30%", pos, text}, false, ""},
        {"position not a number", {"****HAILNOTE", dims, "SCREENPOSITION:top", text}, false, ""},
        {"position -1", {"****HAILNOTE", dims, "SCREENPOSITION:-1", text}, false, ""},
        {"empty content", {"****HAILNOTE", dims, pos, "MESSAGECONTENT:"}, false, ""},
        {"content missing", {"****HAILNOTE", dims, pos}, false, ""},
        {"unknown key", {"****HAILNOTE", dims, pos, text, "COLOR:red"}, false, ""},
        {"line without a colon", {"****HAILNOTE", dims, pos, text, "stray"}, false, ""},
        {"line starting with a colon", {"****HAILNOTE", dims, pos, text, ":x"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZORHailNoteValues message;
        EXPECT_EQ(c.ok, ZORMessageText::hailNoteSection(c.lines, message));
        // The fields are compared for accepted sections only; what a refused one leaves in them is
        // not part of the check.
        if (c.ok) {
            EXPECT_EQ(c.expected, message.width + "|" + message.height + "|" +
                                      std::to_string(message.position) + "|" + message.content);
        }
    }
}

// ---- Applied to the configuration file and the HailNote queue --------------

TEST_F(MessageFrameTest, ClientIdIsStoredOnlyWhenUsableAsAFileNamePart) {
    ZORConfigFile& file = config->configFile;
    // The id goes straight into the configuration file object without a message being sent, and
    // the state shows that the change is pending.
    EXPECT_TRUE(ZORMessageBase::parseClientId({"****NEWREG", "CLIENTID:ABC123"}, &file));
    EXPECT_EQ("ABC123", file.getClientId());
    EXPECT_EQ(ZORConfigFile::ZOR_CFG_MODIFIED, file.getState());

    // An empty id and ids with path separators or a colon are refused. The id stored above must
    // survive each refusal, so a bad reply cannot wipe a good registration.
    for (const char* bad : {"CLIENTID:", "CLIENTID:..\\..\\evil", "CLIENTID:a/b", "CLIENTID:x:y"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ZORMessageBase::parseClientId({bad}, &file));
        EXPECT_EQ("ABC123", file.getClientId());
    }
    EXPECT_FALSE(ZORMessageBase::parseClientId({"STATUS:OK"}, &file));
    EXPECT_FALSE(ZORMessageBase::parseClientId({"CLIENTID:A"}, nullptr));
}

TEST_F(MessageFrameTest, ConfigSectionIsAppliedAndSavedAlsoWhenEmpty) {
    configure(3);
    // The new threshold is taken relative to the current one, so the check cannot pass by the
    // value having been there before.
    const unsigned before = config->configFile.getAutoSyncTimeThreshold();
    // "bad line" has no colon and is skipped, and "****PING" ends the section, so STATUS is not
    // taken for a setting.
    script.then(answer({"****CONFIG", "AUTOSYNCTIMETHRESHOLD:" + std::to_string(before + 7),
                        "bad line", "****PING", "STATUS:OK"}));
    TestMessage message(config.get());
    // The result of applyConfig becomes the verdict on the reply, so send() succeeds only when the
    // section was found and applied.
    message.onReply = [](TestMessage& m) { return m.applyConfigForTest(); };
    EXPECT_TRUE(message.send());
    EXPECT_EQ(before + 7, config->configFile.getAutoSyncTimeThreshold());
    EXPECT_FALSE(config->configFile.getFileName().empty());
    EXPECT_EQ(1u, configFileNames().size());

    // A section header without lines still saves a new file.
    const std::string first = config->configFile.getFileName();
    script.reset();
    script.then(answer({"****CONFIG"}));
    TestMessage empty(config.get());
    empty.onReply = [](TestMessage& m) { return m.applyConfigForTest(); };
    EXPECT_TRUE(empty.send());
    // A save shows as a changed file name, which is why the name is remembered before each of the
    // following messages.
    EXPECT_NE(first, config->configFile.getFileName());

    // No section: nothing is saved.
    const std::string second = config->configFile.getFileName();
    script.reset();
    script.then(answer({"STATUS:OK"}));
    TestMessage none(config.get());
    // The result is turned round: send() returning true proves that applyConfig returned false for
    // a reply without the section.
    none.onReply = [](TestMessage& m) { return !m.applyConfigForTest(); };
    EXPECT_TRUE(none.send());
    EXPECT_EQ(second, config->configFile.getFileName());
    EXPECT_FALSE(ZORMessageBase::parseConfigSection({"****CONFIG"}, nullptr));
}

TEST_F(MessageFrameTest, HailNoteIsQueuedOrDroppedWhole) {
    RecordingHailNoteManager manager(&stopMonitor);
    const Strings good = {"****HAILNOTE", "DIMENSIONS:400x300", "SCREENPOSITION:2",
                          "MESSAGECONTENT:Hello"};
    EXPECT_TRUE(ZORMessageBase::parseHailNoteSection(good, &manager));
    EXPECT_EQ((Strings{"400|300|2|Hello"}), manager.queued);

    // The first four lines are the good note again; the unknown key alone makes the difference,
    // and the queue must stay at one entry.
    const Strings bad = {"****HAILNOTE", "DIMENSIONS:400x300", "SCREENPOSITION:2",
                         "MESSAGECONTENT:Hello", "EXTRA:1"};
    EXPECT_FALSE(ZORMessageBase::parseHailNoteSection(bad, &manager));
    EXPECT_EQ(1u, manager.queued.size());
    EXPECT_FALSE(ZORMessageBase::parseHailNoteSection(good, nullptr));

    // Through a reply: the type reads the section from its accepted lines.
    configure(1);
    Strings reply = good;
    // This header ends the HailNote section. Without it "STATUS:OK" would count as an unknown key
    // and the note would be dropped.
    reply.push_back("****SYNC");
    reply.push_back("STATUS:OK");
    script.then(answer(reply));
    TestMessage message(config.get());
    message.onReply = [&manager](TestMessage& m) {
        return ZORMessageBase::parseHailNoteSection(m.lines(), &manager);
    };
    EXPECT_TRUE(message.send());
    // Two equal entries: the first from the direct call above, the second from the reply.
    EXPECT_EQ((Strings{"400|300|2|Hello", "400|300|2|Hello"}), manager.queued);
}

TEST(HostResult, StatusMapsToTheHostCodes) {
    // The index is the status value, so the loop over 0 to 8 needs one entry per status. Value 7
    // is the accepted one and alone maps to 0; 2 gives -401 and the two digest failures, 3 and 4,
    // give -402.
    const int expected[] = {-400, -400, -401, -402, -402, -400, -400, 0, -400};
    for (ZORMessageStatus s = 0; s <= 8; ++s)
        EXPECT_EQ(expected[s], ZORMessageBase::hostResult(s)) << s;
}

}  // namespace
}  // namespace ZORTest
