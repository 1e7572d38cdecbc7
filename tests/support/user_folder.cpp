/*
 * Builds a test user out of environment variables and reads back what the prompts logged. The
 * constructor points home, settings and log into one folder and installs an empty script. Each
 * later script gets a path of its own, while the log keeps one path that the counting and parsing
 * methods read afresh on every call.
 */
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "tests/support/files.h"

namespace kv::test {

UserFolder::UserFolder(kv::test::ScopedEnv& env, const std::string& folder, bool documents)
    : env_(env), folder_(folder) {
    env.set("HOME", folder);
    env.set("XDG_CONFIG_HOME", folder + "/config");
    env.set("XDG_DATA_HOME", folder + "/data");
    env.set("KV_REGISTRY_DIR", folder);
    env.set("KV_PROMPT_LOG", folder + "/prompts.log");
    Script("");
    if (documents) {
        EXPECT_EQ(mkdir(Documents().c_str(), 0700), 0);
    }
}

void UserFolder::Script(const std::string& rules) {
    // Counted up before use: the constructor's empty script is prompts.1, the first one a test
    // gives is prompts.2.
    const std::string path = folder_ + "/prompts." + std::to_string(++scripts_);
    kv::test::write_text(path, rules);
    env_.set("KV_PROMPT_SCRIPT", path);
}

std::string UserFolder::Log() const {
    return kv::test::read_text(folder_ + "/prompts.log");
}

void UserFolder::ClearLog() const {
    kv::test::write_text(folder_ + "/prompts.log", "");
}

size_t UserFolder::Logged(const std::string& prefix) const {
    std::istringstream in(Log());
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.rfind(prefix, 0) == 0;
    return n;
}

std::vector<uint32_t> UserFolder::Messages() const {
    std::istringstream in(Log());
    std::vector<uint32_t> ids;
    for (std::string line; std::getline(in, line);) {
        // "<number>\t<answer>\t<icon>\t<caption>\t<text>"
        const size_t tab = line.find('\t');
        // Only digits may stand before the first tab: "12\tOK" passes, "a1\tOK" and a line without
        // a tab are skipped.
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab)
            continue;
        const size_t end = line.find('\t', tab + 1);
        const std::string answer = line.substr(tab + 1, end - tab - 1);
        if (answer == "OK" || answer == "CANCEL" || answer == "YES" || answer == "NO")
            ids.push_back(uint32_t(std::stoul(line.substr(0, tab))));
    }
    return ids;
}

} // namespace kv::test
