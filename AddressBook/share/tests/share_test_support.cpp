/*
 * Builds share-data files by hand and gives the share tests surroundings of their own. The Put
 * functions append plain fields to a buffer, Record encrypts that buffer behind its length block,
 * and PutFile lays the result where shares_ will read it. ReadBack goes the other way and decodes
 * what the writer left there. Because the bytes are put together apart from the writer, a test can
 * also make files the writer would not produce.
 */
#include "AddressBook/share/tests/share_test_support.h"

#include "IFDLL/include/yarnstok.h"
#include "platform/paths/paths.h"
#include "tests/support/files.h"

namespace share_test {

SharesFixture::SharesFixture() {
    env_.set("XDG_DATA_HOME", dir_.path());
    env_.set("KV_REGISTRY_DIR", dir_.path());
    env_.unset("KV_PROMPT_SCRIPT");
    shares_.m_bElevate = 0;
}

std::vector<uint32_t> SharesFixture::Shown() const {
    std::vector<uint32_t> ids;
    for (const kv::ui::Prompt& p : prompt_->shown)
        ids.push_back(p.message_id);
    return ids;
}

ShareDataStatus SharesFixture::ReadBack(CShareDataContents& out) const {
    const std::vector<uint8_t> bytes = kv::test::read_bytes(DataPath());
    return DecodeShareData(bytes.data(), bytes.size(), ShareDataKey(), out);
}

void SharesFixture::PutFile(const std::vector<uint8_t>& bytes) const {
    const std::string folder = shares_.GetShareDataFolder();
    EXPECT_TRUE(kv::paths::make_private_folders(folder.substr(0, folder.size() - 1)));
    kv::test::write_bytes(DataPath(), bytes);
}

std::vector<uint8_t> Record(const std::vector<uint8_t>& data, uint32_t length,
                            const std::vector<uint8_t>& key) {
    // Data is rounded up to whole blocks of 8: 26 bytes take 32, and with the length block 40.
    // Empty data leaves the length block alone.
    std::vector<uint8_t> out(8 + (data.size() + 7) / 8 * 8);
    // Low byte first, whatever the machine's own order. The 4 bytes encrypt to one full block of
    // 8.
    const uint8_t head[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                             uint8_t(length >> 24)};
    Abif_Encode(key.data(), int32_t(key.size()), out.data(), head, 4);
    if (!data.empty())
        Abif_Encode(key.data(), int32_t(key.size()), out.data() + 8, data.data(),
                    int32_t(data.size()));
    return out;
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, const std::string& text) {
    // "pw" becomes 3, 0, 0, 0, 'p', 'w', 0.
    PutU32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

CAdrShareData Share(uint16_t server_id, const std::u16string& share_name, bool shared,
                    bool auto_share) {
    CAdrShareData s;
    s.m_nServerId = server_id;
    s.m_bShared = shared;
    s.m_bAutoShare = auto_share;
    // Computer name and password hold characters outside ASCII, so every record made here also
    // tests the text conversion.
    s.m_strComputerName = u"PC-\u00C9T\u00C9";
    s.m_strShareName = share_name;
    s.m_strPath = u"\\scans\\" + share_name;
    s.m_strLocalFolder = u"/home/u/scans/" + share_name;
    s.m_strUserName = u"ZT_ab12CD34";
    s.m_strPassword = u"pw-\u5BC6\u7801";
    return s;
}

} // namespace share_test
