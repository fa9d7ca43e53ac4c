// The local log files: names, contents as bytes on disk, the size cap,
// closing, and the list of finished files.
#include "EventTestSupport.h"

#include "core/config/ZORConfigFileText.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORLogFile.h"
#include "core/events/ZORLogFileText.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeSpecVO.h"
#include "support/ZORHostProcess.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class LogFileTest : public ::testing::Test {
protected:
    LogFileTest() : logFile(&env.config) {}

    std::vector<std::string> filesEndingWith(const std::string& suffix) const {
        std::vector<std::string> out;
        for (const std::string& name : env.names()) {
            if (endsWith(name, suffix))
                out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> live() const { return filesEndingWith(".logtmp"); }
    std::vector<std::string> finished() const { return filesEndingWith(".log"); }

    // A batch of time-warp events (never filtered) with the given values.
    static std::vector<ZOREventInfo*> batch(std::initializer_list<long long> values) {
        std::vector<ZOREventInfo*> events;
        for (long long v : values)
            events.push_back(new ZOREventTimeWarp(v, "INSTANCE"));
        return events;
    }
    bool write(std::initializer_list<long long> values) {
        std::vector<ZOREventInfo*> events = batch(values);
        return logFile.writeEvents(events);
    }

    // The lines of a file without their timestamps, as stored with CR LF.
    std::vector<std::string> linesOf(const std::string& name) const {
        const std::string bytes = readBytes(env.file(name));
        EXPECT_TRUE(endsWith(bytes, "\r\n")) << name;
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                break;
            const std::string line = bytes.substr(start, end - start);
            EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
            lines.push_back(line.substr(line.find('$')));
            start = end + 2;
        }
        return lines;
    }

    void makeFile(const std::string& name, size_t bytes) {
        writeBytes(env.file(name), std::string(bytes, 'x'));
    }

    ZORTestConfig env;
    ZORLogFile logFile;
};

TEST_F(LogFileTest, NewLiveFileBeginsWithItsNewFileLine) {
    std::atomic<int> deleted(0);
    std::vector<ZOREventInfo*> events = {new ZORCountedEvent("A", &deleted),
                                         new ZORCountedEvent("B", &deleted)};
    EXPECT_TRUE(logFile.writeEvents(events));
    EXPECT_EQ(2, deleted.load());
    EXPECT_EQ(nullptr, events[0]);
    EXPECT_EQ(nullptr, events[1]);

    ASSERT_EQ(1u, live().size());
    const std::string name = live()[0];
    const std::string prefix = env.prefix() + "app_";
    ASSERT_EQ(prefix.size() + 13 + 7, name.size()) << name;
    EXPECT_EQ(0u, name.compare(0, prefix.size(), prefix)) << name;

    const std::vector<std::string> lines = linesOf(name);
    ASSERT_EQ(3u, lines.size());
    const std::vector<std::string> header = splitFields("ts" + lines[0]);
    ASSERT_EQ(5u, header.size()) << lines[0];
    EXPECT_EQ("INSTANCE", header[1]);
    EXPECT_EQ("0051", header[2]);
    EXPECT_EQ(32u, header[3].size());
    EXPECT_EQ(std::string::npos, header[3].find_first_not_of("0123456789ABCDEF"));
    EXPECT_EQ("app", header[4]);
    EXPECT_EQ("$A$9999", lines[1]);
    EXPECT_EQ("$B$9999", lines[2]);
}

TEST_F(LogFileTest, LaterBatchesAppendWithoutAnotherHeader) {
    EXPECT_TRUE(write({1, 2, 3}));
    EXPECT_TRUE(write({4}));
    ASSERT_EQ(1u, live().size());
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("$INSTANCE$0041$1", lines[1]);
    EXPECT_EQ("$INSTANCE$0041$3", lines[3]);
    EXPECT_EQ("$INSTANCE$0041$4", lines[4]);
}

TEST_F(LogFileTest, FilteredFirstBatchStillStartsTheFile) {
    env.set("FTFLAG:", "0");
    std::vector<ZOREventInfo*> events = {new ZOREventBasic("c", "n", "S")};
    EXPECT_TRUE(logFile.writeEvents(events));
    ASSERT_EQ(1u, live().size());
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find("$INSTANCE$0051$"));
}

