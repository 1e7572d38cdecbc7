/*
 * Takes a reported code through one process-wide context made on first use: the messager sees it
 * first, then it becomes the last status, and a code of zero or below goes on to the observer.
 * With the default observer that last step throws RstStatus, so the status is already stored when
 * the stack unwinds. Making the context and exchanging the last status are serialised by a
 * recursive RstHandle mutex, whose lock and unlock do nothing until create_mutex has run.
 */
#include "imaging/core/status.h"

#include <mutex>
#include <new>

namespace {

// The status mutex guards only the creation of the context and the exchange
// of the last status; a report takes no lock. It is made before main runs and
// is never torn down, so reports from static destructors still find it.
RstHandle& status_mutex() {
    static RstHandle* handle = [] {
        auto* h = new RstHandle;
        h->create_mutex();
        return h;
    }();
    return *handle;
}
// The initialiser matters only for its side effect, the call of status_mutex() during static
// initialisation. A static constructor that runs earlier and reports makes the mutex itself
// through the same function-local static.
[[maybe_unused]] const bool status_mutex_made_early = (status_mutex(), true);

std::atomic<RstStatusContext*> g_context{nullptr};

} // namespace

int RstObserver::notify(void*, int* code, const std::string&) {
    throw RstStatus(code ? *code : RST_FAIL);
}

void RstMessager::message(void*, int*, const std::string&) {}

RstObserver* RstObserver::create() {
    auto* observer = new (std::nothrow) RstObserver;
    if (!observer) {
        // With the default observer installed this report throws, so null comes back only when the
        // report itself returns.
        rst_report(RST_E_NOMEM, "RstObserver::create()");
    }
    return observer;
}

RstMessager* RstMessager::create() {
    auto* messager = new (std::nothrow) RstMessager;
    if (!messager) {
        rst_report(RST_E_NOMEM, "RstMessager::create()");
    }
    return messager;
}

RstStatusContext::RstStatusContext() {
    for (auto& s : switches_) {
        s.store(1);
    }
}

RstStatusContext::~RstStatusContext() {
    delete observer_.load();
    delete messager_.load();
}

// code must not be null. It is read again after the messager has run, so a messager may rewrite
// it: a -11 changed to 3 is stored as 3 and does not reach the observer.
int RstStatusContext::report(void* reserved, int* code, const std::string& text) {
    if (RstMessager* messager = messager_.load()) {
        messager->message(reserved, code, text);
    }
    last_status_.store(*code);
    if (*code <= 0) {
        if (RstObserver* observer = observer_.load()) {
            return observer->notify(reserved, code, text);
        }
    }
    return *code;
}

int RstStatusContext::exchange_status(int code) {
    RstHandle& mutex = status_mutex();
    mutex.lock();
    // Takes over the lock made on the line above and only releases it at scope end; the two lines
    // belong together.
    RstMutexLock lock(mutex);
    return last_status_.exchange(code);
}

bool RstStatusContext::status_switch(int i) const {
    return i >= 0 && i < RST_STATUS_SWITCH_COUNT && switches_[i].load() != 0;
}

void RstStatusContext::set_status_switch(int i, bool on) {
    if (i >= 0 && i < RST_STATUS_SWITCH_COUNT) {
        switches_[i].store(on ? 1 : 0);
    }
}

RstObserver* RstStatusContext::replace_observer(RstObserver* observer) {
    return observer_.exchange(observer);
}

RstMessager* RstStatusContext::replace_messager(RstMessager* messager) {
    return messager_.exchange(messager);
}

RstStatusContext* rst_status_context() {
    if (RstStatusContext* context = g_context.load(std::memory_order_acquire)) {
        return context;
    }
    RstHandle& mutex = status_mutex();
    mutex.lock();
    RstMutexLock lock(mutex);
    // Another thread may have made the context while this one waited. The mutex already orders
    // that store, so a relaxed load is enough here.
    if (RstStatusContext* context = g_context.load(std::memory_order_relaxed)) {
        return context;
    }
    auto* context = new (std::nothrow) RstStatusContext;
    if (!context) {
        return nullptr;
    }
    // The default members are made without reporting: a failed allocation
    // here must not report into the context that is still being built.
    context->observer_.store(new (std::nothrow) RstObserver);
    context->messager_.store(new (std::nothrow) RstMessager);
    g_context.store(context, std::memory_order_release);
    return context;
}

int rst_report(int code, const char* text) {
    return rst_report(code, std::string(text ? text : ""));
}

int rst_report(int code, const std::string& text) {
    RstStatusContext* context = rst_status_context();
    if (!context) {
        return code;
    }
    int c = code;
    return context->report(nullptr, &c, text);
}

int rst_record_status(int code) {
    RstStatusContext* context = rst_status_context();
    return context ? context->exchange_status(code) : RST_OK;
}

const char* rst_library_version() {
    return "3.7.2.1(with static runtime-lib)-kovl";
}

struct RstHandle::Impl {
    std::recursive_mutex mutex;
};

RstHandle::RstHandle() = default;

RstHandle::~RstHandle() {
    close();
}

void RstHandle::create_mutex() {
    if (!impl_) {
        impl_ = new Impl;
    }
}

void RstHandle::close() {
    delete impl_;
    impl_ = nullptr;
}

void RstHandle::lock() {
    if (impl_) {
        impl_->mutex.lock();
    }
}

void RstHandle::unlock() {
    if (impl_) {
        impl_->mutex.unlock();
    }
}
