// A shared library without a language record, for the loader's refusal.
extern "C" __attribute__((visibility("default"))) const int kv_not_lang_module = 1;
