/*
 * Gives the settings block its fixed values and derives from them the longest time one
 * transmission attempt may take. The signature salt is not in the constructor's list because it
 * gets its value from its initializer in the struct.
 */
#include "core/config/ZORSDKSettings.h"

ZORSDKSettings::ZORSDKSettings()
    : fingerprintRefreshSeconds(86400),
      systemInfoRefreshSeconds(86400),
      logWriterPeriodSeconds(10),
      staleLogSeconds(900),
      syncPeriodSeconds(60),
      initialSyncSpacing(2),
      initialSyncLimit(3),
      manualSyncNoWait(true),
      backoffPingSeconds(86400),
      newRegPeriodSeconds(120),
      newRegMaxAttempts(3),
      compressUpload(true),
      tryTlsFirst(true),
      encryptPlainBody(true),
      useProxy(true),
      requireConfigSignature(true),
      useDigest(true),
      maxCustomPropertyIndex(20),
      maxCustomPropertyChars(256),
      maxProductDataChars(128),
      maxCategoryChars(128),
      maxEventNameChars(128),
      maxExceptionText1Chars(128),
      maxExceptionText2Chars(128),
      maxPairNameChars(8192),
      maxTextChars(262144),
      maxExceptionDetailChars(262144),
      proxyFallback(true),
      tlsFallback(true),
      connectRetries(1),
      resolveTimeoutSeconds(5),
      connectTimeoutSeconds(5),
      sendTimeoutSeconds(5),
      receiveTimeoutSeconds(10),
      connectionResendLimit(3),
      maxReplyBodyBytes(16u * 1024u * 1024u),
      replyDeadlineSeconds(30) {}

// With the values above this is 5 + 5 + 5 + 30 = 45 seconds. The receive time-out of 10 is not
// added, since the reply deadline already bounds the reading of headers and body.
std::uint32_t ZORSDKSettings::attemptBoundSeconds() const {
    return resolveTimeoutSeconds + connectTimeoutSeconds + sendTimeoutSeconds +
           replyDeadlineSeconds;
}
