/*
 * Tests the SHA-256 helpers, the derivation of a key for each message and the AES-128 CFB8 cipher.
 * Digests, keys and ciphertext are compared with fixed answers, and the derivation can run on a
 * scripted random source so that its draws are known. The cipher tests rest on one rule: a
 * ZORAesCfb8 object is a running stream whose register moves on with the bytes it encrypts or
 * decrypts. A reply therefore reads correctly from its first byte only if the reader's register
 * holds what the writer's held.
 */
#include "foundation/ZORAesCfb8.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads two digits at a time, so "a1b2" gives A1 B2. The bound i + 1 drops an odd last digit, and
// std::stoi throws on a pair that does not start with a number.
std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const unsigned char* bytes, size_t count) {
    return ZORStringUtil::bytesToHex(bytes, static_cast<unsigned int>(count));
}

std::string toHex(const std::vector<unsigned char>& bytes) {
    return toHex(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- digests

TEST(Sha256Test, KnownAnswersInHex) {
    struct Case {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {std::string("a\0b", 3), nullptr},  // embedded zero byte is hashed, not a terminator
    };
    for (const Case& c : cases) {
        const std::string hex = ZORCryptoUtil::sha256Hex(c.input);
        if (c.hex != nullptr) {
            EXPECT_EQ(c.hex, hex) << c.input;
        } else {
            // A hash that stopped at the zero byte would equal the hash of "a" alone.
            EXPECT_NE(ZORCryptoUtil::sha256Hex("a"), hex);
            EXPECT_EQ(64u, hex.size());
        }
    }
}

TEST(Sha256Test, WideTextHashesLowByteFirst) {
    // L"A" is the two bytes 65, 0.
    EXPECT_EQ(ZORCryptoUtil::sha256Hex(std::string("A\0", 2)), ZORCryptoUtil::sha256HexWide(L"A"));
    // The comparison above would pass if both functions shared a mistake; a literal digest rules
    // that out.
    EXPECT_EQ("E61C21CA716B3B1AEFB7D1198F83679C4CA4D596E5792275DD6203B49216237D",
              ZORCryptoUtil::sha256HexWide(L"A"));
    // U+20AC: bytes AC 20.
    EXPECT_EQ("D5BEDFC82C6715481A4EEFDFA5CF5E92E24B396425C06D4CFF40EE966EBC9411",
              ZORCryptoUtil::sha256HexWide(std::wstring(1, static_cast<wchar_t>(0x20AC))));
    EXPECT_EQ(ZORCryptoUtil::sha256Hex(""), ZORCryptoUtil::sha256HexWide(L""));
}

TEST(Sha256Test, Base64AndRawForms) {
    // Base64 turns the 32 digest bytes into 44 characters, the last one padding.
    EXPECT_EQ("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=", ZORCryptoUtil::sha256Base64("abc"));
    const std::string empty = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
    EXPECT_EQ(empty, ZORCryptoUtil::sha256Base64(""));
    EXPECT_EQ(empty, ZORCryptoUtil::sha256Base64(nullptr, 0));
    EXPECT_EQ(empty, ZORCryptoUtil::sha256Base64(nullptr, 5));  // null pointer: no bytes
    const unsigned char abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(ZORCryptoUtil::sha256Base64("abc"), ZORCryptoUtil::sha256Base64(abc, 3));

    // The raw form is the digest itself, 32 bytes that may include zeros, so its length comes from
    // size() and not from a terminator.
    const std::string raw = ZORCryptoUtil::sha256Raw("abc");
    ASSERT_EQ(32u, raw.size());
    EXPECT_EQ(ZORCryptoUtil::sha256Hex("abc"),
              toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
}

// ---------------------------------------------------------------- message key

// Serves fixed byte blocks in order and records the requested lengths.
class ZORFixedRandomSource : public ZORRandomSource {
public:
    // failAt is the zero-based index of the call that must fail. The default -1 matches no call,
    // since the index computed in fill starts at 0.
    explicit ZORFixedRandomSource(std::deque<std::vector<unsigned char>> blocks, int failAt = -1)
        : blocks_(std::move(blocks)), failAt_(failAt) {}
    bool fill(unsigned char* buffer, unsigned int length) override {
        // Recorded before any check, so a refused request shows up in the list as well.
        lengths.push_back(length);
        if (static_cast<int>(lengths.size()) - 1 == failAt_ || blocks_.empty())
            return false;
        std::vector<unsigned char> block = blocks_.front();
        blocks_.pop_front();
        // A request of another size than the scripted block fails, with the buffer untouched. This
        // ties the test to the exact lengths that the derivation asks for.
        if (block.size() != length)
            return false;
        std::copy(block.begin(), block.end(), buffer);
        return true;
    }
    std::vector<unsigned int> lengths;

private:
    std::deque<std::vector<unsigned char>> blocks_;
    int failAt_;
};

TEST(MessageKeyTest, DerivationMatchesKnownAnswer) {
    // Computed independently: SHA-256(00 01 .. 0F || A1 B2 C3 D4), first 16 bytes.
    const std::vector<unsigned char> hostKey = fromHex("000102030405060708090a0b0c0d0e0f");
    // Kept to show that the derivation only reads the host key.
    const std::vector<unsigned char> hostKeyCopy = hostKey;
    const std::vector<unsigned char> ivBytes = fromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    ZORFixedRandomSource source({fromHex("a1b2c3d4"), ivBytes});

    unsigned char key[16], random[4], iv[16];
    ASSERT_TRUE(ZORCryptoUtil::prepareMessageKey(source, hostKey.data(), key, random, iv));
    EXPECT_EQ("7F0CA9F47E12E88F4625D9F8B2372E0F", toHex(key, 16));
    EXPECT_EQ("A1B2C3D4", toHex(random, 4));
    EXPECT_EQ(toHex(ivBytes), toHex(iv, 16));
    EXPECT_EQ((std::vector<unsigned int>{4, 16}), source.lengths);  // random bytes first, then IV
    EXPECT_EQ(hostKeyCopy, hostKey);

    // A second host key and other random bytes, so that a result fixed to the first case cannot
    // pass. The buffers are reused and must be overwritten.
    ZORFixedRandomSource other({fromHex("deadbeef"), ivBytes});
    const std::vector<unsigned char> nistKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    ASSERT_TRUE(ZORCryptoUtil::prepareMessageKey(other, nistKey.data(), key, random, iv));
    EXPECT_EQ("6EDC9476D1964A7E5932C33553B5B23E", toHex(key, 16));
}

// Either draw can fail: index 0 refuses the 4 random bytes, index 1 refuses the IV after the
// random bytes have already been delivered. In both cases the outputs must end up zeroed, so that
// a caller who ignores the result holds no half-made key.
TEST(MessageKeyTest, GeneratorFailureGivesNoKeyMaterial) {
    const std::vector<unsigned char> hostKey(16, 0x5A);
    for (int failAt : {0, 1}) {
        ZORFixedRandomSource source({fromHex("a1b2c3d4"), std::vector<unsigned char>(16, 0x77)},
                                    failAt);
        unsigned char key[16], random[4], iv[16];
        // The fill value differs from zero, so the zeros expected below prove that the function
        // wrote them.
        std::fill(key, key + 16, 0xEE);
        std::fill(iv, iv + 16, 0xEE);
        EXPECT_FALSE(ZORCryptoUtil::prepareMessageKey(source, hostKey.data(), key, random, iv));
        // Two hex digits for each byte: 16 zero bytes read as 32 '0' characters.
        EXPECT_EQ(std::string(32, '0'), toHex(key, 16)) << failAt;
        EXPECT_EQ(std::string(8, '0'), toHex(random, 4)) << failAt;
        EXPECT_EQ(std::string(32, '0'), toHex(iv, 16)) << failAt;
    }
    unsigned char key[16], random[4], iv[16];
    // Without a host key the overload that takes no source must fail too.
    EXPECT_FALSE(ZORCryptoUtil::prepareMessageKey(nullptr, key, random, iv));
}

TEST(MessageKeyTest, SystemGeneratorGivesFreshBytesEachMessage) {
    const std::vector<unsigned char> hostKey(16, 0x11);
    unsigned char key1[16], random1[4], iv1[16], key2[16], random2[4], iv2[16];
    ASSERT_TRUE(ZORCryptoUtil::prepareMessageKey(hostKey.data(), key1, random1, iv1));
    ASSERT_TRUE(ZORCryptoUtil::prepareMessageKey(hostKey.data(), key2, random2, iv2));
    // Two equal 16-byte IVs from a working generator are too unlikely to make this test unstable.
    EXPECT_NE(toHex(iv1, 16), toHex(iv2, 16));
    EXPECT_NE(toHex(random1, 4) + toHex(key1, 16), toHex(random2, 4) + toHex(key2, 16));

    // The key is derived from the drawn random bytes as the server does it.
    std::string material(reinterpret_cast<const char*>(hostKey.data()), 16);
    // The hashed material is 20 bytes: the 16-byte host key, then the 4 random bytes. Swapping the
    // two parts would give another key.
    material.append(reinterpret_cast<const char*>(random1), 4);
    // The first 32 hex digits are the first 16 digest bytes, which is the whole AES-128 key.
    EXPECT_EQ(ZORCryptoUtil::sha256Hex(material).substr(0, 32), toHex(key1, 16));
}

// ---------------------------------------------------------------- cipher

class AesCfb8Test : public ::testing::Test {
protected:
    // NIST SP 800-38A F.3.7 (CFB8-AES128.Encrypt).
    const std::vector<unsigned char> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::vector<unsigned char> iv = fromHex("000102030405060708090a0b0c0d0e0f");
    // 18 bytes, two more than the 16-byte register, so the last bytes are encrypted from a
    // register that holds ciphertext only and nothing of the IV.
    const std::vector<unsigned char> plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d");
    const std::string cipherHex = "3B79424C9C0DD436BACE9E0ED4586A4F32B9";

    // Encrypts and returns the bytes as hex; takes ownership of the output.
    static std::string encryptHex(ZORAesCfb8& aes, const unsigned char* data, unsigned int length) {
        unsigned char* out = nullptr;
        const unsigned int done = aes.encrypt(data, length, &out);
        std::unique_ptr<unsigned char[]> owned(out);
        // A mismatch is reported but does not stop the helper, so the next line still has to cope
        // with a null buffer.
        EXPECT_EQ(length, done);
        return out == nullptr ? "<null>" : toHex(out, done);
    }
};

TEST_F(AesCfb8Test, NistVectorInOneAndTwoCalls) {
    ZORAesCfb8 aes;
    ASSERT_TRUE(aes.init(key.data(), iv.data()));
    EXPECT_EQ(cipherHex, encryptHex(aes, plain.data(), static_cast<unsigned int>(plain.size())));

    ZORAesCfb8 split;
    ASSERT_TRUE(split.init(key.data(), iv.data()));
    // The cut after 7 bytes lies inside a cipher block. CFB8 works byte by byte, so the second
    // call must go on from the register the first one left, without padding or a restart.
    const std::string first = encryptHex(split, plain.data(), 7);
    const std::string second =
        encryptHex(split, plain.data() + 7, static_cast<unsigned int>(plain.size() - 7));
    EXPECT_EQ(cipherHex, first + second);

    // The decrypting direction (F.3.8) with a fresh state.
    ZORAesCfb8 reader;
    ASSERT_TRUE(reader.init(key.data(), iv.data()));
    const std::vector<unsigned char> cipher = fromHex(cipherHex);
    std::string text;
    EXPECT_EQ(plain.size(), reader.decryptToString(cipher.data(),
                                                   static_cast<unsigned int>(cipher.size()), text));
    EXPECT_EQ(toHex(plain),
              toHex(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

TEST_F(AesCfb8Test, ReplyIsDecryptedByContinuingTheStream) {
    const std::string request = "****REQUESTINFO\nTYPE:sync\n";
    const std::string reply = "****STATUS\nSTATUS:OK\nabc=\n";

    ZORAesCfb8 client;
    // One object serves both directions. CFB8 shifts ciphertext into the register whether it
    // encrypts or decrypts, so client and server stay in step after the request.
    ASSERT_TRUE(client.init(key.data(), iv.data()));
    unsigned char* sent = nullptr;
    const unsigned int sentLength =
        client.encrypt(reinterpret_cast<const unsigned char*>(request.data()),
                       static_cast<unsigned int>(request.size()), &sent);
    std::unique_ptr<unsigned char[]> sentOwned(sent);
    ASSERT_EQ(request.size(), sentLength);

    // The server decrypts the request and answers on the same stream.
    ZORAesCfb8 server;
    ASSERT_TRUE(server.init(key.data(), iv.data()));
    std::string received;
    ASSERT_EQ(request.size(), server.decryptToString(sent, sentLength, received));
    EXPECT_EQ(request, received);
    unsigned char* answer = nullptr;
    const unsigned int answerLength =
        server.encrypt(reinterpret_cast<const unsigned char*>(reply.data()),
                       static_cast<unsigned int>(reply.size()), &answer);
    std::unique_ptr<unsigned char[]> answerOwned(answer);

    // It equals the tail of one stream over request and reply ...
    ZORAesCfb8 whole;
    ASSERT_TRUE(whole.init(key.data(), iv.data()));
    const std::string both = request + reply;
    const std::string wholeHex =
        encryptHex(whole, reinterpret_cast<const unsigned char*>(both.data()),
                   static_cast<unsigned int>(both.size()));
    // Each byte takes two hex digits: the request has 26 bytes, so the reply's part starts at
    // character 52.
    EXPECT_EQ(wholeHex.substr(request.size() * 2), toHex(answer, answerLength));

    // ... and the client reads it where its encryption ended.
    std::string text;
    EXPECT_EQ(reply.size(), client.decryptToString(answer, answerLength, text));
    EXPECT_EQ(reply, text);

    // A fresh state does not.
    ZORAesCfb8 fresh;
    ASSERT_TRUE(fresh.init(key.data(), iv.data()));
    // Its register still holds the IV, while the answer was encrypted after the request's
    // ciphertext. The first bytes therefore come out wrong, though CFB8 falls back into step after
    // 16 bytes of ciphertext.
    fresh.decryptToString(answer, answerLength, text);
    EXPECT_NE(reply, text);
}

TEST_F(AesCfb8Test, EmptyInputGivesTrailerRoomAndUninitialisedStateFails) {
    ZORAesCfb8 aes;
    unsigned char stale = 0;
    unsigned char* out = &stale;  // must be overwritten
    // Before init the call reports 0 bytes and sets the pointer to null, so a caller never deletes
    // whatever the pointer held before.
    EXPECT_EQ(0u, aes.encrypt(plain.data(), 4, &out));
    EXPECT_EQ(nullptr, out);
    std::string text = "stale";
    // The old text is cleared on failure and cannot be mistaken for a decrypted reply.
    EXPECT_EQ(0u, aes.decryptToString(plain.data(), 4, text));
    EXPECT_EQ("", text);

    ASSERT_TRUE(aes.init(key.data(), iv.data()));
    // A length of 0 is also the failure result; the non-null buffer tells the two apart. It has to
    // be freed like any other.
    EXPECT_EQ(0u, aes.encrypt(plain.data(), 0, &out));
    ASSERT_NE(nullptr, out);
    std::fill(out, out + ZORAesCfb8::TRAILER_ROOM, 0xAB);  // the caller's 20-byte trailer fits
    delete[] out;
    // An empty call leaves the stream where it was.
    EXPECT_EQ(cipherHex, encryptHex(aes, plain.data(), static_cast<unsigned int>(plain.size())));

    // After release nothing more is encrypted; a new init starts over.
    aes.release();
    // The pointer still holds the address deleted above, so the failing call has to reset it.
    EXPECT_EQ(0u, aes.encrypt(plain.data(), 4, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_TRUE(aes.init(key.data(), iv.data()));
    ASSERT_TRUE(aes.init(key.data(), iv.data()));  // re-init replaces the old context
    EXPECT_EQ(cipherHex, encryptHex(aes, plain.data(), static_cast<unsigned int>(plain.size())));
}

TEST_F(AesCfb8Test, RestoredRegisterReadsAReplyAgainFromWhereTheRequestEnded) {
    const std::string reply = "STATUS:OK\n";
    ZORAesCfb8 client;
    ASSERT_TRUE(client.init(key.data(), iv.data()));
    // Only the effect on the register matters here: it now holds the last 16 of the 18 ciphertext
    // bytes.
    encryptHex(client, plain.data(), static_cast<unsigned int>(plain.size()));
    unsigned char mark[ZORAesCfb8::IV_LENGTH];
    // Must be taken after the request is encrypted and before any reply is decrypted, because both
    // move the register.
    client.saveRegister(mark);

    // The server's answer continues the stream over the request.
    ZORAesCfb8 server;
    ASSERT_TRUE(server.init(key.data(), iv.data()));
    // Encrypting the same plaintext with the same key and IV yields the client's ciphertext, which
    // leaves this register where decrypting the request would have left it.
    encryptHex(server, plain.data(), static_cast<unsigned int>(plain.size()));
    unsigned char* answer = nullptr;
    const unsigned int answerLength =
        server.encrypt(reinterpret_cast<const unsigned char*>(reply.data()),
                       static_cast<unsigned int>(reply.size()), &answer);
    std::unique_ptr<unsigned char[]> answerOwned(answer);

    // A rejected reply moves the register on; restored, the next one reads.
    const std::string junk = "garbage that was refused";
    std::string text;
    // The 24 junk bytes are more than the register's 16, so nothing of the request's ciphertext is
    // left in it.
    client.decryptToString(reinterpret_cast<const unsigned char*>(junk.data()),
                           static_cast<unsigned int>(junk.size()), text);
    client.restoreRegister(mark);
    EXPECT_EQ(reply.size(), client.decryptToString(answer, answerLength, text));
    EXPECT_EQ(reply, text);
    // The second round shows that restoring does not use up the mark: one saved register serves
    // several attempts.
    client.restoreRegister(mark);
    EXPECT_EQ(reply.size(), client.decryptToString(answer, answerLength, text));
    EXPECT_EQ(reply, text);

    // Released, the state keeps no register behind.
    client.release();
    unsigned char after[ZORAesCfb8::IV_LENGTH];
    // Filled with a non-zero value so that the zeros below must come from saveRegister.
    std::fill(after, after + sizeof(after), 0xEE);
    client.saveRegister(after);
    EXPECT_EQ(std::string(ZORAesCfb8::IV_LENGTH, '\0'),
              std::string(reinterpret_cast<char*>(after), sizeof(after)));
}

}  // namespace
