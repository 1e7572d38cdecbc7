// The library's one application object: made when the library is loaded,
// ended when it is unloaded.
#include "IFDLL/yarnstok_app.h"

namespace {
yarnstok::CYarnstokApp theApp;
}
