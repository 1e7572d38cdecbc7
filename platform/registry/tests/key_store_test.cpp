/*
 * Tests the key store through its public calls and, beside them, through the text of the hive
 * files. Most tests work on hive files that TempHives provides, write with Key or put raw text in
 * place, and then check both what the calls return and what is on disk. parse_file and walk give a
 * second view of a file that does not pass through the store. Other tests cover damaged files, the
 * depth limit, deletion, symbolic links and the default file locations.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_support.h"

namespace kv::registry {
namespace {

using test::read_text;
using test::TempHives;
using test::write_text;

constexpr const char* kSettings =
    "Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 QD\\TwainDriver\\MenuSettings";

// Calls the parser directly, so a mistake in the store's own reading cannot hide one in its
// writing. EXPECT is used because the ASSERT macros need a function that returns void; after a
// failure the caller gets whatever was parsed.
Node parse_file(const std::string& path) {
    Node root;
    ParseResult pr = parse_hive(read_text(path), "HKEY_CURRENT_USER", root);
    EXPECT_TRUE(pr.ok) << pr.message << " at line " << pr.line;
    return root;
}

// Returns nullptr at the first missing part, so a test can check for absence as well as presence.
const Node* walk(const Node& root, std::initializer_list<const char*> parts) {
    const Node* n = &root;
    for (const char* p : parts)
        if (!(n = n->child(p)))
            return nullptr;
    return n;
}

TEST(KeyStore, TypedValuesSurviveTheFile) {
    TempHives hives;
    // The values are chosen for what the text format finds hard: quotes and a trailing backslash,
    // a line break, characters outside ASCII, empty data of several types, a blob too long for one
    // line, a type given by bare number, and the unnamed default value.
    struct Case {
        const char* name;
        Value value;
    } cases[] = {
        {"Output folder", Value::string("/home/u/Scans")},
        {"Quoted", Value::string("say \"hi\" C:\\dir\\")},
        {"Two lines", Value::string("a\r\nb")},
        {"Unicode", Value::string("Gr\xC3\xBC\xC3\x9F"
                                  "e \xE6\x97\xA5\xF0\x9F\x98\x80")},
        {"Empty", Value::string("")},
        {"Path", Value::string("%HOME%\\x", ValueType::expand_sz)},
        {"Resolution", Value::dword(300)},
        {"Max", Value::dword(0xFFFFFFFFu)},
        {"Blob", Value::binary({0, 1, 2, 0xFE, 0xFF})},
        {"Long blob", Value::binary(std::vector<uint8_t>(300, 0xA5))},
        {"No bytes", Value::binary({})},
        {"List", Value::multi_string({"one", "zw\xC3\xB6lf", "three"})},
        {"Empty list", Value::multi_string({})},
        {"Qword", Value::raw(11, (const uint8_t*)"\1\2\3\4\5\6\7\x8", 8)},
        {"", Value::string("default value")},
    };
    Key k;
    bool created = false;
    ASSERT_EQ(create_key(Hive::current_user, kSettings, k, &created), kSuccess);
    EXPECT_TRUE(created);
    for (const auto& c : cases)
        ASSERT_EQ(k.set(c.name, c.value), kSuccess) << c.name;

    // Read back through the store, and independently from the file text.
    Node fresh = parse_file(hives.user_file());
    // The first two names are deliberately in another case than the one written, so the lookup in
    // the parsed tree must ignore case too.
    const Node* n = walk(fresh, {"software", "KELO VEKAR", "Kelo Vekar Pelvorant M5570 QD",
                                 "TwainDriver", "MenuSettings"});
    ASSERT_NE(n, nullptr);
    for (const auto& c : cases) {
        Value got;
        ASSERT_EQ(k.query(c.name, got), kSuccess) << c.name;
        EXPECT_EQ(got, c.value) << c.name;
        const NamedValue* nv = n->find_value(c.name);
        ASSERT_NE(nv, nullptr) << c.name;
        EXPECT_EQ(nv->value, c.value) << c.name;
    }
    std::string text = read_text(hives.user_file());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // 300 is 0x12c, written as eight hex digits.
    EXPECT_NE(text.find("\"Resolution\"=dword:0000012c\n"), std::string::npos);
    // In the file each quote and each backslash of the value has a backslash before it, including
    // the last one, which would otherwise escape the closing quote.
    EXPECT_NE(text.find("\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\\\\\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:00,01,02,fe,ff\n"), std::string::npos);
    // REG_EXPAND_SZ is UTF-16LE in the file, as Windows exports it.
    EXPECT_NE(text.find("\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,78,00,00,00\n"),
              std::string::npos);
    EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos);
    // Every line except the key headers must fit in 80 characters. The 300-byte blob needs 899
    // characters for its digits and commas alone, so it passes only when it is wrapped.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        if (text[start] != '[') {
            EXPECT_LE(end - start, 80u) << "long line";
        }
}

TEST(KeyStore, ReadsAHandWrittenExportFile) {
    TempHives hives;
    // Covers liberties that hand-written files take: CRLF line ends, a comment, a dword of one
    // digit, spaces around the equals sign, a hex list continued on the next line, and a lone
    // backslash in a string. "Gone" is set and then removed by "=-", and a header that starts with
    // a minus removes a whole key.
    std::string text = "Windows Registry Editor Version 5.00\r\n"
                       "\r\n"
                       "; written by hand\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 "
                       "QD\\TwainDriver\\MenuSettings]\r\n"
                       "\"Scan type\"=dword:00000001\r\n"
                       "\"Color mode\"=dword:3\r\n"
                       "\"Output folder\"=\"C:\\\\Scans\\\\\"\r\n"
                       "\"Loose\"=\"C:\\new\"\r\n"
                       "\"Open application\" = dword:00000001\r\n"
                       "\"Blob\"=hex:01,02,\\\r\n"
                       "  03,04\r\n"
                       "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                       "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
                       "@=\"top\"\r\n"
                       "\"Gone\"=\"x\"\r\n"
                       "\"Gone\"=-\r\n"
                       "\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Removed]\r\n"
                       "\"a\"=\"b\"\r\n"
                       "[-HKEY_CURRENT_USER\\Software\\Removed]\r\n";
    write_text(hives.user_file(), text);

    Key k;
    ASSERT_EQ(
        open_key(Hive::current_user,
                 "SOFTWARE\\kelo vekar\\Kelo Vekar Pelvorant M5570 QD\\twaindriver\\menusettings",
                 k),
        kSuccess);
    EXPECT_EQ(k.path(), kSettings); // the case the key was written with
    EXPECT_EQ(k.query_dword("scan TYPE"), 1u);
    EXPECT_EQ(k.query_dword("Color mode"), 3u);
    EXPECT_EQ(k.query_dword("Open application"), 1u);
    EXPECT_EQ(k.query_string("Output folder"), "C:\\Scans\\");
    // The file has a single backslash before the n. It must stay a backslash and an n, not become
    // a line break.
    EXPECT_EQ(k.query_string("Loose"), "C:\\new");
    EXPECT_EQ(k.query_string(""), "top");
    Value v;
    ASSERT_EQ(k.query("Blob", v), kSuccess);
    // The two halves of the continued hex list join into one value of four bytes.
    EXPECT_EQ(v, Value::binary({1, 2, 3, 4}));
    ASSERT_EQ(k.query("Expand", v), kSuccess);
    EXPECT_EQ(v, Value::string("%A%", ValueType::expand_sz));
    ASSERT_EQ(k.query("Multi", v), kSuccess);
    // The bytes are UTF-16LE: "a", a zero, "bc", a zero, and one more zero that ends the list. The
    // final zero must not show up as an extra empty string.
    EXPECT_EQ(v.as_multi_string(), (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(k.query("Gone", v), kFileNotFound);
    Key removed;
    EXPECT_EQ(open_key(Hive::current_user, "Software\\Removed", removed), kFileNotFound);

    // The same file as the Windows registry editor writes it: UTF-16LE with a BOM.
    std::string u16 = "\xFF\xFE";
    // Putting a zero byte after each character is valid UTF-16LE only because the text is plain
    // ASCII: "W" (0x57) becomes 57 00.
    for (unsigned char c : text) {
        u16.push_back(char(c));
        u16.push_back('\0');
    }
    write_text(hives.user_file(), u16);
    EXPECT_EQ(open_key(Hive::current_user, kSettings, k), kSuccess);
    EXPECT_EQ(k.query_string("Output folder"), "C:\\Scans\\");
}

TEST(KeyStore, DamagedFileIsReportedAndKeptAside) {
    TempHives hives;
    std::vector<std::string> reports;
    // The sink holds a reference to reports, so the old one has to be put back before this
    // function returns.
    ReportSink old = set_report_sink([&](const std::string& m) { reports.push_back(m); });
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software]\n\"a\"=dword:1\n"},
        {"bad dword",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"a\"=dword:xyz\n"},
        {"cut in the middle",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"a\"=\"unterminated\n"},
        {"other hive", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n"},
        {"bad hex",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\S]\n\"a\"=hex:1,zz\n"},
        {"key deeper than the bound", nullptr},
    };
    // 100000 nested keys in a single header, far over the limit. Built here because the table
    // holds only literals; its nullptr entry stands for this text.
    std::string deep = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 100000; ++i)
        deep += "\\k";
    deep += "]\n\"a\"=dword:1\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the folder between cases. A damaged file left from the case before could
        // otherwise be taken for this one's.
        for (const auto& e : std::filesystem::directory_iterator(hives.dir()))
            std::filesystem::remove(e.path());
        reports.clear();
        std::string text = c.text ? c.text : deep;
        write_text(hives.user_file(), text);
        Key k;
        EXPECT_EQ(open_key(Hive::current_user, "S", k), kBadDb);
        EXPECT_EQ(open_key(Hive::current_user, "S", k), kBadDb);
        ASSERT_EQ(reports.size(), 1u); // once per damaged text, not on every read
        EXPECT_NE(reports[0].find("user.reg"), std::string::npos);

        // Opening fails with kBadDb inside create_key, which then goes on to a change; that change
        // moves the damaged file away. The set after it finds a sound hive, so only one more
        // report is expected.
        ASSERT_EQ(create_key(Hive::current_user, "New", k), kSuccess);
        ASSERT_EQ(k.set("v", Value::dword(7)), kSuccess);
        std::string aside;
        for (const auto& e : std::filesystem::directory_iterator(hives.dir()))
            if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0)
                aside = e.path();
        ASSERT_FALSE(aside.empty());
        // The file put aside must hold the damaged text byte for byte, so that its owner can still
        // repair it.
        EXPECT_EQ(read_text(aside), text);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[1].find(aside), std::string::npos);
        // Both messages name the reason, also when the damaged text was parsed
        // by an earlier read.
        for (const auto& m : reports)
            EXPECT_NE(m.find("user.reg: line "), std::string::npos) << m;
        EXPECT_EQ(k.query_dword("v"), 7u);
    }
    set_report_sink(old);
}

TEST(KeyStore, DeepTreesAreBoundedAndWalkedWithoutRecursion) {
    // A tree far deeper than any file may give is freed and written without
    // exhausting the stack, and its chain of empty keys is one section.
    {
        Node root;
        Node* n = &root;
        for (int i = 0; i < 200000; ++i)
            n = &n->child_or_create("k");
        n->put_value("v", Value::dword(1));
        std::string text = format_hive(root, "HKEY_CURRENT_USER");
        // One header with the full path takes 2 characters a level, 400000 in all, and 200 are
        // allowed for the rest. A header for every level would add up to about 40 thousand million
        // characters.
        EXPECT_LT(text.size(), 200000u * 2 + 200);
    }
    // At the bound, keys with values at every level round-trip; one more level
    // is refused by the parser and by the key calls.
    Node root;
    Node* n = &root;
    std::string sub;
    // Every level gets a value of its own, so no level can be folded into a longer header as the
    // empty keys above were.
    for (size_t i = 0; i < kMaxKeyDepth; ++i) {
        n = &n->child_or_create("k");
        n->put_value("v", Value::dword(uint32_t(i)));
        sub += sub.empty() ? "k" : "\\k";
    }
    std::string text = format_hive(root, "HKEY_CURRENT_USER");
    Node back;
    ParseResult pr = parse_hive(text, "HKEY_CURRENT_USER", back);
    ASSERT_TRUE(pr.ok) << pr.message;
    // Comparing the two texts compares the whole trees, names, values and order, without walking
    // them.
    EXPECT_EQ(format_hive(back, "HKEY_CURRENT_USER"), text);

    TempHives hives;
    Key k;
    EXPECT_EQ(create_key(Hive::current_user, sub, k), kSuccess);
    Key deeper;
    // The limit holds by both routes: from a key already at the limit plus one part, and from the
    // root with the whole path at once.
    EXPECT_EQ(k.create_subkey("one more", deeper), kBadPathname);
    EXPECT_EQ(create_key(Hive::current_user, sub + "\\one more", deeper), kBadPathname);
    Node refused;
    std::string too_deep =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\" + sub + "\\x]\n";
    pr = parse_hive(too_deep, "HKEY_CURRENT_USER", refused);
    EXPECT_FALSE(pr.ok);
    EXPECT_NE(pr.message.find("deeper than 512"), std::string::npos) << pr.message;
}

TEST(KeyStore, KeysAndValuesAreDeletedAndEnumerated) {
    TempHives hives;
    Key root = root_key(Hive::current_user), k, sub;
    ASSERT_EQ(create_key(Hive::current_user, "Software\\App\\Deep\\Er", k), kSuccess);
    // "beta" is made before "Alpha" so that creation order and name order differ. Sorting by plain
    // bytes would also fail the check below, since it puts "Deep" before "beta".
    ASSERT_EQ(create_key(Hive::current_user, "Software\\App\\beta", k), kSuccess);
    ASSERT_EQ(create_key(Hive::current_user, "Software\\App\\Alpha", k), kSuccess);
    ASSERT_EQ(open_key(Hive::current_user, "Software\\App", k), kSuccess);
    ASSERT_EQ(k.set("z", Value::dword(1)), kSuccess);
    ASSERT_EQ(k.set("a", Value::dword(2)), kSuccess);
    ASSERT_EQ(k.set("Z", Value::dword(3)), kSuccess); // same value as "z"

    std::vector<std::string> names;
    ASSERT_EQ(k.subkey_names(names), kSuccess);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Deep"}));
    std::vector<NamedValue> values;
    ASSERT_EQ(k.values(values), kSuccess);
    // Three sets leave two values: "Z" replaced the data of "z" in place, which kept its first
    // spelling and its position, now with 3.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "z");
    EXPECT_EQ(values[0].value.as_dword(), 3u);

    EXPECT_EQ(k.delete_subkey("deep"), kAccessDenied); // has a subkey
    // Once "Er" is gone, "Deep" has no subkeys left, and the call that was refused above succeeds.
    EXPECT_EQ(k.delete_subkey("Deep\\Er"), kSuccess);
    EXPECT_EQ(k.delete_subkey("Deep"), kSuccess);
    EXPECT_EQ(k.delete_subkey("Deep"), kFileNotFound);
    EXPECT_EQ(k.delete_value("A"), kSuccess);
    EXPECT_EQ(k.delete_value("a"), kFileNotFound);
    // The literal stands for a, two backslashes and b. The empty part between them makes the path
    // invalid; it is not skipped.
    EXPECT_EQ(k.open_subkey("a\\\\b", sub), kBadPathname);

    // k still names the deleted key. Reading through it finds nothing, and writing reports
    // kKeyDeleted instead of quietly making the key again.
    ASSERT_EQ(root.delete_tree("software\\app"), kSuccess);
    EXPECT_EQ(k.query_dword("z"), std::nullopt);
    EXPECT_EQ(k.set("z", Value::dword(1)), kKeyDeleted);
}

bool IsLink(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. For a path that does
    // not exist the answer is false.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// A user who keeps user.reg elsewhere (a synced folder, a dotfiles checkout)
// links it in: every change, and a damaged file's putting aside, goes to the
// file behind the link, and the link stays.
TEST(KeyStore, AStoreBehindASymbolicLinkKeepsTheLink) {
    struct Case {
        const char* what;
        bool relative;
        const char* before; // the linked file's text; nullptr: none yet
        bool damaged;
    } cases[] = {
        {"absolute link", false,
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Old]\n", false},
        {"relative link", true,
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Old]\n", false},
        {"link to a store not made yet", false, nullptr, false},
        {"link to a damaged store", false, "[HKEY_CURRENT_USER\\Old]\n\"a\"=dword:1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHives hives;
        // The damaged case reports a fault, which is expected here and would only clutter the
        // output.
        ReportSink old = set_report_sink([](const std::string&) {});
        const std::string real_dir = hives.dir() + "/synced";
        std::filesystem::create_directory(real_dir);
        const std::string real = real_dir + "/user.reg";
        if (c.before)
            write_text(real, c.before);
        // A relative target is resolved from the folder of the link, not from the working
        // directory. In the case without a file the link dangles, and the first change has to
        // create its target.
        std::filesystem::create_symlink(c.relative ? "synced/user.reg" : real, hives.user_file());

        Key k;
        ASSERT_EQ(create_key(Hive::current_user, "Software\\Linked", k), kSuccess);
        ASSERT_EQ(k.set("v", Value::dword(7)), kSuccess);
        set_report_sink(old);

        EXPECT_TRUE(IsLink(hives.user_file())) << "the link was replaced by a plain file";
        const Node root = parse_file(real);
        EXPECT_NE(walk(root, {"Software", "Linked"}), nullptr);
        // The old key must survive exactly when there was a sound file before: true for the first
        // two cases, false for the store not made yet and for the damaged one.
        EXPECT_EQ(walk(root, {"Old"}) != nullptr, c.before && !c.damaged);
        EXPECT_EQ(k.query_dword("v"), 7u);
        bool aside = false;
        // Looks in the folder of the real file, not in that of the link, and accepts the file only
        // when its text is the damaged one.
        for (const auto& e : std::filesystem::directory_iterator(real_dir))
            if (e.path().filename().string().rfind("user.reg.damaged-", 0) == 0)
                aside = read_text(e.path()) == c.before;
        EXPECT_EQ(aside, c.damaged) << "the damaged file is kept beside the file it was";
        // Temporary files have names that begin with a dot, so neither folder may hold such a name
        // after the changes.
        for (const auto& dir : {hives.dir(), real_dir})
            for (const auto& e : std::filesystem::directory_iterator(dir))
                EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left behind";
    }
}

// The same path and value name are used in both hives, so any mixing of the two would show as the
// wrong string.
TEST(KeyStore, MachineHiveIsSeparate) {
    TempHives hives;
    Key u, m;
    ASSERT_EQ(create_key(Hive::current_user, "Software\\X", u), kSuccess);
    ASSERT_EQ(u.set("who", Value::string("user")), kSuccess);
    ASSERT_EQ(create_key(Hive::local_machine, "Software\\X", m), kSuccess);
    ASSERT_EQ(m.set("who", Value::string("machine")), kSuccess);
    EXPECT_EQ(u.query_string("who"), "user");
    EXPECT_EQ(m.query_string("who"), "machine");
    EXPECT_NE(read_text(hives.machine_file()).find("[HKEY_LOCAL_MACHINE\\Software\\X]"),
              std::string::npos);
}

TEST(KeyStore, DefaultLocationsFollowXdg) {
    kv::test::ScopedEnv env;
    // This variable takes precedence over the default locations, so it must be out of the way
    // before they can be tested.
    env.unset("KV_REGISTRY_DIR");
    env.set("XDG_CONFIG_HOME", "/x/cfg");
    EXPECT_EQ(hive_file_path(Hive::current_user), "/x/cfg/kelovekar/user.reg");
    env.set("XDG_CONFIG_HOME", "relative"); // not absolute: ignored
    env.set("HOME", "/x/home");
    EXPECT_EQ(hive_file_path(Hive::current_user), "/x/home/.config/kelovekar/user.reg");
    // The machine's path comes from a macro set at build time; the changed XDG_CONFIG_HOME and
    // HOME must not affect it.
    EXPECT_EQ(hive_file_path(Hive::local_machine), KV_SYSCONFDIR "/kelovekar/machine.reg");
}

} // namespace
} // namespace kv::registry
