// The proxy settings of an instance, kept in memory only.
#ifndef ZOR_CORE_CONFIG_ZORCONFIGPROXY_H
#define ZOR_CORE_CONFIG_ZORCONFIGPROXY_H

#include <cstdint>
#include <string>

class ZORMutex;

class ZORConfigProxy {
public:
    ZORConfigProxy();
    ~ZORConfigProxy();
    ZORConfigProxy(const ZORConfigProxy&) = delete;
    ZORConfigProxy& operator=(const ZORConfigProxy&) = delete;

    // Replaces all four; the caller has validated the combination.
    void set(const std::string& address, std::uint16_t port, const std::string& user,
             const std::string& password);

    // Copies all four out. Answers 0 when address, user and password are all
    // empty (no proxy; the port plays no part), otherwise 1.
    int get(std::string& address, std::uint16_t& port, std::string& user,
            std::string& password) const;

private:
    ZORMutex* lock;  // "ConfigProxy API lock", re-entrant; a leaf
    std::string address;
    std::uint16_t port;
    std::string user;
    std::string password;
};

#endif
