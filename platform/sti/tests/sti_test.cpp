/*
 * Checks registration, program choice, event mapping and the built kv-sti-event tool against a key
 * store in a temporary folder. The fixture points KV_REGISTRY_DIR at that folder, so registrations
 * made in the test are also what the started tool finds. For whole runs a small shell script takes
 * the place of the registered program and records its arguments, which the test reads back along
 * with the exit status.
 */
#include "platform/sti/dispatch.h"
#include "platform/sti/sti.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "platform/registry/registry.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace reg = kv::registry;

namespace {

// googletest builds a new fixture for each test, so every test here begins with its own folder and
// no registrations.
class Sti : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-sti");
        dir_ = temp_->path();
        env_.set("KV_REGISTRY_DIR", dir_);
    }
    // A stand-in program that writes its arguments, one per line, and exits 2
    // like the push-scan program after an event.
    std::string fake_program() {
        std::string path = dir_ + "/fake-kestrowe";
        // Each argument gets its own line, so a device name split at its spaces would show up as
        // extra lines. Status 2 differs from the dispatcher's own 64 and 69. The temporary stream
        // closes at the end of this statement, before the script can be started.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                            << dir_ << "/args\"\nexit 2\n";
        // execv needs execute permission, which a newly written file lacks.
        chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> recorded_args() {
        std::vector<std::string> lines;
        // If no program ran, the file does not exist, the stream fails to open and the result is
        // empty.
        std::ifstream in(dir_ + "/args");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::string dir_;
};

TEST_F(Sti, RegistrationRoundTripAndReRegistration) {
    EXPECT_FALSE(kv::sti::LookupLaunchApplication("Pelvorant M5570 QD Vantorel"));
    kv::sti::IStillImage* sti = kv::sti::StiCreateInstance();
    ASSERT_NE(sti, nullptr);
    // Nothing has been registered, so the key itself is still missing; that is reported as not
    // found.
    EXPECT_EQ(sti->UnregisterLaunchApplication("Pelvorant M5570 QD Vantorel"), reg::kFileNotFound);
    EXPECT_EQ(sti->RegisterLaunchApplication("Pelvorant M5570 QD Vantorel", "/opt/a"), 0);
    EXPECT_EQ(sti->UnregisterLaunchApplication("Pelvorant M5570 QD Vantorel"), 0);
    EXPECT_EQ(sti->RegisterLaunchApplication("Pelvorant M5570 QD Vantorel", "/opt/b"), 0);
    // Release() deletes the object, so the checks below use the free functions.
    sti->Release();
    EXPECT_EQ(kv::sti::LookupLaunchApplication("pelvorant m5570 qd vantorel"), "/opt/b")
        << "names compare without regard to case";
    EXPECT_EQ(kv::sti::RegisterLaunchApplication("", "/x"), reg::kInvalidParameter);
}

TEST_F(Sti, ChoosesTheNamedTheDevicesOrTheOnlyRegistration) {
    kv::sti::DispatchRequest r{"dev0", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}", ""};
    std::string error;
    // An empty store passes the readability probe, so the error speaks of registrations and not of
    // the store.
    EXPECT_FALSE(kv::sti::ChooseApplication(r, error));
    EXPECT_NE(error.find("no application"), std::string::npos);

    kv::sti::RegisterLaunchApplication("One", "/bin/one");
    EXPECT_EQ(kv::sti::ChooseApplication(r, error), "/bin/one");

    kv::sti::RegisterLaunchApplication("Two", "/bin/two");
    EXPECT_FALSE(kv::sti::ChooseApplication(r, error)) << "two candidates: no guess";
    EXPECT_NE(error.find("\"Two\""), std::string::npos);

    reg::Key key;
    ASSERT_EQ(
        reg::create_key(reg::Hive::current_user, std::string(kv::sti::kDevicesKey) + "\\dev0", key),
        0);
    // The device's own setting settles the choice that was ambiguous with two registrations.
    key.set("LaunchApplication", reg::Value::string("Two"));
    EXPECT_EQ(kv::sti::ChooseApplication(r, error), "/bin/two");
    // The device setting still says "Two"; the name in the request wins over it.
    r.application = "One";
    EXPECT_EQ(kv::sti::ChooseApplication(r, error), "/bin/one");
    // An unknown name is an error, with no fallback to the device's setting, which would have
    // given /bin/two.
    r.application = "Three";
    EXPECT_FALSE(kv::sti::ChooseApplication(r, error));
}

TEST_F(Sti, AStoreThatCannotBeReadIsNamedNotTakenForNoRegistration) {
    kv::sti::RegisterLaunchApplication("One", "/bin/one");
    const std::string store = dir_ + "/user.reg";
    fs::remove(store);
    // A FIFO in place of the store file fails whatever rights the test runs with, whereas removed
    // permission bits would not stop root.
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    kv::sti::DispatchRequest r{"dev0", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}", ""};
    // With and without a name the store's own error must appear, although "One" was registered
    // before the file was replaced.
    for (const char* app : {"", "One"}) {
        r.application = app;
        std::string error;
        EXPECT_FALSE(kv::sti::ChooseApplication(r, error));
        EXPECT_EQ(error, "the key store " + store + " cannot be read: not a regular file");
    }
}

TEST_F(Sti, ActionsMapToEventsFromTheStoreThenTheDefaults) {
    // No mapping is stored yet, so these answers come from the built-in table.
    EXPECT_EQ(kv::sti::EventForAction("BMP"), "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}");
    EXPECT_EQ(kv::sti::EventForAction("scan"), "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}");
    EXPECT_FALSE(kv::sti::EventForAction("unknown"));
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, kv::sti::kButtonEventsKey, key), 0);
    key.set("scan", reg::Value::string("{38B94A1D-5D83-420B-3ADB-E9C003DD4049}"));
    key.set("copy", reg::Value::string("not a guid"));
    // The stored GUID with 5D83 takes precedence over the default for "scan", which has 5D81.
    EXPECT_EQ(kv::sti::EventForAction("scan"), "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}");
    EXPECT_FALSE(kv::sti::EventForAction("copy")) << "a stored value that is no GUID is ignored";
}

