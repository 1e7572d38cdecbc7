// A shared library of the same name form that is no language library.
extern "C" __attribute__((visibility("default"))) const int kv_not_lang_module = 1;
