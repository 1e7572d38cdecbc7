// One certificate revocation list with a context of its own.
#pragma once

#include "platform/crypto/win32_crypt.h"

namespace pki {

class CRL {
public:
    CRL() = default;
    // CRL-0201 for no context, CRL-0202 when no copy can be made.
    explicit CRL(kv::win32::PCCRL_CONTEXT in_pccrl_context);
    // CRL-0601 for an empty source.
    CRL(const CRL& in_crl);
    CRL(CRL&& other) noexcept : context_(other.context_) { other.context_ = nullptr; }
    // An empty source empties the target; CRL-0701 leaves it empty.
    CRL& operator=(const CRL& other);
    ~CRL();

    bool isEmpty() const { return context_ == nullptr; }
    kv::win32::PCCRL_CONTEXT getContext() const { return context_; }

private:
    kv::win32::PCCRL_CONTEXT context_ = nullptr;
};

} // namespace pki
