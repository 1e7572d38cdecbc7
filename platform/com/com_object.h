// The IUnknown half of this tree's COM objects, written once. A class names
// the interface it implements and the interface ids it answers besides
// IUnknown; its QueryInterface, AddRef and Release come from here.
//   ComObject<I, ids...>            made on the heap, counted: the last
//                                   Release deletes it. Made with an outer
//                                   IUnknown it is aggregated: its IUnknown
//                                   methods go to the outer object, which
//                                   holds the inner IUnknown that owns the
//                                   count (ComObject::create hands that out).
//   ModuleObject<I, Module, ids...> one for the module's life (a class
//                                   factory): its references lock the module
//                                   (Module::Instance().Lock() and Unlock())
//                                   instead of counting.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/com.h"

namespace kv::com {

namespace detail {
template <const IID&... Ids> bool answers(REFIID riid) {
    return riid == IID_IUnknown || ((riid == Ids) || ...);
}
} // namespace detail

template <class I, const IID&... Ids> class ComObject : public I {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        return outer_ ? outer_->QueryInterface(riid, object) : inner_.QueryInterface(riid, object);
    }
    ULONG AddRef() override { return outer_ ? outer_->AddRef() : inner_.AddRef(); }
    ULONG Release() override { return outer_ ? outer_->Release() : inner_.Release(); }

    // A new T (a ComObject made from outer and args), aggregated when outer
    // is given (riid must then be IID_IUnknown), as its interface riid.
    template <class T, class... Args>
    static HRESULT create(IUnknown* outer, REFIID riid, void** object, Args&&... args) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && riid != IID_IUnknown)
            return CLASS_E_NOAGGREGATION;
        T* made = new (std::nothrow) T(outer, std::forward<Args>(args)...);
        if (!made)
            return E_OUTOFMEMORY;
        ComObject& base = *made;
        const HRESULT hr = base.inner_.QueryInterface(riid, object);
        base.inner_.Release();
        return hr;
    }

protected:
    explicit ComObject(IUnknown* outer = nullptr) : outer_(outer) {}
    virtual ~ComObject() = default;

private:
    // The non-delegating IUnknown: it owns the count.
    struct Inner final : IUnknown {
        explicit Inner(ComObject* s) : self(s) {}
        HRESULT QueryInterface(REFIID riid, void** object) override {
            if (!object)
                return E_POINTER;
            if (riid == IID_IUnknown && self->outer_) {
                *object = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            if (!detail::answers<Ids...>(riid)) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            I* face = self;
            *object = face;
            face->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override {
            const ULONG n = --refs;
            if (n == 0)
                delete self;
            return n;
        }
        ComObject* self;
        std::atomic<ULONG> refs{1};
    };

    IUnknown* outer_;
    Inner inner_{this};
};

template <class I, class Module, const IID&... Ids> class ModuleObject : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        if (!detail::answers<Ids...>(riid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        I* face = this;
        *object = face;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        Module::Instance().Lock();
        return 2;
    }
    ULONG Release() override {
        Module::Instance().Unlock();
        return 1;
    }
};

} // namespace kv::com