TEST_F(LogFileTest, EventTextsSurviveByteForByte) {
    // A Ctrl-Z and non-ASCII bytes in a text are stored as they are.
    std::vector<ZOREventInfo*> events = {new ZOREventText("c", "n",
                                                          std::string("a\x1A"
                                                                      "b\xC3\xA9\n"),
                                                          "S")};
    EXPECT_TRUE(logFile.writeEvents(events));
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(std::string("$S$0023$c$n$a\x1A"
                          "b\xC3\xA9\\n"),
              lines[1]);

    // Read back for upload, the Ctrl-Z does not end the text early.
    const std::vector<std::string> readBack =
        splitLines(ZORFileUtil::readFile(env.file(live()[0])));
    ASSERT_EQ(2u, readBack.size());
    EXPECT_EQ(lines[1], readBack[1].substr(readBack[1].find('$')));
}

TEST_F(LogFileTest, CloseRenamesAndTheNextBatchStartsANewFile) {
    EXPECT_TRUE(logFile.closeCurrentFile());  // nothing written: nothing renamed
    EXPECT_TRUE(env.names().empty());

    EXPECT_TRUE(write({1}));
    const std::string first = live()[0];
    EXPECT_TRUE(logFile.closeCurrentFile());
    ASSERT_EQ(1u, finished().size());
    EXPECT_TRUE(live().empty());
    EXPECT_EQ(first.substr(0, first.size() - 7) + ".log", finished()[0]);

    EXPECT_TRUE(write({2}));
    ASSERT_EQ(1u, live().size());
    EXPECT_NE(first, live()[0]);
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find("$INSTANCE$0051$"));
    // Time ids keep text order equal to time order.
    EXPECT_LT(first, live()[0]);
}

TEST_F(LogFileTest, ClosesWithinOneClockTickNeverShareAName) {
    ZORFakeClock clock(1800000000);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(write({i}));
        EXPECT_TRUE(logFile.closeCurrentFile());
    }
    EXPECT_EQ(3u, finished().size());
    EXPECT_TRUE(live().empty());
}

TEST_F(LogFileTest, SizeCapDropsWholeBatches) {
    // 0: every batch is dropped and no file is created.
    env.set("FILESIZETHRESHOLD:", "0");
    std::atomic<int> deleted(0);
    std::vector<ZOREventInfo*> events = {new ZORCountedEvent("A", &deleted)};
    EXPECT_TRUE(logFile.writeEvents(events));
    EXPECT_EQ(1, deleted.load());
    EXPECT_EQ(nullptr, events[0]);
    EXPECT_TRUE(live().empty());

    // Below the cap a batch may carry the total past it; the next is dropped.
    env.set("FILESIZETHRESHOLD:", "1");
    std::vector<ZOREventInfo*> big;
    for (int i = 0; i < 300; ++i)
        big.push_back(new ZOREventTimeWarp(1234567890LL, "INSTANCE"));
    EXPECT_TRUE(logFile.writeEvents(big));
    ASSERT_EQ(1u, live().size());
    const std::string before = readBytes(env.file(live()[0]));
    EXPECT_GT(before.size(), 1024u);
    EXPECT_TRUE(write({5}));
    EXPECT_EQ(before, readBytes(env.file(live()[0])));
}

TEST_F(LogFileTest, SizeCapCountsOnlyThisProduct) {
    env.set("FILESIZETHRESHOLD:", "1");
    // 1,500 bytes of another product do not count...
    makeFile("zorlogV5_CLIENT1_kkkkkkkkkk_app_0000000000001.log", 1500);
    EXPECT_TRUE(write({1}));
    ASSERT_EQ(1u, live().size());
    const std::string name = live()[0];
    const std::string before = readBytes(env.file(name));

    // ...1,500 bytes of another application of the same client and product do.
    makeFile(env.prefix() + "otherapp_0000000000001.log", 1500);
    const uint32_t old = ZORTimeSpecVO::now().seconds - 1000;
    ASSERT_TRUE(setLastWrite(env.file(name), old));
    EXPECT_TRUE(write({2}));
    EXPECT_EQ(before, readBytes(env.file(name)));  // dropped
    // The dropped batch still renewed the live file's last-write time.
    EXPECT_LT(ZORFileUtil::secondsSinceLastWrite(env.file(name)), 100u);
}

// Files written under an earlier client id (a new id from the server, a new
// registration after a damaged configuration file) are the product's files
// all the same: they count towards the cap like the current id's.
TEST_F(LogFileTest, SizeCapCountsTheFilesOfAnEarlierClientId) {
    env.set("FILESIZETHRESHOLD:", "1");
    makeFile("zorlogV5_OLDCLIENT_" + env.config.appVO.productIdLetters + "_app_0000000000001.log",
             1500);
    EXPECT_TRUE(write({1}));
    EXPECT_TRUE(live().empty());
}

