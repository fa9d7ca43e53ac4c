// Exercises the foundation layer and prints what it did: a recurring worker
// thread, text encodings, digests, the message cipher, gzip and file helpers.
#include <cstdio>
#include <string>

#include "foundation/ZORAesCfb8.h"
#include "foundation/ZORCompression.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORRunnable.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeSpecVO.h"
#include "foundation/ZORTimeUtil.h"

namespace {

// Counts its runs and prints the UTC time of each, on the worker thread that main starts. The
// thread works on main's own object, so the object has to outlive it: main joins and destroys the
// thread before the object goes out of scope.
class Ticker : public ZORRunnable {
public:
    void run() override {
        ++runs;
        std::printf("  worker run %d at %s\n", runs, ZORTimeUtil::utcTimestampNow().c_str());
    }
    // Incremented without a lock; main reads it only after join(), when the worker has ended.
    int runs = 0;
};

}  // namespace

int main() {
    std::printf("Recurring thread, period 100 ms, at most 3 runs:\n");
    Ticker ticker;
    // The period is 0 s plus 100,000 microseconds, the 100 ms announced above; the last argument
    // caps the runs at 3.
    ZORThread* thread = ZORThread::createRecurring(ticker, "Ticker", ZORTimeSpecVO(0, 100000), 3);
    thread->start();
    // join() stops a recurring thread first: wait until it has used up its runs.
    while (thread->getState() != ZOR_THREAD_FINISHED) {
        // Pauses 20 ms between looks at the state, so that the wait does not keep a processor
        // busy.
        ZORThread::sleep(ZORTimeSpecVO(0, 20000));
    }
    thread->join();
    std::printf("  state after join: %d, runs: %d\n", thread->getState(), ticker.runs);
    // Has to follow the printf above, which still reads the thread's state.
    ZORThread::destroy(thread);

    std::printf("Encodings:\n");
    std::printf("  base64(\"foobar\") = %s\n",
                ZORStringUtil::base64Encode(std::string("foobar")).c_str());
    std::printf("  time id          = %s\n",
                ZORStringUtil::toBase32Fixed(ZORTimeUtil::nextTimeIdMicros()).c_str());
    std::printf("  uuid             = %s\n", ZORStringUtil::newUuidHex().c_str());
    std::printf("  pair             = %s\n", ZORStringUtil::formatPair("a,b", "c)").c_str());

    std::printf("Digests and cipher:\n");
    std::printf("  sha256(\"abc\")    = %s\n", ZORCryptoUtil::sha256Hex("abc").c_str());
    unsigned char hostKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                 0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    unsigned char key[16], random[4], iv[16];
    if (ZORCryptoUtil::prepareMessageKey(hostKey, key, random, iv)) {
        ZORAesCfb8 cipher;
        const std::string body = "****REQUESTINFO\nTYPE:demo\n";
        // Null and 0 stay in place when init() fails: the line below then reports 0 bytes, and
        // delete[] on null does nothing.
        unsigned char* encrypted = nullptr;
        unsigned int length = 0;
        if (cipher.init(key, iv)) {
            length = cipher.encrypt(reinterpret_cast<const unsigned char*>(body.data()),
                                    static_cast<unsigned int>(body.size()), &encrypted);
        }
        // Shows at most the first 8 bytes as hex; a shorter result limits the count to its own
        // length, so the read stays inside the buffer.
        std::printf("  encrypted %u bytes: %s...\n", length,
                    ZORStringUtil::bytesToHex(encrypted, length < 8 ? length : 8).c_str());
        delete[] encrypted;
    }

    std::printf("Compression:\n");
    const std::string text(10000, 'x');
    unsigned char* gz = nullptr;
    const unsigned int gzLength = ZORCompression::gzipCompress(text, &gz);
    std::printf("  gzip of %u bytes = %u bytes\n", static_cast<unsigned int>(text.size()),
                gzLength);
    // The caller owns the compressed buffer and frees it as an array.
    delete[] gz;

    std::printf("Files:\n");
    const std::string dir = ZORFileUtil::normalizePath(".");
    std::printf("  current directory = %s, writable: %s\n", dir.c_str(),
                ZORFileUtil::isDirectoryWritable(dir) ? "yes" : "no");
    return 0;
}
