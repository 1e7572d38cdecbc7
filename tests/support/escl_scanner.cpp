/*
 * Runs the Python scanner script as a background process and follows it through its log file.
 * Start launches it and polls until its port listens; WaitFor then lets a test keep step with the
 * scanner by waiting for a log line. The script's error output goes to a second file beside the
 * log, which is quoted when a start fails. write_escl_sane_config supplies the client's side, a
 * SANE folder that names the same port.
 */
#include "tests/support/escl_scanner.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/saned_server.h"

namespace kv::test {

using namespace std::chrono_literals;

EsclScanner::EsclScanner(std::string log, int port, int sheets, Fault fault, int after)
    : log_(std::move(log)), port_(port), sheets_(sheets), fault_(fault), after_(after) {}

std::string EsclScanner::Start() {
    std::vector<std::string> argv = {python(), std::string(KV_SUPPORT_DIR) + "/escl_scanner.py",
                                     std::to_string(port_), std::to_string(sheets_), log_};
    if (fault_ != Fault::None) {
        const char* fault = fault_ == Fault::Dies     ? "dies"
                            : fault_ == Fault::Silent ? "silent"
                                                      : "empty";
        // The fault and its page count are passed as a pair, and left out altogether for a scanner
        // without a fault.
        argv.insert(argv.end(), {fault, std::to_string(after_)});
    }
    server_ = std::make_unique<BackgroundProcess>(
        argv, std::vector<std::pair<std::string, std::string>>{}, log_ + ".err");
    if (!server_->started())
        return "the eSCL scanner did not start";
    for (auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        // Checked on every round, so a script that dies at once is reported with its error output
        // instead of after the full 30 seconds.
        if (!server_->running())
            return "the eSCL scanner ended: " + read_text(log_ + ".err");
        if (loopback_port_listening(port_))
            return "";
    }
    return "the eSCL scanner never listened: " + read_text(log_ + ".err");
}

bool EsclScanner::WaitFor(const std::string& line, std::chrono::milliseconds timeout,
                          const std::function<bool()>& alive) {
    // The loop has no condition of its own, so the log is read at least once, even with a timeout
    // of zero.
    for (auto until = std::chrono::steady_clock::now() + timeout;;
         std::this_thread::sleep_for(10ms)) {
        std::istringstream in(read_text(log_));
        // The log is read from the top each time, so a line written before the call counts too.
        // The match is on the whole line, not a part of it.
        for (std::string l; std::getline(in, l);)
            if (l == line)
                return true;
        // Asked only after the search, so a line logged just before the client went is still
        // found.
        if (std::chrono::steady_clock::now() > until || (alive && !alive()))
            return false;
    }
}

std::string EsclScanner::Log() const {
    return read_text(log_) + read_text(log_ + ".err");
}

void EsclScanner::Stop() {
    // Does nothing if Start was never called.
    if (server_)
        server_->kill();
}

std::string write_escl_sane_config(const std::string& dir, int port) {
    std::filesystem::create_directories(dir);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // written out before the name is returned.
    std::ofstream(dir + "/dll.conf") << "escl\n";
    std::ofstream(dir + "/escl.conf") << "device " << url << " \"Test eSCL Scanner\"\n";
    return "escl:" + url;
}

} // namespace kv::test
