/*
 * Turns message box style bits into buttons, an icon and a default answer, and answers prompts
 * without a window. With KV_PROMPT_SCRIPT set, MessageBoxById takes its answer from a rule file
 * and logs one line for each prompt. Without a script or a GUI, it writes the prompt to standard
 * error and returns the default answer. A scripted answer that the box has no button for also
 * falls back to that default.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/ui/prompt.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::ui;

TEST(Prompt, StyleBitsGiveButtonsIconAndDefault) {
    // The default bits count along the box's own buttons: MB_DEFBUTTON2 is No on a Yes/No box but
    // Cancel on OK/Cancel, and MB_DEFBUTTON3 is Cancel on Yes/No/Cancel. Without such a bit the
    // first button is the default.
    struct Case {
        uint32_t style;
        Buttons buttons;
        Icon icon;
        int default_answer;
    } cases[] = {
        {MB_OK, Buttons::ok, Icon::none, IDOK},
        {MB_OK | MB_ICONERROR, Buttons::ok, Icon::error, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, Buttons::ok_cancel, Icon::warning, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, Buttons::ok_cancel, Icon::none, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, Buttons::yes_no, Icon::question, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, Buttons::yes_no, Icon::none, IDNO},
        {MB_YESNOCANCEL | MB_ICONINFORMATION, Buttons::yes_no_cancel, Icon::information, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, Buttons::yes_no_cancel, Icon::none, IDCANCEL},
    };
    for (const auto& c : cases) {
        Prompt p = MakePrompt(4103, "t", "c", c.style);
        EXPECT_EQ(p.buttons, c.buttons) << c.style;
        EXPECT_EQ(p.icon, c.icon) << c.style;
        EXPECT_EQ(DefaultAnswer(p), c.default_answer) << c.style;
    }
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-prompt");
        dir_ = temp_->path();
    }
    std::vector<std::string> LogLines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    std::string dir_;
    kv::test::ScopedEnv env_;
};

TEST_F(ScriptTest, AnswersFromTheScriptAndLogsByNumber) {
    std::string script = dir_ + "/answers";
    // The temporary stream closes at the end of the statement, so the rules are on disk before the
    // first prompt reads them.
    std::ofstream(script) << "# answers for one run\n"
                             "4103 OK\n"
                             "4 cancel\n"
                             "112 CANCEL\n"
                             "4106 YES\n" // no Yes button on an OK box: the default
                             "this is not a rule\n"
                             "* 6\n"
                             "4 default\n";
    env_.set("KV_PROMPT_SCRIPT", script);
    // Rules are matched by number, not by line: prompt 4 takes the second rule and leaves the
    // first for 4103. A used rule is spent, so when 4103 comes again neither its own rule nor "*
    // 6" is left, and MB_DEFBUTTON2 makes the answer No.
    struct Step {
        uint32_t id;
        uint32_t style;
        int answer;
        const char* log;
    } steps[] = {
        {4, MB_OKCANCEL, IDCANCEL, "4\tCANCEL\twarning\tWarning\tThe device will be overwritten."},
        {4103, MB_OK | MB_ICONERROR, IDOK, "4103\tOK\terror\tVantorel\tFailed\\nto export"},
        {112, MB_YESNOCANCEL, IDCANCEL, "112\tCANCEL\tnone\tc\tt"},
        {4106, MB_OK | MB_ICONINFORMATION, IDOK, "4106\tOK\tinformation\tc\tt"},
        {7, MB_YESNO, IDYES, "7\tYES\tnone\tc\tt"},                          // "* 6"
        {4, MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "4\tCANCEL\tnone\tc\tt"}, // "4 default"
        {4103, MB_YESNO | MB_DEFBUTTON2, IDNO, "4103\tNO\tnone\tc\tt"},      // nothing left
    };
    // Each pair is text, then caption, while the log puts the caption first. The line break in the
    // second text is logged as a backslash and an n, which keeps one prompt to one line.
    const char* texts[][2] = {{"The device will be overwritten.", "Warning"},
                              {"Failed\r\nto export", "Vantorel"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        std::string text = i < 2 ? texts[i][0] : "t", caption = i < 2 ? texts[i][1] : "c";
        // Only the first step gets the warning icon added here, which its expected log line names.
        uint32_t style = s.style | (i == 0 ? MB_ICONWARNING : 0);
        EXPECT_EQ(MessageBoxById(nullptr, s.id, text, caption, style), s.answer) << i;
    }
    std::vector<std::string> log = LogLines(script + ".log");
    ASSERT_EQ(log.size(), std::size(steps));
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], steps[i].log) << i;

    // KV_PROMPT_LOG moves the log.
    env_.set("KV_PROMPT_LOG", dir_ + "/other.log");
    env_.set("KV_PROMPT_SCRIPT", dir_ + "/missing");
    // A script that cannot be found still counts as no rules: the default, Yes, is given and the
    // prompt is logged.
    EXPECT_EQ(MessageBoxById(nullptr, 9, "x", "y", MB_YESNO), IDYES);
    EXPECT_EQ(LogLines(dir_ + "/other.log"), (std::vector<std::string>{"9\tYES\tnone\ty\tx"}));
}

TEST(ConsolePrompt, WithoutADisplayTheDefaultAnswerIsGiven) {
    kv::test::ScopedEnv env;
    // A script inherited from the environment would answer in place of the console.
    env.unset("KV_PROMPT_SCRIPT");
    testing::internal::CaptureStderr();
    int answer = MessageBoxById(nullptr, 4107, "The request is not supported.",
                                "Pelvorant M5570 QD Vantorel", MB_OKCANCEL | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDCANCEL);
    // The number follows the caption in the output, so a rule can be written for a prompt seen
    // there. A search is used because other output may surround the line.
    EXPECT_NE(err.find("Pelvorant M5570 QD Vantorel [#4107]: The request is not supported."),
              std::string::npos)
        << err;
}

} // namespace
