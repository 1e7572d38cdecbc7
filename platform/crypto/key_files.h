// The private keys of the "MY" store ("<name>.key" beside a certificate),
// used only as OpenSSH uses its keys: a key that group or others may read or
// write, that another user owns, or that lies in a store folder others may
// write to (or swap) is refused. A refusal is told once per file and reason
// (crypto_control.h: set_refusal_sink) and the key counts as absent.
#pragma once

#include <string>
#include <vector>

#include <sys/stat.h>

namespace kv::crypto {

// Why the store folder `folder` (its status `st`) keeps no usable key, or "".
std::string key_folder_refusal(const std::string& folder, const struct stat& st);
// Why the key file `path` (its status `st`) may not be used, or "".
std::string key_file_refusal(const std::string& path, const struct stat& st);

// The key file at `path` read whole (at most `cap` bytes), its folder and
// itself judged on the descriptors it is read through: true with the bytes
// and the file's status; false with *why (told to the sink when it is a
// refusal, not a missing file).
bool read_key_file(const std::string& path, size_t cap, std::vector<unsigned char>& bytes,
                   struct stat& st, std::string* why = nullptr);

// Tells the sink `text` unless it was the last thing told about `path`; an
// empty text forgets what was told (the file is usable again).
void report_refusal(const std::string& path, const std::string& text);

} // namespace kv::crypto
