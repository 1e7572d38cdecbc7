// The pki layer's failures, its diagnostic trace and its allocation seam.
//
// Every failure is thrown as one of the exception classes below, carrying a
// code and one message composed as
//   <identifier> [ Function = <method:step>, Value = 0x<hex> ] \r\n
// A layer that catches an inner exception and throws its own puts the inner
// message in front of its own identifier, so the outermost message lists the
// failed steps one line each, innermost first. A layer that ends the path
// hands "ErrorID = <site>\r\nMessage = <message>" to traceError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pki {

class ErrorException {
public:
    ErrorException(int32_t code, const std::string& identifier, const std::string& text,
                   uint32_t value);
    ErrorException(const ErrorException&) = default;
    virtual ~ErrorException() = default;

    int32_t getCode() const { return code_; }
    std::string getMessage() const { return message_; }
    virtual int getType() const { return 0; }

protected:
    int32_t code_;
    std::string message_;
};

#define PKI_EXCEPTION(Name, Type)                                                                  \
    class Name : public ErrorException {                                                           \
    public:                                                                                        \
        using ErrorException::ErrorException;                                                      \
        int getType() const override { return Type; }                                              \
    }

PKI_EXCEPTION(CertificateException, 1);
PKI_EXCEPTION(CertificateDBException, 2);
PKI_EXCEPTION(CRLException, 3);
PKI_EXCEPTION(HashException, 5);
PKI_EXCEPTION(P7SignedException, 7);
PKI_EXCEPTION(PrivateKeyException, 8);
PKI_EXCEPTION(VerifierException, 9);

#undef PKI_EXCEPTION

// "ErrorID = <site>\r\nMessage = <message of e>".
std::string statusText(const std::string& site, const ErrorException& e);

// The diagnostic trace: silent unless a sink is installed. Thread-safe.
void traceError(std::string text);
using TraceSink = std::function<void(const std::string&)>;
// Installs a sink (empty: silent again) and returns the previous one.
TraceSink setTraceSink(TraceSink sink);

// Buffers of the layer's reporting allocation sites: zeroed bytes, or
// std::bad_alloc, which the site turns into its ":new" failure.
std::unique_ptr<uint8_t[]> newBytes(size_t count);
// Test seam: the n-th allocation through newBytes from now on (1 the next
// one) fails as if memory were exhausted; 0 switches it off.
void failAllocation(int nth);

} // namespace pki
