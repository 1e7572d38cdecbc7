// The share tests' folder: its own application-data folder and key store,
// the English strings, recorded prompts, a history and the recording share
// system under one CQuillmereShares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AddressBook/share/quillmere_shares.h"
#include "AddressBook/share/share_data_file.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/recording_share_system.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace share_test {

class SharesFixture : public ::testing::Test {
protected:
    SharesFixture();

    std::string DataPath() const { return shares_.GetShareDataPath(); }
    // The message numbers shown so far.
    std::vector<uint32_t> Shown() const;
    // The file as the reader decodes it under the default key.
    ShareDataStatus ReadBack(CShareDataContents& out) const;
    // Writes bytes as the share-data file (folders made).
    void PutFile(const std::vector<uint8_t>& bytes) const;

    kv::test::TempDir dir_{"kvshares"};
    kv::test::ScopedEnv env_;
    kv::test::ScopedStringSource strings_;
    kv::test::ScopedRecordingPrompt prompt_;
    kv::test::RecordingShareSystem system_;
    CAdrHistory history_;
    CQuillmereShares shares_{history_, system_};
};

// One encrypted record of the file's form from its data bytes; length is
// what the length block claims.
std::vector<uint8_t> Record(const std::vector<uint8_t>& data, uint32_t length,
                            const std::vector<uint8_t>& key);
// Record fields: a string (length counting the zero) and integers.
void PutString(std::vector<uint8_t>& out, const std::string& text);
void PutU16(std::vector<uint8_t>& out, uint16_t v);
void PutU32(std::vector<uint8_t>& out, uint32_t v);

CAdrShareData Share(uint16_t server_id, const std::u16string& share_name, bool shared = true,
                    bool auto_share = true);

} // namespace share_test
