// A library for the trust check's tests to load: it answers one call.
extern "C" __attribute__((visibility("default"))) int kv_trust_module_answer() {
    return 42;
}
