// The Launcher's settings, language and log-on switch against a private key
// store.
#include <gtest/gtest.h>

#include "Launcher/launcher_language.h"
#include "Launcher/launcher_setting_data.h"
#include "Launcher/launcher_startup.h"
#include "launcher_test_support.h"
#include "platform/registry/registry.h"

namespace {

using launcher::CLauncherSettingData;
using launcher::WinRect;
using launcher_test::Le32;
using launcher_test::Rect;
using launcher_test::Sandbox;
using Bytes = std::optional<std::vector<uint8_t>>;

// A fixed work area, so the position checks give the same answers on any machine and need no
// display.
constexpr WinRect kScreen = {0, 0, 1280, 1024};

// The callback hands the settings their screen. Tests that read or store values make a Sandbox
// first, so that the calls reach its key store.
CLauncherSettingData Settings() {
    return CLauncherSettingData([] { return kScreen; });
}

// Case is ignored, but the whole code must match: "KOR" gives 1042, while "tchx" is not cut to
// "tch" and gives English, as do an empty, unknown or missing value.
TEST(LauncherLanguage, VydlangPicksTheRowLoweredAndShort) {
    struct Case {
        const char* stored; // null: no value
        const char* code;
        uint16_t id;
    } cases[] = {
        {"kor", "kor", 1042}, {"KOR", "kor", 1042}, {"sch", "sch", 2052},
        {"tch", "tch", 1028}, {"Eng", "eng", 1033}, {"tchx", "eng", 1033},
        {"", "eng", 1033},    {"xyz", "eng", 1033}, {nullptr, "eng", 1033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // A new key store for each case, so the row without a value does not see the language
        // stored by the row before.
        Sandbox box;
        if (c.stored)
            box.SetLanguage(c.stored);
        std::string code;
        // Starts at 0, so the 9 expected below shows that the call filled it in.
        int points = 0;
        EXPECT_EQ(launcher::GetLauncherLanguage(&code, &points), c.id);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(points, 9);
        EXPECT_EQ(launcher::GetLauncherLanguage(), c.id) << "outputs are optional";
    }
}

TEST(LauncherLanguage, AValueOfAnotherTypeGivesEnglish) {
    Sandbox box;
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "Software\\Kelo Vekar\\Brindlecote", key),
              0);
    // The bytes spell "kor" with its terminator, so a reader that ignored the type would answer
    // 1042 instead of 1033.
    ASSERT_EQ(key.set("VYDLANG", kv::registry::Value::binary({'k', 'o', 'r', 0})), 0);
    EXPECT_EQ(launcher::GetLauncherLanguage(), 1033);
}

// The switch must be the only argument. An empty second argument still counts as one, and "/s x"
// given as a single argument is not the switch.
TEST(LauncherStartup, LogonSwitchEndsOnlyAloneAndWithStartupZero) {
    struct Case {
        std::vector<std::string> args;
        uint32_t startup;
        bool ends;
    } cases[] = {
        {{"/s"}, 0, true},       {{"/S"}, 0, true},      {{"/s"}, 1, false},
        {{"/s", "x"}, 0, false}, {{"/s x"}, 0, false},   {{}, 0, false},
        {{"-s"}, 0, false},      {{"/s", ""}, 0, false}, {{"--exit"}, 0, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets tell the cases apart in a failure: {"/s x"} shows as [/s x] and {"/s", "x"}
        // as [/s][x].
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown + " startup " + std::to_string(c.startup));
        EXPECT_EQ(launcher::EndsAtOnce(c.args, c.startup), c.ends);
    }
    EXPECT_EQ(launcher::ParseLauncherCommandLine({"--exit"}), launcher::StartRequest::exit);
}

TEST(LauncherStartup, StartupInNoHiveLetsTheLogonStartRun) {
    Sandbox box;
    // With the value in neither hive GetStartup gives 1, and only 0 ends a log-on start.
    EXPECT_FALSE(launcher::EndsAtOnce({"/s"}, Settings().GetStartup()));
    box.SetDword(false, "Startup", 0);
    EXPECT_TRUE(launcher::EndsAtOnce({"/s"}, Settings().GetStartup()));
}

