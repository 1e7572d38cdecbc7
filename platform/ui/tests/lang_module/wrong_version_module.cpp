// A library with the record of a later form: refused, never read.
#include "platform/ui/lang_library.h"

// The magic is right and only the version is one too high. Each table is null with a count of 5,
// so a loader that read the entries anyway would follow a null pointer.
extern "C" __attribute__((visibility("default")))
const kv::ui::LangModule kv_lang_module = {kv::ui::kLangModuleMagic,
                                           kv::ui::kLangModuleVersion + 1,
                                           nullptr,
                                           5,
                                           nullptr,
                                           5,
                                           nullptr,
                                           5,
                                           nullptr,
                                           5};