// Another application of the product under another client id (its own
// configuration file, its own registration, one directory): its finished and
// stale live files are neither listed nor counted, whatever its name ends in.
TEST_F(LogFileTest, AnotherApplicationsFilesUnderAnotherIdAreLeftToIt) {
    ZORFakeClock clock(1800000000);
    const std::string letters = env.config.appVO.productIdLetters;
    const std::string others[] = {"zorlogV5_CLIENT2_" + letters + "_other_0000000000001.log",
                                  "zorlogV5_CLIENT2_" + letters + "_x_app_0000000000002.log",
                                  "zorlogV5_CLIENT2_" + letters + "_app_x_0000000000003.logtmp"};
    for (const std::string& name : others) {
        makeFile(name, 1500);
        ASSERT_TRUE(setLastWrite(env.file(name), 1800000000 - 901));
    }
    const std::string own = "zorlogV5_CLIENT2_" + letters + "_app_0000000000004.log";
    makeFile(own, 10);
    EXPECT_EQ((std::vector<std::string>{own}), logFile.listFiles(true, true));
    EXPECT_EQ((std::vector<std::string>{own}), logFile.listFiles(true, false));
    env.set("FILESIZETHRESHOLD:", "1");
    EXPECT_TRUE(write({1}));
    const std::vector<std::string> liveNow = live();
    EXPECT_EQ(1, std::count_if(liveNow.begin(), liveNow.end(), [&](const std::string& name) {
                  return name.rfind(env.prefix() + "app_", 0) == 0;
              }));
}

TEST_F(LogFileTest, SizeCapSumsBeyond32Bits) {
    // A finished file of exactly 4 GiB (sparse: nothing is written) sums to
    // 0 in 32 bits and would let the batch through.
    const std::string big = env.file(env.prefix() + "otherapp_0000000000001.log");
    {
        HANDLE h = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        LARGE_INTEGER size;
        size.QuadPart = 4294967296LL;
        const bool sized = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        CloseHandle(h);
        ASSERT_TRUE(sized);
    }
    ASSERT_EQ(4294967296ULL, ZORFileUtil::getFileSize(big));
    env.set("FILESIZETHRESHOLD:", "2");
    EXPECT_TRUE(write({1}));
    EXPECT_TRUE(live().empty());
    ASSERT_TRUE(DeleteFileA(big.c_str()));
}

TEST_F(LogFileTest, FailedAppendKeepsTheLinesForTheNextFile) {
    EXPECT_TRUE(write({1}));
    const std::string first = live()[0];
    // The directory disappears: appending fails and so does the close.
    ASSERT_TRUE(DeleteFileA(env.file(first).c_str()));
    ASSERT_TRUE(RemoveDirectoryA(env.dir().c_str()));
    std::atomic<int> deleted(0);
    std::vector<ZOREventInfo*> events = {new ZORCountedEvent("A", &deleted)};
    EXPECT_FALSE(logFile.writeEvents(events));
    EXPECT_EQ(1, deleted.load());
    EXPECT_FALSE(write({2}));

    // Once there is room again, the waiting lines open the next file, in
    // their order, and are written once.
    ASSERT_TRUE(CreateDirectoryA(env.dir().c_str(), nullptr));
    EXPECT_TRUE(write({3}));
    EXPECT_TRUE(write({4}));
    ASSERT_EQ(1u, live().size());
    EXPECT_NE(first, live()[0]);
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[0].find("$INSTANCE$0051$"));
    EXPECT_EQ("$A$9999", lines[1]);
    EXPECT_EQ("$INSTANCE$0041$2", lines[2]);
    EXPECT_EQ("$INSTANCE$0041$3", lines[3]);
    EXPECT_EQ("$INSTANCE$0041$4", lines[4]);
}

TEST_F(LogFileTest, ATouchWritesLinesThatWaitFromAFailedAppend) {
    ASSERT_TRUE(RemoveDirectoryA(env.dir().c_str()));
    EXPECT_FALSE(write({7}));
    ASSERT_TRUE(CreateDirectoryA(env.dir().c_str(), nullptr));
    logFile.touchCurrentFile();
    ASSERT_EQ(1u, live().size());
    const std::vector<std::string> lines = linesOf(live()[0]);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("$INSTANCE$0041$7", lines[1]);
    logFile.touchCurrentFile();
    EXPECT_EQ(2u, linesOf(live()[0]).size());
}

