/*
 * Serves a single object over one descriptor, handling one request at a time. A create request
 * goes through create_served, which loads the class, makes the object and wraps it in a stub; call
 * requests then go to that stub. The loop ends when no further frame can be read or a reply cannot
 * be written.
 */
#include "platform/com/surrogate.h"

#include "platform/com/marshal.h"

namespace kv::com {

namespace {

HRESULT create_served(const SurrogateRequest& req, const SurrogateOptions& options,
                      ComPtr<IRpcStub>& stub) {
    // Acting for another user tightens both the class check and the ownership rule, and that rule
    // covers the proxy/stub module as well.
    const ModuleTrust trust = options.for_another_user ? ModuleTrust::root_owned : ModuleTrust::any;
    HRESULT hr = options.for_another_user ? check_elevated_class(req.clsid)
                                          : check_surrogate_class(req.clsid);
    if (FAILED(hr))
        return hr;
    std::string path;
    if (hr = class_module_path(req.clsid, path); FAILED(hr))
        return hr;
    ComPtr<IClassFactory> factory;
    if (hr = module_class_object(path, req.clsid, IID_IClassFactory, factory.out(), trust);
        FAILED(hr))
        return hr;
    ComPtr<IUnknown> object;
    if (hr = factory->CreateInstance(nullptr, req.iid, object.out()); FAILED(hr))
        return hr;
    // The stub's class is found by interface, not by the object's class, so it may live in a
    // different module.
    CLSID ps_clsid;
    if (hr = proxy_stub_class(req.iid, ps_clsid); FAILED(hr))
        return hr;
    std::string ps_path;
    if (hr = class_module_path(ps_clsid, ps_path); FAILED(hr))
        return hr;
    ComPtr<IPSFactoryBuffer> ps;
    if (hr = module_class_object(ps_path, ps_clsid, IID_IPSFactoryBuffer, ps.out(), trust);
        FAILED(hr))
        return hr;
    return ps->CreateStub(req.iid, object.get(), stub.out_typed());
}

} // namespace

int serve_surrogate(int fd, const SurrogateOptions& options) {
    ComPtr<IRpcStub> stub;
    std::vector<uint8_t> body;
    while (read_frame(fd, body)) {
        auto req = parse_surrogate_request(body);
        if (!req)
            return 2;
        WireWriter reply;
        if (req->kind == kRequestCreate) {
            // A second create is refused and the object already served stays.
            reply.i32(stub ? RPC_E_INVALID_DATA : create_served(*req, options, stub));
        } else if (!stub) {
            reply.i32(RPC_E_DISCONNECTED);
        } else {
            std::vector<uint8_t> results;
            const HRESULT hr = stub->Invoke(req->method, req->arguments, results);
            reply.i32(hr);
            std::vector<uint8_t> out = reply.take();
            // The results follow the HRESULT even when the call failed.
            out.insert(out.end(), results.begin(), results.end());
            if (!write_frame(fd, out))
                return 0;
            continue;
        }
        if (!write_frame(fd, reply.bytes()))
            return 0;
    }
    return 0;
}

} // namespace kv::com