TEST(StiGuid, Shape) {
    EXPECT_TRUE(kv::sti::IsGuidText("{a6c5a715-8c6e-11d2-977a-0000f87a926f}"));
    // The last group has 11 digits in place of 12, so the length check refuses it. The next case
    // lacks the braces; the last has the right length but a wrong separator.
    EXPECT_FALSE(kv::sti::IsGuidText("{A6C5A715-8C6E-11D2-977A-0000F87A926}"));
    EXPECT_FALSE(kv::sti::IsGuidText("A6C5A715-8C6E-11D2-977A-0000F87A926F"));
    EXPECT_FALSE(kv::sti::IsGuidText("{A6C5A715;8C6E-11D2-977A-0000F87A926F}"));
}

int run(const std::vector<std::string>& argv) {
    return kv::test::run_with_files(argv);
}

TEST_F(Sti, DispatcherStartsTheProgramWithSeparateArguments) {
    kv::sti::RegisterLaunchApplication("Pelvorant M5570 QD Vantorel", fake_program());
    std::string tool = std::string(KV_BINARY_DIR) + "/platform/sti/kv-sti-event";
    const std::string bmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";
    // Every device name reaches the program whole, as one argument: spaces
    // and shell characters, and after "--" names that begin as options do.
    const struct {
        std::vector<std::string> args;
        std::string device;
    } names[] = {
        {{"ZT scanner; $(touch " + dir_ + "/pwned)", bmp},
         "ZT scanner; $(touch " + dir_ + "/pwned)"},
        {{"--", "-rf *", bmp}, "-rf *"},
        {{"--", "--help", bmp}, "--help"},
        {{"--app", "Pelvorant M5570 QD Vantorel", "--", "-", bmp}, "-"},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(c.device);
        // Without this, a run that started nothing would be judged by the record of the previous
        // case.
        fs::remove(dir_ + "/args");
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The script's own status comes through because it has replaced the dispatcher's process.
        EXPECT_EQ(run(argv), 2);
        EXPECT_EQ(recorded_args(),
                  (std::vector<std::string>{"/StiDevice:" + c.device, "/StiEvent:" + bmp}));
    }
    // This file would exist if a shell had expanded the $(touch ...) in the first device name.
    EXPECT_FALSE(fs::exists(dir_ + "/pwned"));

    // Without "--" such a name is an option, and nothing is started.
    fs::remove(dir_ + "/args");
    EXPECT_EQ(run({tool, "-rf *", bmp}), 64);
    // The device passes here; the event fails the GUID check. The next run lacks the event
    // altogether.
    EXPECT_EQ(run({tool, "dev", "not-a-guid"}), 64);
    EXPECT_EQ(run({tool, "dev"}), 64);
    EXPECT_FALSE(fs::exists(dir_ + "/args"));

    // A name from the environment does not pass through option parsing, so it needs no "--"
    // despite its leading dash.
    env_.set("SCANBD_DEVICE", "-rf *");
    env_.set("SCANBD_ACTION", "tiff");
    EXPECT_EQ(run({tool, "--scanbd"}), 2);
    EXPECT_EQ(recorded_args(),
              (std::vector<std::string>{"/StiDevice:-rf *",
                                        "/StiEvent:{38B94A1D-5D83-420B-3ADB-E9C003DD4049}"}));
    // This action has neither a stored nor a built-in event, so the tool gives 69 even though a
    // program is registered.
    env_.set("SCANBD_ACTION", "nothing");
    EXPECT_EQ(run({tool, "--scanbd"}), 69);
}

} // namespace