TEST_F(LogFileTest, LinesWaitingInMemoryCountTowardsTheCap) {
    ASSERT_TRUE(RemoveDirectoryA(env.dir().c_str()));
    std::vector<ZOREventInfo*> events;
    for (int i = 0; i < 60; ++i)
        events.push_back(new ZOREventTimeWarp(1000000000LL + i, "INSTANCE"));
    EXPECT_FALSE(logFile.writeEvents(events));
    ASSERT_TRUE(CreateDirectoryA(env.dir().c_str(), nullptr));
    // About 2 kB wait: with a cap of 1 kB the next batch is dropped, and the
    // waiting lines stay until the files shrink below the cap.
    env.set("FILESIZETHRESHOLD:", "1");
    EXPECT_TRUE(write({5}));
    EXPECT_TRUE(live().empty());
    env.set("FILESIZETHRESHOLD:", "1000");
    EXPECT_TRUE(write({6}));
    ASSERT_EQ(1u, live().size());
    EXPECT_EQ(62u, linesOf(live()[0]).size());
}

TEST_F(LogFileTest, ListingKeepsFinishedFilesOfThisProductUnderAnyClientId) {
    const std::string p = env.prefix();
    const char* listed[] = {"app_0000000000001.log", "otherapp_0000000000002.log",
                            "my.logger_0000000000003.log", "a.logtmp.x_0000000000004.log"};
    const char* liveNames[] = {"app_0000000000005.logtmp", "my.logger_0000000000006.logtmp"};
    for (const char* n : listed)
        makeFile(p + n, 10);
    for (const char* n : liveNames)
        makeFile(p + n, 10);
    // A finished file of an earlier client id of this product.
    const std::string earlier =
        "zorlogV5_EARLIER_" + env.config.appVO.productIdLetters + "_app_000000000000A.log";
    makeFile(earlier, 10);
    const char* ignored[] = {"zorlogV5_OTHER_kkkkkkkkkk_app_0000000000007.log",
                             "zorconfigV5_x_app_0000000000008.cfg", "notes.log"};
    for (const char* n : ignored)
        makeFile(n, 10);
    makeFile(p + "app_0000000000009.log.bak", 10);

    std::vector<std::string> finishedOnly = logFile.listFiles(false, false);
    std::sort(finishedOnly.begin(), finishedOnly.end());
    std::vector<std::string> expected;
    for (const char* n : listed)
        expected.push_back(p + n);
    expected.push_back(earlier);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, finishedOnly);

    std::vector<std::string> all = logFile.listFiles(true, false);
    ASSERT_EQ(expected.size() + 2, all.size());
    // Finished files come first, then the live ones.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(endsWith(all[i], ".log")) << all[i];
    for (size_t i = expected.size(); i < all.size(); ++i)
        EXPECT_TRUE(endsWith(all[i], ".logtmp")) << all[i];
}

// A new client id from the server while the live file is open: the file
// keeps the name it was opened under, takes the next batches, and its close
// renames it under that name; the next file carries the new id.
TEST_F(LogFileTest, TheLiveFileKeepsItsNameAcrossAClientIdChange) {
    EXPECT_TRUE(write({1}));
    ASSERT_EQ(1u, live().size());
    const std::string opened = live()[0];
    env.set("CLIENTID:", "CLIENT2");
    EXPECT_TRUE(write({2}));
    EXPECT_EQ((std::vector<std::string>{opened}), live());
    // Still the writer's own live file: never listed as a stale one.
    EXPECT_TRUE(logFile.listFiles(true, true).empty());

    ASSERT_TRUE(logFile.closeCurrentFile());
    EXPECT_TRUE(live().empty());
    ASSERT_EQ(1u, finished().size());
    EXPECT_EQ(opened.substr(0, opened.size() - 3), finished()[0]);
    EXPECT_EQ(3u, linesOf(finished()[0]).size());
    EXPECT_EQ(finished(), logFile.listFiles(true, true));

    EXPECT_TRUE(write({3}));
    ASSERT_EQ(1u, live().size());
    EXPECT_EQ(0u, live()[0].find("zorlogV5_CLIENT2_")) << live()[0];
}

TEST_F(LogFileTest, LiveFilesCountAsFinishedOnlyAfter900Seconds) {
    ZORFakeClock clock(1800000000);
    const std::string p = env.prefix();
    const std::string stale = p + "app_0000000000001.logtmp";
    const std::string fresh = p + "app_0000000000002.logtmp";
    makeFile(stale, 10);
    makeFile(fresh, 10);
    ASSERT_TRUE(setLastWrite(env.file(stale), 1800000000 - 901));
    ASSERT_TRUE(setLastWrite(env.file(fresh), 1800000000 - 900));
    EXPECT_EQ((std::vector<std::string>{stale}), logFile.listFiles(true, true));
    EXPECT_EQ(2u, logFile.listFiles(true, false).size());
    EXPECT_TRUE(logFile.listFiles(false, true).empty());
}

// ---- Two processes on one directory ------------------------------------------