// The user's key decides by merely existing: once it is there the machine's value is not
// consulted, so a key without the value gives the default 1 even where the machine says 0. Eight
// bytes are refused and also give 1, but two zero bytes are accepted and give 0. The stored type
// makes no difference between binary and dword.
TEST(LauncherSettings, SwitchesComeFromTheUserKeyElseTheMachine) {
    // (HKCU key, its value, HKLM value) -> the value read; the same rule for
    // "Startup" and "ShowSysTray".
    struct Case {
        const char* what;
        bool user_key;
        Bytes user;      // nullopt: no value
        uint32_t type;   // of the user value
        Bytes machine;   // nullopt: no machine value (nor key)
        uint32_t result; //
    } cases[] = {
        {"no key, machine 0", false, std::nullopt, 3, Le32(0), 0},
        {"no key, no machine value", false, std::nullopt, 3, std::nullopt, 1},
        {"key without the value, machine 0", true, std::nullopt, 3, Le32(0), 1},
        {"key with 8 bytes", true, std::vector<uint8_t>(8, 0), 3, std::nullopt, 1},
        {"key with dword 0", true, Le32(0), 4, std::nullopt, 0},
        {"key with binary 7", true, Le32(7), 3, Le32(0), 7},
        {"key with a 2-byte value", true, std::vector<uint8_t>{0, 0}, 3, std::nullopt, 0},
    };
    for (const char* name : {"Startup", "ShowSysTray"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            Sandbox box;
            // SetUser with nullopt still creates the key, which is what sets "key without the
            // value" apart from "no key".
            if (c.user_key)
                box.SetUser(name, c.user, c.type);
            if (c.machine)
                box.SetMachine(name, c.machine);
            CLauncherSettingData data = Settings();
            EXPECT_EQ(std::string(name) == "Startup" ? data.GetStartup() : data.GetShowSysTray(),
                      c.result);
        }
    }
}

// Unlike the two switches, this value has no fallback to the machine's key, and its default is 0
// rather than 1.
TEST(LauncherSettings, LauncherStateIsTheUsersAlone) {
    Sandbox box;
    box.SetMachine("LauncherState", Le32(1));
    EXPECT_EQ(Settings().GetLauncherState(), 0u);
    box.SetUser("LauncherState", Le32(1));
    EXPECT_EQ(Settings().GetLauncherState(), 1u);
}

TEST(LauncherSettings, WritesAreFourBytesOfBinaryInTheUserKey) {
    Sandbox box;
    CLauncherSettingData data = Settings();
    data.SetStartup(0);
    data.SetLauncherState(1);
    // Four different bytes, so a wrong byte order would show: the store must hold 04 03 02 01.
    data.SetShowSysTray(0x01020304);
    // UserBytes finds only values written as plain hex:, so these checks cover the binary type as
    // well as the bytes.
    EXPECT_EQ(box.UserBytes("Startup"), Bytes(Le32(0)));
    EXPECT_EQ(box.UserBytes("LauncherState"), Bytes(Le32(1)));
    EXPECT_EQ(box.UserBytes("ShowSysTray"), Bytes(Le32(0x01020304)));
    EXPECT_EQ(data.GetShowSysTray(), 0x01020304u);
}

TEST(LauncherSettings, PositionIsSixteenBytesLittleEndianAndUsedOnlyWhenSound) {
    Sandbox box;
    CLauncherSettingData data = Settings();
    data.SetPosition({-3, 100, 197, 202});
    EXPECT_EQ(box.UserBytes("Position"), Bytes(Rect(-3, 100, 197, 202)));
    EXPECT_EQ(box.UserBytes("Position")->at(0), 0xFD) << "little-endian";
    WinRect r;
    // A left edge of -3 is still accepted, because the rest of the window lies on the screen.
    ASSERT_TRUE(data.GetPosition(r));
    EXPECT_EQ(r, (WinRect{-3, 100, 197, 202}));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"17 bytes",
         [] {
             // The rectangle itself is sound, so only the extra byte can cause the refusal.
             auto b = Rect(10, 10, 210, 112);
             b.push_back(0);
             return b;
         }()},
        {"right left of left", Rect(300, 10, 100, 112)},
        {"bottom above top", Rect(10, 300, 210, 112)},
        {"off the screen", Rect(-500, -500, -300, -398)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // The same settings object is asked each time, so GetPosition has to read the store anew
        // and not answer from the position set above.
        box.SetUser("Position", c.bytes);
        EXPECT_FALSE(data.GetPosition(r));
    }
}

// Touching edges count: a left edge of 1280 meets the screen's right edge and passes, 1281 does
// not. A rectangle with right before left fails even inside the screen (5 to 4), and one that
// covers the whole screen passes although none of its corners is on it.
TEST(LauncherSettings, RectOnWorkAreaOverlapsOrTouches) {
    struct Case {
        WinRect r;
        bool on;
    } cases[] = {
        {{1280, 1024, 1300, 1040}, true}, {{1281, 0, 1300, 10}, false},
        {{-200, -200, 0, 0}, true},       {{-200, -200, -1, -1}, false},
        {{10, 10, 210, 112}, true},       {{0, 1025, 10, 1030}, false},
        {{5, 5, 4, 10}, false},           {{-5000, -5000, 5000, 5000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
        EXPECT_EQ(launcher::IsRectOnWorkArea(c.r, kScreen), c.on);
        // The member takes its work area from the callback, so it must agree with the free
        // function given the same screen.
        EXPECT_EQ(Settings().IsRectOnWorkArea(c.r.left, c.r.top, c.r.right, c.r.bottom), c.on);
    }
}

} // namespace
