/*
 * Holds one proxy address, port, user and password behind a single lock, so that a reader gets the
 * four values of one set call and not a mix of two.
 */
#include "core/config/ZORConfigProxy.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORConfigProxy::ZORConfigProxy()
    : lock(new ZORMutexWindows(true, "ConfigProxy API lock")), port(0) {}

ZORConfigProxy::~ZORConfigProxy() {
    delete lock;
    lock = nullptr;
}

void ZORConfigProxy::set(const std::string& address_, std::uint16_t port_, const std::string& user_,
                         const std::string& password_) {
    ZORMutexLock guard(lock);
    address = address_;
    port = port_;
    user = user_;
    password = password_;
}

int ZORConfigProxy::get(std::string& address_, std::uint16_t& port_, std::string& user_,
                        std::string& password_) const {
    ZORMutexLock guard(lock);
    address_ = address;
    port_ = port;
    user_ = user;
    password_ = password;
    // Tested while the lock is still held, so the answer belongs to the values just copied; port
    // 8080 with three empty texts gives 0.
    return (address.empty() && user.empty() && password.empty()) ? 0 : 1;
}