// Two processes of the application on one directory under one client id
// whose live files take the same time id: ids are unique only within a
// process, and the Windows clock moves in steps of about 15.6 ms. Each
// process is a log file on its own configuration of the directory.
class LogFileTwoProcessesTest : public ::testing::Test {
protected:
    // A time id of the past, which no id of the real clock meets.
    static const uint64_t kStep = 1700000000000000ULL;

    struct Process {
        Process(ZORConfig* config, const char* instance_) : instance(instance_), file(config) {}
        bool write(long long value) {
            std::vector<ZOREventInfo*> events = {new ZOREventTimeWarp(value, instance)};
            return file.writeEvents(events);
        }
        const char* instance;
        ZORLogFile file;
        unsigned closes = 0;
    };

    LogFileTwoProcessesTest()
        : forced(kStep),
          second(env.dir(), "SECOND"),
          processes{{&env.config, "INSTANCE"}, {&second.config, "SECOND"}} {}

    std::string nameAt(uint64_t micros, const char* suffix) const {
        return env.prefix() + "app_" + ZORStringUtil::toBase32Fixed(micros) + suffix;
    }

    // What the sync side of a later run uploads: the finished files and the
    // live ones left for more than the stale age, as the upload reads them.
    // Each line is given as "session:value", a NEWFILE line as
    // "NEWFILE(session)".
    std::vector<std::pair<std::string, std::vector<std::string>>> upload() {
        ZORFakeClock later(ZORTimeSpecVO::now().seconds + 1000);
        ZORForcedLogTimeId::set(1);  // the lister's own name is none of theirs
        ZORLogFile lister(&env.config);
        std::vector<std::string> names = lister.listFiles(true, true);
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::string, std::vector<std::string>>> files;
        for (const std::string& name : names) {
            std::vector<std::string> lines;
            for (const std::string& line : splitLines(ZORFileUtil::readFile(env.file(name)))) {
                const std::vector<std::string> fields = splitFields(line);
                if (fields.size() >= 3 && fields[2] == "0051")
                    lines.push_back("NEWFILE(" + fields[1] + ")");
                else if (fields.size() == 4)
                    lines.push_back(fields[1] + ":" + fields[3]);
                else
                    lines.push_back("? " + line);
            }
            files.emplace_back(name.substr(env.prefix().size() + 4), lines);
        }
        return files;
    }

    // The lines of the upload, each counted, after checking that every file
    // begins with a NEWFILE line and holds only lines of the process whose
    // header it is; with print, each file is shown.
    std::map<std::string, int> uploadedLines(bool print) {
        std::map<std::string, int> uploaded;
        for (const auto& file : upload()) {
            const std::vector<std::string>& lines = file.second;
            if (print) {
                std::string shown;
                for (const std::string& line : lines)
                    shown += " " + line;
                std::printf("upload %s:%s\n", file.first.c_str(), shown.c_str());
            }
            EXPECT_FALSE(lines.empty()) << file.first;
            const bool header = !lines.empty() && lines[0].find("NEWFILE(") == 0;
            EXPECT_TRUE(header) << file.first << " begins without a NEWFILE line";
            const std::string owner = header ? lines[0].substr(8, lines[0].size() - 9) : "";
            for (std::size_t i = header ? 1 : 0; i < lines.size(); ++i) {
                EXPECT_EQ(0u, lines[i].find(owner + ":"))
                    << file.first << " holds " << lines[i] << " under the header of " << owner;
                ++uploaded[lines[i]];
            }
        }
        return uploaded;
    }

    // Each written line uploaded once: the lines lost, those uploaded more
    // than once and those that nobody wrote are named.
    static void expectEachOnce(const std::map<std::string, int>& written,
                               const std::map<std::string, int>& uploaded) {
        std::string lost, repeated, unwritten;
        for (const auto& line : written) {
            const auto found = uploaded.find(line.first);
            if (found == uploaded.end())
                lost += " " + line.first;
            else if (found->second > 1)
                repeated += " " + line.first + " x" + std::to_string(found->second);
        }
        for (const auto& line : uploaded) {
            if (written.count(line.first) == 0)
                unwritten += " " + line.first + " x" + std::to_string(line.second);
        }
        EXPECT_EQ("", lost) << "lost";
        EXPECT_EQ("", repeated) << "uploaded more than once";
        EXPECT_EQ("", unwritten) << "uploaded, never written";
    }

    ZORTestConfig env;
    ZORForcedLogTimeId forced;
    ZORTestConfigOnDir second;
    Process processes[2];
};

