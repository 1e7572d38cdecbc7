/*
 * Plumbing for tests that run a session against the scripted source. A script goes into a private
 * folder with a log line put in front, and an environment variable names it before any session
 * starts. The triplet log written during the run is then read back and filtered by prefix, so
 * tests compare call sequences as plain strings.
 */
#include "twain_scripted_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace twain_test {

// A file that cannot be opened gives an empty list, just as an empty file does.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void RecordingOwner::OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) {
    ReceivedPage page;
    page.info = info;
    // The session frees the handle once this callback returns, so the bytes are copied. If the
    // lock fails, the page is still recorded with an empty dib, which keeps the page count right.
    if (auto* p = static_cast<const uint8_t*>(GlobalLock(image))) {
        page.dib.assign(p, p + GlobalSize(image));
        GlobalUnlock(image);
    }
    pages.push_back(std::move(page));
}

void Pump(kv::twain::QueueWindow& window, CTwainSession& session) {
    kv::twain::Message msg;
    // The bound ends the loop even if handling each message queues another one.
    for (int guard = 0; guard < 1000 && window.Take(&msg); ++guard)
        session.ProcessEvent(msg);
}

namespace {
std::string WithLog(const TempFolder& folder, const std::string& script) {
    WriteFile(folder.File("script.txt"), "log " + folder.File("triplets.log") + "\n" + script);
    return folder.File("script.txt");
}
} // namespace

// The folder member is declared before env_, so it already exists when WithLog writes into it.
ScriptedSourceTest::ScriptedSourceTest(const std::string& script)
    : env_("KV_TWAIN_SCRIPT", WithLog(folder, script)) {}

std::vector<std::string> ScriptedSourceTest::Calls() const {
    std::vector<std::string> out;
    // CallDSM adds a status query after each call that does not return plain success; dropping
    // those lines keeps expected sequences short.
    for (const std::string& l : Log())
        if (l.rfind("CONTROL STATUS", 0) != 0 && l.rfind("CONTROL EVENT", 0) != 0)
            out.push_back(l);
    return out;
}

std::vector<std::string> ScriptedSourceTest::LogOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : Log())
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

std::string Pnm(const char* magic, int width, int height, const std::vector<uint8_t>& data) {
    std::ostringstream out;
    out << magic << "\n" << width << " " << height << "\n";
    if (std::strcmp(magic, "P4") != 0)
        out << "255\n";
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return out.str();
}

} // namespace twain_test
