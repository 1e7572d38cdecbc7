// A fake program folder for the language-file loader: <dir>/bin/kestrowe with
// LANG and TMPDIR pointed into the test folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/locale/locale.h"
#include "pushscan/push_scan_strings.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

class LocaleFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the test folder (parents created); returns its path.
    std::string Write(const std::string& relative, const std::string& text);
    // Files whose name starts with "BTN" anywhere below the temporary folder.
    std::vector<std::string> BtnFiles() const;
    void SetLang(const char* lang);

    std::string dir_;
    LocaleProgram program_;

private:
    std::unique_ptr<kv::test::TempDir> temp_;
    std::unique_ptr<kv::test::ScopedEnv> env_;
};

std::string LoadText(const LocaleProgram& program, uint32_t id);
