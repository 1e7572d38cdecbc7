// Test helpers for sessions against the scripted source: a private folder,
// the script, the triplet log, and an owner that records what it was told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/twain/twain_window.h"
#include "pushscan/twain_session.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace twain_test {

// Folders, files and environment changes come from the shared test support.
class TempFolder : public kv::test::TempDir {
public:
    TempFolder() : kv::test::TempDir("kvtwain") {}
    std::string File(const std::string& name) const { return file(name); }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    kv::test::write_text(path, bytes);
}
std::vector<std::string> ReadLines(const std::string& path);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) { env_.set(name, value); }

private:
    kv::test::ScopedEnv env_;
};

struct ReceivedPage {
    std::vector<uint8_t> dib; // the whole packed DIB
    TW_IMAGEINFO info{};
};

class RecordingOwner : public CTwainSessionEvents {
public:
    void OnPageReceived(HGLOBAL image, const TW_IMAGEINFO& info) override;
    void OnTransfersDone() override { ++transfersDone; }
    void OnCloseRequested() override { ++closeRequests; }
    void OnSessionMessage(int number) override { messages.push_back(number); }

    std::vector<ReceivedPage> pages;
    int transfersDone = 0;
    int closeRequests = 0;
    std::vector<int> messages;
};

// Delivers every queued message to the session, as the owner's loop does.
void Pump(kv::twain::QueueWindow& window, CTwainSession& session);

// A scripted-source run: the script is written into the folder with the log
// line added, and KV_TWAIN_SCRIPT names it.
class ScriptedSourceTest {
public:
    static constexpr const char* kProduct = "Kelo Vekar Scripted Source";
    explicit ScriptedSourceTest(const std::string& script);
    std::vector<std::string> Log() const { return ReadLines(folder.File("triplets.log")); }
    // The log without status queries and event processing.
    std::vector<std::string> Calls() const;
    // The log lines that start with the prefix.
    std::vector<std::string> LogOf(const std::string& prefix) const;

    TempFolder folder;

private:
    ScopedEnv env_;
};

// A session on the scripted source with its owner and message queue.
struct SessionRun {
    explicit SessionRun(const std::string& script) : source(script) {
        session.SetEvents(&owner);
        session.OpenDSM(&window);
    }
    bool Select() { return session.SelectSourceByName(ScriptedSourceTest::kProduct); }
    // Select, enable with the count, and run the owner's message loop.
    bool Acquire(int count) {
        if (!Select() || !session.EnableWithCount(count))
            return false;
        Pump(window, session);
        return true;
    }

    ScriptedSourceTest source;
    kv::twain::QueueWindow window;
    RecordingOwner owner;
    CTwainSession session;
};

// A binary PNM file: P5 gray, P6 RGB, P4 bits (1 black).
std::string Pnm(const char* magic, int width, int height, const std::vector<uint8_t>& data);

} // namespace twain_test
