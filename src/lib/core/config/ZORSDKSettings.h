// The fixed settings block of an instance: filled with its values at
// construction and never changed, so every reader reads it without a lock.
#ifndef ZOR_CORE_CONFIG_ZORSDKSETTINGS_H
#define ZOR_CORE_CONFIG_ZORSDKSETTINGS_H

#include <cstdint>

struct ZORSDKSettings {
    std::uint32_t fingerprintRefreshSeconds;  // fingerprints recomputed when older
    std::uint32_t systemInfoRefreshSeconds;   // system information rebuilt when older
    std::uint32_t logWriterPeriodSeconds;     // period of the log writer
    std::uint32_t staleLogSeconds;            // an unwritten live log counts as finished
    std::uint32_t syncPeriodSeconds;          // period of the sync manager
    std::uint32_t initialSyncSpacing;         // runs between initial sync attempts
    std::uint32_t initialSyncLimit;           // runs: end of the initial sync phase
    bool manualSyncNoWait;                    // a manual sync request does not wait
    std::uint32_t backoffPingSeconds;         // least time between two back-off pings
    std::uint32_t newRegPeriodSeconds;        // period of the registration manager
    std::uint32_t newRegMaxAttempts;          // registration attempts at most
    bool compressUpload;                      // gzip the log-upload body
    bool tryTlsFirst;                         // protocol 2 tries TLS first
    bool encryptPlainBody;                    // encrypt bodies outside TLS
    bool useProxy;                            // proxy handling on
    bool requireConfigSignature;              // a badly signed configuration file is invalid
    std::uint32_t configSignatureSalt =
        2718281828u;                        // signature salt, as decimal text; never logged
    bool useDigest;                         // append and check the SHA-256 digest
    std::uint32_t maxCustomPropertyIndex;   // highest custom property number
    std::uint32_t maxCustomPropertyChars;   // UTF-8 characters of a custom property value
    std::uint32_t maxProductDataChars;      // UTF-8 characters of a product-data text
    std::uint32_t maxCategoryChars;         // UTF-8 characters of an event category
    std::uint32_t maxEventNameChars;        // UTF-8 characters of an event name
    std::uint32_t maxExceptionText1Chars;   // UTF-8 characters of exception text 1
    std::uint32_t maxExceptionText2Chars;   // UTF-8 characters of exception text 2
    std::uint32_t maxPairNameChars;         // UTF-8 characters of a custom pair name
    std::uint32_t maxTextChars;             // event text and custom pair value
    std::uint32_t maxExceptionDetailChars;  // exception texts 3 and 4
    bool proxyFallback;                     // after a failed proxy attempt go on
    bool tlsFallback;                       // protocol 2 falls back to plain HTTP
    std::uint32_t connectRetries;           // connect retries of the HTTP layer
    std::uint32_t resolveTimeoutSeconds;    // name resolution time-out
    std::uint32_t connectTimeoutSeconds;    // connect time-out
    std::uint32_t sendTimeoutSeconds;       // send time-out
    std::uint32_t receiveTimeoutSeconds;    // receive and receive-response time-out
    std::uint32_t connectionResendLimit;    // resends one HTTP connection makes at most
    std::uint32_t maxReplyBodyBytes;        // a longer reply body is refused
    // Reading a reply (headers and body) ends this long after the end of the
    // send; the send itself counts as ended at the latest once its own
    // time-outs (resolve, connect, send) have passed.
    std::uint32_t replyDeadlineSeconds;

    ZORSDKSettings();

    // The longest one transmission attempt may take: the send's time-outs
    // (resolve, connect, send), then the reply deadline.
    std::uint32_t attemptBoundSeconds() const;
};

#endif
