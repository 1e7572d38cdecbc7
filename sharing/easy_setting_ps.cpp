/*
 * Carries IEasySetting calls over a channel. The proxy packs the BSTR arguments in declaration
 * order and sends them under a slot number; the stub unpacks as many texts as that slot takes,
 * calls the real object and, for the two methods with a code, sends the code back. Nothing on the
 * wire describes the format, so slot numbers, argument order and argument count must change on
 * both sides together. PsGetClassObject hands out the factory that makes either side.
 */
#include "sharing/easy_setting_ps.h"

#include "platform/com/com_object.h"
#include "sharing/brantholm_module.h"
#include "sharing/easy_setting.h"

namespace brantholm {

using namespace kv::com;

namespace {

// IUnknown takes slots 0 to 2 and IDispatch 3 to 6, which puts CreateUser at 7.
enum Slot : uint32_t { kCreateUser = 7, kDeleteUser = 8, kSetKyoyu = 9, kClearKyoyu = 10 };

class EasySettingProxy final : public ComObject<IEasySetting, IID_IDispatch, IID_IEasySetting> {
public:
    // The reference taken here is given back in the destructor, so the channel stays usable for as
    // long as the proxy lives.
    explicit EasySettingProxy(IRpcChannel* channel) : channel_(channel) { channel_->AddRef(); }
    ~EasySettingProxy() override { channel_->Release(); }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    // With a type info count of 0 there is no valid index, so every request fails, after clearing
    // the caller's pointer.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return hresult(0x8002000Bu);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return EasySettingIdsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT* arg_err) override {
        return EasySettingInvoke(this, id, flags, params, result, arg_err);
    }

    HRESULT CreateUser(BSTR user, BSTR password, BSTR comment) override {
        WireWriter w;
        w.bstr(user);
        w.bstr(password);
        w.bstr(comment);
        std::vector<uint8_t> reply;
        // No code comes back from this call: the HRESULT is the whole answer and reply is left
        // unread.
        return channel_->SendReceive(kCreateUser, w.bytes(), reply);
    }
    HRESULT DeleteUser(BSTR user) override {
        WireWriter w;
        w.bstr(user);
        std::vector<uint8_t> reply;
        return channel_->SendReceive(kDeleteUser, w.bytes(), reply);
    }
    HRESULT SetKyoyu(BSTR path, BSTR name, BSTR user, BSTR password, BSTR remark,
                     short* code) override {
        // Refused before anything is sent, so no share is made whose code could not be handed
        // back.
        if (!code)
            return E_POINTER;
        WireWriter w;
        for (BSTR text : {path, name, user, password, remark})
            w.bstr(text);
        return call_with_code(kSetKyoyu, w, code);
    }
    HRESULT ClearKyoyu(BSTR server, BSTR name, BSTR user, short* code) override {
        if (!code)
            return E_POINTER;
        WireWriter w;
        for (BSTR text : {server, name, user})
            w.bstr(text);
        return call_with_code(kClearKyoyu, w, code);
    }

private:
    // Sends the request and expects a reply of exactly one 16-bit value; a shorter or longer one
    // becomes RPC_E_INVALID_DATA. On any failure *code is left as the caller had it.
    HRESULT call_with_code(uint32_t slot, const WireWriter& w, short* code) {
        std::vector<uint8_t> reply;
        const HRESULT hr = channel_->SendReceive(slot, w.bytes(), reply);
        if (FAILED(hr))
            return hr;
        WireReader r(reply);
        int16_t value = 0;
        if (!r.i16(value) || !r.at_end())
            return RPC_E_INVALID_DATA;
        *code = value;
        // Returns hr rather than S_OK: S_FALSE also passes the FAILED test, and the caller must
        // see it beside the code.
        return hr;
    }

    CModuleLock module_;
    IRpcChannel* channel_;
};

class EasySettingStub final : public ComObject<IRpcStub, IID_IRpcStubBuffer> {
public:
    explicit EasySettingStub(IEasySetting* server) : server_(server) { server_->AddRef(); }
    ~EasySettingStub() override { server_->Release(); }