// Both write, close and write again in an order that their writer threads
// may take. Every line must reach the upload once, in a file that begins
// with the NEWFILE line of the process that wrote it and holds no other, and
// every close must rename its file.
TEST_F(LogFileTwoProcessesTest, EveryLineIsUploadedOnceUnderItsOwnHeader) {
    struct Step {
        int process;
        long long event;  // the event written; 0 closes the live file
    };
    // With one name for both: both append to one live file; the first
    // renames it away, and the second's next line starts a file without a
    // header; the second's rename finds the first's ".log" in its way. Each
    // close takes the id of the next step of the clock, the same for both.
    const Step steps[] = {{0, 101}, {1, 201}, {0, 0}, {1, 202}, {1, 0},
                          {0, 102}, {1, 203}, {0, 0}, {1, 0}};
    std::map<std::string, int> expected;
    for (const Step& step : steps) {
        Process& p = processes[step.process];
        if (step.event == 0) {
            ZORForcedLogTimeId::set(kStep + ++p.closes);
            const bool renamed = p.file.closeCurrentFile();
            std::printf("%s closes: %s\n", p.instance, renamed ? "renamed" : "rename failed");
            EXPECT_TRUE(renamed) << p.instance << " close " << p.closes;
        } else {
            EXPECT_TRUE(p.write(step.event));
            ++expected[std::string(p.instance) + ":" + std::to_string(step.event)];
        }
    }

    const std::map<std::string, int> uploaded = uploadedLines(true);
    expectEachOnce(expected, uploaded);
}

