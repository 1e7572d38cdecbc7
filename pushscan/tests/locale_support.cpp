#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "pushscan/tests/locale_test_support.h"

namespace fs = std::filesystem;

void LocaleFixture::SetUp() {
    for (const char* v : {"LANG", "LC_ALL", "LC_MESSAGES", "TMPDIR", "XDG_DATA_HOME"}) {
        const char* old = getenv(v);
        saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    std::string tmpl = fs::temp_directory_path().string() + "/kv-locale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/tmp");
    setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    program_ = {dir_ + "/bin/kestrowe", kPushScanStrings};
}

void LocaleFixture::TearDown() {
    LocaleTerm();
    for (auto& [name, value] : saved_)
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string LocaleFixture::Write(const std::string& relative, const std::string& text) {
    std::string p = dir_ + "/" + relative;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

std::vector<std::string> LocaleFixture::BtnFiles() const {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_ + "/tmp");
         it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename().string().rfind("BTN", 0) == 0)
            out.push_back(it->path());
    return out;
}

void LocaleFixture::SetLang(const char* lang) {
    setenv("LANG", lang, 1);
}

std::string LoadText(const LocaleProgram& program, uint32_t id) {
    std::string s;
    LocaleLoadCString(program, id, s);
    return s;
}