    HRESULT Invoke(uint32_t method, std::span<const uint8_t> request,
                   std::vector<uint8_t>& reply) override {
        // Cleared first, so the early returns below leave no old bytes in the reply.
        reply.clear();
        WireReader r(request);
        Bstr args[5];
        // The slot decides how many texts to read, at most the five of SetKyoyu. No method here
        // takes none, so 0 can stand for an unknown slot.
        const size_t count = method == kCreateUser   ? 3
                             : method == kDeleteUser ? 1
                             : method == kSetKyoyu   ? 5
                             : method == kClearKyoyu ? 3
                                                     : 0;
        if (count == 0)
            return RPC_E_INVALID_DATA;
        for (size_t i = 0; i < count; ++i)
            if (!r.bstr(args[i]))
                return RPC_E_INVALID_DATA;
        // Bytes left over mean the request does not fit its slot; it is refused before the server
        // object is called.
        if (!r.at_end())
            return RPC_E_INVALID_DATA;
        // Gives the reply a defined value even if the server returns without writing a code.
        short code = 0;
        HRESULT hr = S_OK;
        switch (method) {
        case kCreateUser:
            return server_->CreateUser(args[0].get(), args[1].get(), args[2].get());
        case kDeleteUser:
            return server_->DeleteUser(args[0].get());
        case kSetKyoyu:
            hr = server_->SetKyoyu(args[0].get(), args[1].get(), args[2].get(), args[3].get(),
                                   args[4].get(), &code);
            break;
        // Only kClearKyoyu can arrive here, because unknown slots were turned away with a count of
        // 0. A new slot needs its own case as well as its count.
        default:
            hr = server_->ClearKyoyu(args[0].get(), args[1].get(), args[2].get(), &code);
            break;
        }
        WireWriter w;
        w.i16(code);
        reply = w.take();
        return hr;
    }

private:
    CModuleLock module_;
    IEasySetting* server_;
};

// One factory for the module's life.
class EasySettingPSFactory final
    : public ModuleObject<IPSFactoryBuffer, CBrantholm_QenModule, IID_IPSFactoryBuffer> {
public:
    HRESULT CreateProxy(IRpcChannel* channel, REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (!channel)
            return E_INVALIDARG;
        // One pointer serves all three interfaces, since IEasySetting derives from IDispatch and
        // that from IUnknown.
        if (riid != IID_IEasySetting && riid != IID_IDispatch && riid != IID_IUnknown)
            return E_NOINTERFACE;
        auto* proxy = new (std::nothrow) EasySettingProxy(channel);
        if (!proxy)
            return E_OUTOFMEMORY;
        *object = static_cast<IEasySetting*>(proxy);
        return S_OK;
    }

    HRESULT CreateStub(REFIID riid, IUnknown* server, IRpcStub** stub) override {
        if (!stub)
            return E_POINTER;
        *stub = nullptr;
        // Narrower than CreateProxy: the stub understands the four methods of IEasySetting and
        // nothing else.
        if (riid != IID_IEasySetting || !server)
            return E_NOINTERFACE;
        // Holds the queried reference until return; the stub takes its own in its constructor, so
        // the server object survives the handover.
        ComPtr<IEasySetting> typed;
        if (HRESULT hr = server->QueryInterface(IID_IEasySetting, typed.out()); FAILED(hr))
            return hr;
        auto* s = new (std::nothrow) EasySettingStub(typed.get());
        if (!s)
            return E_OUTOFMEMORY;
        *stub = s;
        return S_OK;
    }
};

EasySettingPSFactory g_ps_factory;

} // namespace

HRESULT PsGetClassObject(const CLSID& clsid, const IID& riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // This result lets DllGetClassObject go on to its own class; any other result is its final
    // answer.
    if (clsid != IID_IEasySetting)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_ps_factory.QueryInterface(riid, object);
}

} // namespace brantholm