// The two processes' writer threads write and close at the same moments, all
// their files named from one time id: each file is made by one of them, and
// every line reaches the upload once under its writer's header.
TEST_F(LogFileTwoProcessesTest, WritersRacingOnOneTimeIdKeepTheirFilesApart) {
    const int rounds = 50;
    int failed[2] = {0, 0};
    std::map<std::string, int> expected;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<int> ready(0);
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            const long long value = 1000 * (i + 1) + round;
            ++expected[std::string(processes[i].instance) + ":" + std::to_string(value)];
            threads[i] = std::thread([&, i, value] {
                ++ready;
                while (ready.load() < 2) {
                }
                if (!processes[i].write(value) || !processes[i].file.closeCurrentFile())
                    ++failed[i];
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(0, failed[0]);
    EXPECT_EQ(0, failed[1]);
    expectEachOnce(expected, uploadedLines(false));
}

// Every name that a new live file may try is taken by another process's live
// or finished file: those of the forced id and of the 63 ids after it. The
// batch is not written and no file of this process stays; the others' files
// are left as they were, and the lines go first into the next file that this
// process can make, under its NEWFILE line.
TEST_F(LogFileTwoProcessesTest, WhenEveryNameIsTakenTheLinesWaitForTheNextFile) {
    std::vector<std::string> others;
    for (uint64_t i = 0; i < 64; ++i) {
        others.push_back(nameAt(kStep + i, i % 2 == 0 ? ".logtmp" : ".log"));
        writeBytes(env.file(others.back()), "another process's line\r\n");
    }
    Process& p = processes[0];
    EXPECT_FALSE(p.write(1));
    EXPECT_EQ(others.size(), env.names().size()) << "a file of this process stays";
    EXPECT_TRUE(p.write(2));
    for (const std::string& name : others)
        EXPECT_EQ("another process's line\r\n", readBytes(env.file(name))) << name;
    EXPECT_TRUE(p.file.closeCurrentFile());
    const auto files = upload();
    const auto own = std::find_if(files.begin(), files.end(), [](const auto& file) {
        return !file.second.empty() && file.second[0] == "NEWFILE(INSTANCE)";
    });
    ASSERT_NE(files.end(), own);
    EXPECT_EQ(ZORStringUtil::toBase32Fixed(kStep + 64) + ".log", own->first);
    EXPECT_EQ((std::vector<std::string>{"NEWFILE(INSTANCE)", "INSTANCE:1", "INSTANCE:2"}),
              own->second);
}

// The lock of a directory's log files is named after the directory, not
// after the path a process was given: every path to it gives one name,
// another directory another one, and a directory that cannot be opened is
// named after its normalised path.
TEST(LogFileTextTest, TheDirectoryLockFollowsTheDirectoryNotItsPath) {
    const auto lockName = [](const std::string& path) {
        const std::string dir = ZORFileUtil::normalizePath(path);
        return ZORLogFileText::directoryLockName(dir, ZORFileUtil::fileIdentity(dir));
    };
    ZORTest::TempDir temp;
    const std::string sub = temp.file("sub");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    char shortName[MAX_PATH] = {0};
    ASSERT_NE(0u, GetShortPathNameA(temp.path().c_str(), shortName, sizeof shortName));
    ASSERT_NE(temp.path(), shortName);

    const std::string name = lockName(temp.path());
    EXPECT_EQ(0u, name.rfind("Global\\zorsdk-logs-", 0)) << name;
    EXPECT_EQ(19u + 64u, name.size()) << name;
    // The same directory through Z: (Wine's drive for the Unix root) and by
    // its short name.
    for (const std::string& path :
         {ZORTest::unixToWindowsPath(ZORTest::windowsToUnixPath(temp.path())),
          std::string(shortName)})
        EXPECT_EQ(name, lockName(path)) << path;
    EXPECT_NE(name, lockName(sub));

    const std::string missing = ZORFileUtil::normalizePath(temp.file("missing"));
    EXPECT_EQ(ZORLogFileText::directoryLockName(missing, ""), lockName(missing));
    EXPECT_NE(lockName(missing), lockName(missing + "2"));
}

// Every holder takes the path's mutex before the identity's (the order keeps
// processes from waiting for each other in a circle), and a directory
// without an identity has the path's alone, not the same name twice.
TEST(LogFileTextTest, TheDirectoryLockIsThePathsMutexThenTheIdentitys) {
    const std::string dir = "Z:\\TMP\\LOGS";
    const std::string identity = "volume 5A000000 file 0000000000001234";
    const std::string pathName = ZORLogFileText::directoryLockName(dir, "");
    const std::string identityName = ZORLogFileText::directoryLockName(dir, identity);
    EXPECT_NE(pathName, identityName);
    EXPECT_EQ((std::vector<std::string>{pathName, identityName}),
              ZORLogFileText::directoryLockNames(dir, identity));
    EXPECT_EQ(std::vector<std::string>{pathName}, ZORLogFileText::directoryLockNames(dir, ""));
}

TEST(LogFileTextTest, NamesAndMatching) {
    const std::string p = ZORLogFileText::prefix("CID", "kbm");
    EXPECT_EQ("zorlogV5_CID_kbm_", p);
    EXPECT_EQ("zorlogV5_CID_kbm_app_0123456789ABC.logtmp",
              ZORLogFileText::liveName(p, "app", "0123456789ABC"));
    EXPECT_EQ("zorlogV5_CID_kbm_app_0123456789ABC.log",
              ZORLogFileText::finishedName(p, "app", "0123456789ABC"));
    // The product's files under any client id; the id is not compared.
    struct Case {
        const char* name;
        bool log;
        bool logtmp;
    } cases[] = {
        {"zorlogV5_CID_kbm_app_0123456789ABC.log", true, false},
        {"zorlogV5_CID_kbm_app_0123456789ABC.logtmp", false, true},
        {"zorlogV5_CID_kbm_my.logger_0123456789ABC.log", true, false},
        {"zorlogV5_CID_kbm_my.logger_0123456789ABC.logtmp", false, true},
        {"zorlogV5_CID_kbm_my_app_0123456789ABC.log", true, false},
        {"zorlogV5_CID2_kbm_app_0123456789ABC.log", true, false},
        {"zorlogV5_C_ID_kbm_app_0123456789ABC.log", true, false},
        {"zorlogV5_CID_kbm_.log", true, false},
        // Not the log-file form.
        {"zorlogV5_CID_kbm.log", false, false},
        {"zorlogV5_CID_kbm_app_0123456789ABC.log.old", false, false},
        {"xzorlogV5_CID_kbm_app_0123456789ABC.log", false, false},
        // Another product, or no client id that a file name may hold.
        {"zorlogV5_CID_kbx_app_0123456789ABC.log", false, false},
        {"zorlogV5_CID_kbmm_app_0123456789ABC.log", false, false},
        {"zorlogV5__kbm_app_0123456789ABC.log", false, false},
        {"zorlogV5_\xC3\xA9t\xC3\xA9_kbm_app_0123456789ABC.log", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.log, ZORLogFileText::isProductLogFile(c.name, "kbm", ".log")) << c.name;
        EXPECT_EQ(c.logtmp, ZORLogFileText::isProductLogFile(c.name, "kbm", ".logtmp")) << c.name;
    }
    // Client ids: printable ASCII that a file name may hold.
    for (const char* ok : {"ZC0123456789", "a", "with space", "x.y", "a_b", "~!#$%&'()+,;=@[]^`{}"})
        EXPECT_TRUE(ZORLogFileText::isWellFormedClientId(ok)) << ok;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b",
                            "a|b", "tab\t", "nl\n", "\x7F", "\xC3\xA9t\xC3\xA9", "caf\xE9"})
        EXPECT_FALSE(ZORLogFileText::isWellFormedClientId(bad)) << testing::PrintToString(bad);
    EXPECT_EQ(4194303u, ZORLogFileText::kilobytes(4294967295ULL));
    EXPECT_EQ(4194304u, ZORLogFileText::kilobytes(4294967296ULL));  // past 32 bits
    EXPECT_EQ(1u, ZORLogFileText::kilobytes(2047));
}

