/*
 * Runs a document over scripted windows and a user folder, and lets tests plant and read the
 * profile values it works with. The fixture creates the user and sets the debug flag before any
 * document exists; a test then calls Start, sends commands and looks at Book. Prompt answers go in
 * through the folder's script, so they have to be set before the command that asks for them. Start
 * and Stop keep the windows' document pointer in step with the document owned here.
 */
#include "AddressBook/doc/tests/doc_test_support.h"

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/model/utf16.h"
#include "platform/registry/registry.h"

namespace doc_test {

namespace reg = kv::registry;

DocUser::DocUser(kv::test::ScopedEnv& env, const std::string& path) : folder(env, path) {}

DocUser::~DocUser() {
    Stop();
}

CQuillmereDoc& DocUser::Start(const std::u16string& file) {
    ui.doc = nullptr;
    // The old document goes first because its destructor writes profile values; assigning the new
    // one directly would construct it before those were written.
    doc.reset();
    doc = std::make_unique<CQuillmereDoc>(ui, file);
    ui.doc = doc.get();
    return *doc;
}

void DocUser::Stop() {
    ui.doc = nullptr;
    doc.reset();
}

const CAdrData& DocUser::Book() const {
    // Static, so the reference returned for a missing book stays valid after the call.
    static const CAdrData empty;
    const CAdrData* book = doc ? doc->GetHistory().GetCurrentSnapshot() : nullptr;
    return book ? *book : empty;
}

void DocUser::SetProfileDword(const char* name, uint32_t value) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
    ASSERT_EQ(key.set(name, reg::Value::dword(value)), 0);
}

void DocUser::SetProfileBinary(const char* name, const std::vector<uint8_t>& bytes) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
    ASSERT_EQ(key.set(name, reg::Value::binary(bytes)), 0);
}

std::vector<uint8_t> DocUser::ProfileBinary(const char* name) const {
    reg::Key key;
    reg::Value value;
    if (reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) != 0 ||
        key.query(name, value) != 0)
        return {};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
    // bytes are returned even if the kind is wrong.
    EXPECT_EQ(value.kind(), reg::ValueType::binary) << name;
    return value.bytes;
}

bool DocUser::HasProfileValue(const char* name) const {
    reg::Key key;
    reg::Value value;
    return reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) == 0 &&
           key.query(name, value) == 0;
}

void DocUser::SetConfig(const _CONFIGDATA& config) {
    ASSERT_EQ(CUserInfo().WriteConfig(config), 1);
}

_CONFIGDATA DocUser::Config() const {
    _CONFIGDATA config;
    EXPECT_EQ(CUserInfo().ReadConfig(config), 1);
    return config;
}

std::string DocUser::WriteKvd(const CAdrData& book, const std::string& name) {
    const std::string path = File(name);
    CAdrInputOutput io;
    EXPECT_EQ(io.SavePcFaxFileAs(&book, Utf8ToUtf16(path)), adr_io::kOk) << path;
    return path;
}

std::string DocUser::WriteBackup(const CAdrData& book, const std::string& name) {
    const std::string path = File(name);
    folder.Script("file save " + path + "\n");
    CAdrInputOutput io;
    EXPECT_EQ(io.Backup(book), adr_io::kOk) << path;
    folder.Script("");
    return path;
}

void DocUser::PutPrinterBook(const CAdrData& book) {
    const std::string path = WriteBackup(book, "put.kvb");
    // Set after WriteBackup, which leaves the script empty when it returns.
    folder.Script("file open " + path + "\n");
    ASSERT_TRUE(Command(doc_cmd::kRestore));
    ASSERT_TRUE(Command(doc_cmd::kSavePrinter));
    folder.Script("");
    ASSERT_EQ(doc->m_bPrinterModified, 0);
    ClearLogs();
}

void DocUser::ClearLogs() {
    folder.ClearLog();
    ui.calls.clear();
}

void DocTest::SetUp() {
    user_ = std::make_unique<DocUser>(env_, dir_.path());
    user_->SetProfileDword(CUserInfo::kDebugFlag, 1);
    // Keeps the service that was in place, for TearDown to put back.
    clock_ = SetAdrTimeService(std::make_shared<FixedClock>(kNow));
}

void DocTest::TearDown() {
    // The document closes while the fixed clock is still installed.
    user_.reset();
    SetAdrTimeService(clock_);
}

CAdrMemberKvoFax NamedFax(uint16_t id, const std::u16string& name, const std::u16string& number) {
    CAdrMemberKvoFax f;
    f.SetId(id);
    f.SetName(name);
    f.m_strFaxNumber = number;
    return f;
}

CAdrMemberPcFax NamedPcFax(uint16_t id, const std::u16string& name) {
    CAdrMemberPcFax p;
    p.SetId(id);
    p.SetName(name);
    p.m_strPhoneNumber = u"555-" + Utf8ToUtf16(std::to_string(id));
    return p;
}

} // namespace doc_test
