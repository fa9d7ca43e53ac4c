// The exception family of the thread, lock and HTTP layers.
//
// Exceptions are thrown by value and caught by reference (ZORException&) or by
// a catch-all. The message is built by ZORStringUtil::formatErrorText or
// ZORStringUtil::formatErrorTextWithCode.
#ifndef ZOR_FOUNDATION_ZOREXCEPTION_H
#define ZOR_FOUNDATION_ZOREXCEPTION_H

#include <string>

class ZORException {
public:
    ZORException(const std::string& type, const std::string& message);
    virtual ~ZORException();

    virtual const std::string& getType() const;
    virtual const std::string& getMessage() const;
    // Type, ": ", message.
    virtual std::string toString() const;

private:
    std::string m_type;
    std::string m_message;
};

// Misuse of, or an operating-system failure in, a mutex, condition variable
// or thread.
class ZORConcurrencyException : public ZORException {
public:
    explicit ZORConcurrencyException(const std::string& message);
    ~ZORConcurrencyException() override;
};

// A failure of the HTTP connection.
class ZORNetworkException : public ZORException {
public:
    explicit ZORNetworkException(const std::string& message);
    ~ZORNetworkException() override;
};

#endif
