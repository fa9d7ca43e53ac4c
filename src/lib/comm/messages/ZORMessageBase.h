// One protocol exchange with the collection server: a request built, digested,
// encrypted outside TLS, sent over the passes and proxy modes the settings
// allow, and its reply checked and read.
//
// A message lives on the stack of the function that needs it and is built,
// sent, read and destroyed on that one thread; it takes no lock of its own
// and is never shared. send() never throws: every failure is false and a
// status.
#ifndef ZOR_COMM_MESSAGES_ZORMESSAGEBASE_H
#define ZOR_COMM_MESSAGES_ZORMESSAGEBASE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZORAesCfb8.h"

class ZORConfig;
class ZORConfigFile;
class ZORHailNoteManager;
class ZORHTTPConnection;
struct ZORSDKSettings;

// The outcome of one exchange.
typedef std::uint32_t ZORMessageStatus;
enum : std::uint32_t {
    ZOR_MSG_NO_REPLY = 0,          // not sent, stopped, refused before sending, transport failure
    ZOR_MSG_HTTP_OK = 1,           // status 200 received (reply handling then threw)
    ZOR_MSG_HTTP_ERROR = 2,        // a status other than 200, or none
    ZOR_MSG_NO_DIGEST = 3,         // the reply has no line to hold the digest
    ZOR_MSG_BAD_DIGEST = 4,        // the last line is not the digest of the others
    ZOR_MSG_NO_SERVER_HEADER = 5,  // no header line "Server: ZOR"
    ZOR_MSG_REFUSED = 6,  // empty or undecryptable body, VERIFICATIONERROR, or refused by the type
    ZOR_MSG_ACCEPTED = 7  // the type accepted the reply
};

class ZORMessageBase {
public:
    // owner: the instance's configuration (not owned); url: host[:port][/path]
    // without a scheme; messageType: "newreg", "sync", "upload", "ping",
    // "testconn" or "msgcheck".
    ZORMessageBase(ZORConfig* owner, const std::string& url, const std::string& messageType);
    virtual ~ZORMessageBase();
    ZORMessageBase(const ZORMessageBase&) = delete;
    ZORMessageBase& operator=(const ZORMessageBase&) = delete;

    // The whole exchange, once. True only when a reply passed every check and
    // the type accepted it (status 7). Never throws.
    virtual bool send();
    virtual ZORMessageStatus getStatus() const;

    // The result code a host call gives for a status other than accepted:
    // 2 gives -401, 3 and 4 give -402, every other value but 7 gives -400;
    // 7 (accepted) gives 0, on which the caller reads the type's answer.
    static int hostResult(ZORMessageStatus status);

    // The REQUESTINFO section that opens every request but the log upload.
    static std::string buildRequestInfo(ZORConfig* owner, const std::string& messageType,
                                        bool includeClientId);

    // Reply-line helpers shared by the message types.
    // The rest of the first line that begins with key (its colon included).
    static bool getValue(const std::vector<std::string>& lines, const std::string& key,
                         std::string& value);
    // key = up to and with the first colon (not at index 0), value = the rest.
    static bool splitKeyValue(const std::string& line, std::string& key, std::string& value);
    // Stores a non-empty "CLIENTID:" value in the file (marked modified).
    static bool parseClientId(const std::vector<std::string>& lines, ZORConfigFile* file);
    // Applies the "****CONFIG" section's settings to the file (no save).
    static bool parseConfigSection(const std::vector<std::string>& lines, ZORConfigFile* file);
    // Queues a complete "****HAILNOTE" section; drops a malformed one.
    static bool parseHailNoteSection(const std::vector<std::string>& lines,
                                     ZORHailNoteManager* manager);

protected:
    // Fills requestText; false ends the exchange before anything is sent.
    virtual bool buildRequest() = 0;
    // requestText to body bytes (the log upload compresses instead).
    virtual bool finalizeBody();
    // The refusal rule, then parseReply; sets status 6 or 7.
    virtual bool processReply();
    // The CONFIG section of the reply into the configuration file, then a save.
    virtual bool applyConfig();
    // The reply handling of the ping and the log upload: accepted only with
    // "STATUS:" "OK", which also applies the CONFIG section.
    bool acceptStatusOk();
    // The type's reply handling on replyLines.
    virtual bool parseReply() = 0;

    // The transport checks of one attempt; fills replyLines.
    bool checkResponse(bool useTls);
    // The digest check; removes the digest line from replyLines.
    bool verifyDigest();

    // Replaces the body (the log upload hands in its compressed bytes).
    void setBody(std::unique_ptr<unsigned char[]> bytes, std::uint64_t length);

    // Called by the type's reply handling when it refuses a reply that
    // passed every check for a reason of this side, not of the exchange (the
    // work the reply asks for cannot be done now): the refusal is the
    // exchange's outcome, and no further pass sends the request again.
    void endExchange() { exchangeEnded = true; }

    ZORConfig* const owner;
    const ZORSDKSettings* const settings;
    const std::string url;
    const std::string messageType;
    std::string requestText;
    std::unique_ptr<unsigned char[]> body;
    std::uint64_t bodyLength;
    const bool isUpload;
    const bool isSyncOrUpload;
    ZORMessageStatus status;
    std::vector<std::string> replyLines;

private:
    // The steps of send(); see ZORMessageBase.cpp.
    bool appendDigest();
    bool sendRequest(bool useTls);
    bool sendViaNamedAuthenticatingProxy(const std::string& host, std::uint16_t port,
                                         const std::string& user, const std::string& password,
                                         bool useTls);
    bool sendViaNamedNonAuthenticatingProxy(const std::string& host, std::uint16_t port,
                                            bool useTls);
    bool sendViaUnnamedAuthenticatingProxy(const std::string& user, const std::string& password,
                                           bool useTls);
    bool sendViaNoProxy(bool useTls);
    bool openConnection(bool useTls);
    std::string contentTypeHeader(bool useTls) const;
    bool transmit(bool useTls);
    bool encryptBody();
    void appendKeyTrailer();
    bool isStopRequested() const;

    // The register as the request's encryption left it: every plain attempt
    // decrypts its reply from here, so that a refused reply of one proxy
    // mode does not spoil the next one's.
    void restoreCipherRegister();

    std::unique_ptr<ZORHTTPConnection> connection;
    ZORAesCfb8 cipher;
    unsigned char randomBytes[4];
    unsigned char iv[16];
    bool bodyEncrypted;
    unsigned char registerAfterRequest[ZORAesCfb8::IV_LENGTH];
    bool exchangeEnded;
};

#endif
