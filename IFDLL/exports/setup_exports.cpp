// Set-up and encoding exports: language, help file, Blowfish.
#include <climits>

#include "IFDLL/blowfish.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/lang_id.h"
#include "IFDLL/utf16.h"
#include "IFDLL/yarnstok_app.h"

using namespace yarnstok;

extern "C" {

AbifResult Abif_Initialize(int32_t language) {
    return GuardExport([&]() -> AbifResult {
        CLangId::Set(uint16_t(language & 0xFFFF));
        return ABIF_OK;
    });
}

AbifResult Abif_SetHelpFileName(const char16_t* path) {
    return GuardExport([&]() -> AbifResult {
        if (CYarnstokApp* app = CYarnstokApp::Get())
            app->SetHelpFileName(Utf16ToUtf8(Utf16View(path)));
        return ABIF_OK;
    });
}

// A key length below 1 would leave the key schedule without key bytes, and
// a length within 7 of INT32_MAX has no padded length: such calls write
// nothing.
int32_t Abif_Encode(const void* key, int32_t key_length, void* destination, const void* source,
                    int32_t length) {
    if (key == nullptr || key_length < 1 || destination == nullptr || source == nullptr ||
        length <= 0 || length > INT32_MAX - 7)
        return 0;
    CBlowfish cipher(CBlowfish::kLittleEndian);
    cipher.SetKey(static_cast<const uint8_t*>(key), key_length);
    return int32_t(cipher.Encode(static_cast<uint8_t*>(destination),
                                 static_cast<const uint8_t*>(source), size_t(length)));
}

void Abif_Decode(const void* key, int32_t key_length, void* destination, const void* source,
                 int32_t length) {
    if (key == nullptr || key_length < 1 || destination == nullptr || source == nullptr ||
        length <= 0 || length > INT32_MAX - 7)
        return;
    CBlowfish cipher(CBlowfish::kLittleEndian);
    cipher.SetKey(static_cast<const uint8_t*>(key), key_length);
    cipher.Decode(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(source),
                  size_t(length));
}

} // extern "C"