// Which files of the product an instance takes (lists, sends, deletes and
// counts): its current id's under any application name, and its
// application's under any well-formed id. The instance here is client "CID"
// of product "kbm" with the application "my_app".
TEST(LogFileTextTest, OwnFilesAreThoseOfTheCurrentIdOrOfTheApplication) {
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        // The current id, whatever application wrote the file.
        {"zorlogV5_CID_kbm_my_app_0123456789ABC.log", true},
        {"zorlogV5_CID_kbm_other_0123456789ABC.log", true},
        {"zorlogV5_CID_kbm_app_0123456789ABC.log", true},
        {"zorlogV5_CID_kbm_.log", true},
        // The application under an earlier id, another one, or the id of a
        // run that never registered.
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC.log", true},
        {"zorlogV5_CID2_kbm_my_app_0123456789ABC.log", true},
        {"zorlogV5_0 _kbm_my_app_0123456789ABC.log", true},
        {"zorlogV5_C_ID_kbm_my_app_0123456789ABC.log", true},
        // Another application under another id: names that only end, begin
        // or look like the application's.
        {"zorlogV5_OLD_kbm_app_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_x_my_app_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_app_x_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_kbm_app_0123456789ABC.log", false},
        {"zorlogV5_CI_kbm_my_app_x_0123456789ABC.log", false},
        {"zorlogV5_0 _kbm_other_0123456789ABC.log", false},
        // Another product.
        {"zorlogV5_CID_kbx_my_app_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbmm_my_app_0123456789ABC.log", false},
        // Malformed: no or a too long time id, digits outside the time
        // id's, no application name, no or a bad id, another suffix.
        {"zorlogV5_OLD_kbm_my_app.log", false},
        {"zorlogV5_OLD_kbm_my_app_.log", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABCD.log", false},
        {"zorlogV5_OLD_kbm_my_app0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABW.log", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789abc.log", false},
        {"zorlogV5_OLD_kbm__0123456789ABC.log", false},
        {"zorlogV5__kbm_my_app_0123456789ABC.log", false},
        {"zorlogV5_\xC3\xA9t\xC3\xA9_kbm_my_app_0123456789ABC.log", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC.log.old", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC.logtmp", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.taken, ZORLogFileText::isOwnLogFile(c.name, "kbm", ".log", "CID", "my_app"))
            << c.name;
    }
    // Live files by the same rule, an instance without an id of its own,
    // and application names that hold the product letters between
    // underscores.
    struct Other {
        const char* name;
        const char* suffix;
        const char* clientId;
        const char* appName;
        bool taken;
    } others[] = {
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC.logtmp", ".logtmp", "CID", "my_app", true},
        {"zorlogV5_OLD_kbm_app_0123456789ABC.logtmp", ".logtmp", "CID", "my_app", false},
        {"zorlogV5_OLD_kbm_my_app_0123456789ABC.log", ".logtmp", "CID", "my_app", false},
        {"zorlogV5_0 _kbm_my_app_0123456789ABC.log", ".log", "", "my_app", true},
        {"zorlogV5_CID_kbm_other_0123456789ABC.log", ".log", "", "my_app", false},
        {"zorlogV5_OLD_kbm_a_kbm_b_0123456789ABC.log", ".log", "CID", "a_kbm_b", true},
        {"zorlogV5_OLD_kbm_a_kbm_b_0123456789ABC.log", ".log", "CID", "b", false},
    };
    for (const Other& c : others) {
        EXPECT_EQ(c.taken,
                  ZORLogFileText::isOwnLogFile(c.name, "kbm", c.suffix, c.clientId, c.appName))
            << c.name << " " << c.suffix << " '" << c.clientId << "' " << c.appName;
    }
    // The id of an unregistered run is well formed, and no reply line, once
    // trimmed, can carry it; its names fit wherever the configuration
    // file's temporary name does.
    const std::string unregistered = ZORLogFileText::unregisteredClientId();
    EXPECT_TRUE(ZORLogFileText::isWellFormedClientId(unregistered));
    EXPECT_NE(ZORStringUtil::trim(unregistered), unregistered);
    EXPECT_EQ(ZORConfigFileText::longestFileNameLength(
                  ZORConfigFileText::fileNamePrefix("kbmtxdqhwz", "my_app")),
              ZORLogFileText::longestNameLength(unregistered, "kbmtxdqhwz", "my_app"));
}
}  // namespace
