// A data source for tests. Its pages come from PNM files and its answers from
// a script (named by KV_TWAIN_SCRIPT, else by the "Script" value of the
// "Scripted Source" key); it writes every triplet it receives to a log file so
// that tests can check what the application asked and in which order. The
// states and the triplets' answers are the source core's; this is only the
// device side, with the script's rules answering in the core's place.
//
// Script lines (a line that starts with '#' is a comment):
//   product <name>                      product name of the identity
//   log <path>                          the triplet log (else KV_TWAIN_SCRIPT_LOG)
//   page <file.pnm>                     a page; pages go out in order, the last repeats
//   pending <n> <n> ...                 Count of successive MSG_ENDXFER answers
//                                       (else the pages not yet sent)
//   cap <CAP> <n>                       the value MSG_GET answers for a capability
//   close <CC>                          the device's close answers CC: the source
//                                       closes all the same, with TWRC_CHECKSTATUS
//   on <DG> <DAT> <MSG> [<CAP>] [#<k>] [rc=<RC>] [cc=<CC>] [value=<n>] [event=<MSG>]
//      [hold=<fifo>]                    for the k-th such call (every one without #k):
//                                       answer rc/cc, answer value to a MSG_GET,
//                                       and post an event to the application;
//                                       hold: before answering, write "held" into
//                                       the FIFO and wait until it is opened for
//                                       writing and closed again (a test's moment
//                                       to act while the source is in that call)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/ascii.h"
#include "platform/twain/one_value.h"
#include "platform/twain/source_core.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"
#include "platform/twain/twain_names.h"

namespace {

using kv::twain::CodeByName;
using kv::twain::CodeName;
using kv::twain::NameKind;

struct Rule {
    uint32_t dg = 0;
    uint32_t dat = 0;
    uint32_t msg = 0;
    int cap = -1;
    int nth = 0;
    bool hasRc = false;
    TW_UINT16 rc = TWRC_SUCCESS;
    TW_UINT16 cc = TWCC_BUMMER;
    bool hasValue = false;
    TW_UINT32 value = 0;
    TW_UINT16 event = MSG_NULL;
    std::string hold;
};

struct Script {
    std::string product = "Kelo Vekar Scripted Source";
    std::string log;
    std::vector<std::string> pages;
    std::vector<long> pending;
    std::map<int, TW_UINT32> caps;
    TW_UINT16 closeCondition = TWCC_SUCCESS;
    std::vector<Rule> rules;
};

std::string ScriptPath() {
    if (const char* e = std::getenv("KV_TWAIN_SCRIPT"); e && *e)
        return e;
    if (auto v = kv::twain::ReadTwainSetting("Scripted Source", "Script"))
        return *v;
    return {};
}

bool ParseRule(std::istringstream& in, Rule* r) {
    std::string dg, dat, msg;
    in >> dg >> dat >> msg;
    auto g = CodeByName(NameKind::Group, dg);
    auto d = CodeByName(NameKind::Dat, dat);
    auto m = CodeByName(NameKind::Msg, msg);
    if (!g || !d || !m)
        return false;
    r->dg = *g;
    r->dat = *d;
    r->msg = *m;
    std::string word;
    while (in >> word) {
        if (word[0] == '#') {
            r->nth = std::atoi(word.c_str() + 1);
        } else if (word.rfind("rc=", 0) == 0) {
            auto v = CodeByName(NameKind::ReturnCode, word.substr(3));
            if (!v)
                return false;
            r->hasRc = true;
            r->rc = static_cast<TW_UINT16>(*v);
        } else if (word.rfind("cc=", 0) == 0) {
            auto v = CodeByName(NameKind::Condition, word.substr(3));
            if (!v)
                return false;
            r->cc = static_cast<TW_UINT16>(*v);
        } else if (word.rfind("value=", 0) == 0) {
            r->hasValue = true;
            r->value = static_cast<TW_UINT32>(std::strtol(word.c_str() + 6, nullptr, 0));
        } else if (word.rfind("hold=", 0) == 0) {
            r->hold = word.substr(5);
        } else if (word.rfind("event=", 0) == 0) {
            auto v = CodeByName(NameKind::Msg, word.substr(6));
            if (!v)
                return false;
            r->event = static_cast<TW_UINT16>(*v);
        } else if (auto c = CodeByName(NameKind::Cap, word)) {
            r->cap = static_cast<int>(*c);
        } else {
            return false;
        }
    }
    return true;
}

Script LoadScript() {
    Script s;
    if (const char* e = std::getenv("KV_TWAIN_SCRIPT_LOG"); e && *e)
        s.log = e;
    std::string path = ScriptPath();
    if (path.empty())
        return s;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#')
            continue;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (verb == "product") {
            s.product = rest;
        } else if (verb == "log") {
            s.log = rest;
        } else if (verb == "page") {
            s.pages.push_back(rest);
        } else if (verb == "pending") {
            std::istringstream nums(rest);
            long n;
            while (nums >> n)
                s.pending.push_back(n);
        } else if (verb == "cap") {
            std::istringstream parts(rest);
            std::string cap;
            long v = 0;
            parts >> cap >> v;
            if (auto c = CodeByName(NameKind::Cap, cap))
                s.caps[static_cast<int>(*c)] = static_cast<TW_UINT32>(v);
        } else if (verb == "close") {
            if (auto c = CodeByName(NameKind::Condition, rest))
                s.closeCondition = static_cast<TW_UINT16>(*c);
            else
                std::fprintf(stderr, "scripted source: no condition '%s'\n", rest.c_str());
        } else if (verb == "on") {
            std::istringstream parts(rest);
            Rule r;
            if (ParseRule(parts, &r))
                s.rules.push_back(r);
            else
                std::fprintf(stderr, "scripted source: cannot read rule '%s'\n", rest.c_str());
        }
    }
    return s;
}

TW_UINT16 CapItemType(int cap) {
    switch (cap) {
    case CAP_XFERCOUNT:
        return TWTY_INT16;
    case CAP_FEEDERENABLED:
    case CAP_FEEDERLOADED:
        return TWTY_BOOL;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        return TWTY_FIX32;
    default:
        return TWTY_UINT16;
    }
}

std::string ItemText(TW_UINT16 type, TW_UINT32 item) {
    char buf[48];
    switch (type) {
    case TWTY_INT16:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int16_t>(item & 0xffff));
        break;
    case TWTY_INT32:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(item));
        break;
    case TWTY_FIX32: {
        TW_FIX32 f = kv::twain::Fix32FromBits(item);
        std::snprintf(buf, sizeof buf, "%d:%u", f.Whole, f.Frac);
        break;
    }
    case TWTY_BOOL:
    case TWTY_UINT16:
        std::snprintf(buf, sizeof buf, "%u", item & 0xffff);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%u", item);
    }
    return std::string(CodeName(NameKind::ItemType, type)) + " " + buf;
}

void Log(const std::string& path, const std::string& line) {
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool ReadPnm(const std::string& path, kv::twain::SourcePage* page) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    auto token = [&in]() {
        std::string t;
        int c;
        while ((c = in.get()) != EOF) {
            if (c == '#') {
                while ((c = in.get()) != EOF && c != '\n') {
                }
                continue;
            }
            if (kv::ascii_is_space(char(c))) {
                if (!t.empty())
                    break;
                continue;
            }
            t.push_back(static_cast<char>(c));
        }
        return t;
    };
    std::string magic = token();
    int kind = magic == "P4" ? 4 : magic == "P5" ? 5 : magic == "P6" ? 6 : 0;
    if (kind == 0)
        return false;
    page->width = std::atoi(token().c_str());
    page->height = std::atoi(token().c_str());
    if (kind != 4 && std::atoi(token().c_str()) != 255)
        return false;
    if (page->width <= 0 || page->height <= 0 || page->width > 30000 || page->height > 30000)
        return false;
    page->bits = kind == 4 ? 1 : kind == 5 ? 8 : 24;
    page->rowBytes = kind == 4   ? (static_cast<size_t>(page->width) + 7) / 8
                     : kind == 5 ? static_cast<size_t>(page->width)
                                 : static_cast<size_t>(page->width) * 3;
    page->bytes.resize(page->rowBytes * static_cast<size_t>(page->height));
    in.read(reinterpret_cast<char*>(page->bytes.data()),
            static_cast<std::streamsize>(page->bytes.size()));
    return in.gcount() == static_cast<std::streamsize>(page->bytes.size());
}

// The rendezvous of a hold rule over one FIFO: the source says it is held
// (the opening blocks until the test reads), then waits for the test to open
// the FIFO for writing and close it.
void Hold(const std::string& fifo) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = ::write(fd, "held\n", 5);
        (void)n;
        ::close(fd);
    }
    fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        ::close(fd);
    }
}

std::string TripletText(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // Each word is appended after its blank: `" " + word` would insert the
    // blank before a temporary, whose inlined copy GCC's -Wrestrict at -O3
    // takes for an overlapping one.
    std::string line = CodeName(NameKind::Group, dg);
    auto word = [&line](const std::string& w) {
        line += ' ';
        line += w;
    };
    word(CodeName(NameKind::Dat, dat));
    word(CodeName(NameKind::Msg, msg));
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY && data != nullptr) {
        auto* cap = static_cast<const TW_CAPABILITY*>(data);
        word(CodeName(NameKind::Cap, cap->Cap));
        TW_UINT16 type;
        TW_UINT32 item;
        if (msg == MSG_SET && kv::twain::ReadOneValue(cap->hContainer, &type, &item))
            word(ItemText(type, item));
    }
    return line;
}

// The scripted device: pages from files, capability values kept as set, and
// the script's rules answering in the core's place.
class ScriptedDevice : public kv::twain::SourceDevice {
public:
    kv::twain::SourceIdentity Identity() override {
        rule_ = nullptr;
        script_ = LoadScript();
        return {"Kelo Vekar", "Test sources", script_.product};
    }

    TW_UINT16 Open() override { return TWCC_SUCCESS; }
    TW_UINT16 Close() override { return script_.closeCondition; }

    TW_UINT16 GetCapability(TW_UINT16 cap, TW_UINT16* type, TW_UINT32* item) override {
        if (rule_ != nullptr && rule_->hasValue)
            *item = rule_->value;
        else if (values_.count(cap))
            *item = values_[cap];
        else if (script_.caps.count(cap))
            *item = script_.caps[cap];
        else if (cap == CAP_XFERCOUNT)
            *item = 0xffff;
        else if (cap == CAP_FEEDERLOADED || cap == CAP_FEEDERENABLED)
            *item = 0;
        else
            return TWCC_CAPUNSUPPORTED;
        *type = CapItemType(cap);
        return TWCC_SUCCESS;
    }

    TW_UINT16 SetCapability(TW_UINT16 cap, TW_UINT16, TW_UINT32 item) override {
        values_[cap] = item;
        return TWCC_SUCCESS;
    }

    TW_UINT16 ResetCapability(TW_UINT16 cap) override {
        values_.erase(cap);
        return TWCC_SUCCESS;
    }

    TW_UINT16 ReadPage(kv::twain::SourcePage* page) override {
        const auto& pages = script_.pages;
        if (pages.empty() || !ReadPnm(pages[std::min(read_, pages.size() - 1)], page))
            return TWCC_OPERATIONERROR;
        page->xdpi = Resolution(ICAP_XRESOLUTION);
        page->ydpi = Resolution(ICAP_YRESOLUTION);
        ++read_;
        return TWCC_SUCCESS;
    }

    TW_UINT16 PagesPending() override {
        long count;
        if (ended_ < script_.pending.size())
            count = script_.pending[ended_];
        else if (!script_.pending.empty())
            count = 0;
        else
            count =
                read_ < script_.pages.size() ? static_cast<long>(script_.pages.size() - read_) : 0;
        ++ended_;
        return static_cast<TW_UINT16>(count);
    }

    kv::twain::TripletOverride Intercept(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                         TW_MEMREF data) override {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
            // Each session starts from the script as it is now.
            script_ = LoadScript();
            counts_.clear();
            values_.clear();
            read_ = 0;
            ended_ = 0;
        }
        Log(script_.log, TripletText(dg, dat, msg, data));
        int cap = -1;
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && data != nullptr)
            cap = static_cast<const TW_CAPABILITY*>(data)->Cap;
        const int n = ++counts_[{dg, dat, msg, cap}];
        rule_ = nullptr;
        for (const Rule& r : script_.rules)
            if (r.dg == dg && r.dat == dat && r.msg == msg && (r.cap < 0 || r.cap == cap) &&
                (r.nth == 0 || r.nth == n)) {
                rule_ = &r;
                break;
            }
        kv::twain::TripletOverride out;
        if (rule_ == nullptr)
            return out;
        if (!rule_->hold.empty())
            Hold(rule_->hold);
        if (rule_->hasRc && rule_->rc != TWRC_SUCCESS) {
            out.answer = true;
            out.rc = rule_->rc;
            out.cc = rule_->cc;
        }
        out.event = rule_->event;
        return out;
    }

private:
    double Resolution(int cap) const {
        auto it = values_.find(cap);
        if (it == values_.end())
            return 300.0;
        return kv::twain::Fix32ToDouble(kv::twain::Fix32FromBits(it->second));
    }

    Script script_;
    const Rule* rule_ = nullptr;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, int>, int> counts_;
    std::map<int, TW_UINT32> values_;
    size_t read_ = 0;
    size_t ended_ = 0;
};

} // namespace

KV_TWAIN_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                   TW_MEMREF pData) {
    return kv::twain::SourceEntry<ScriptedDevice>(DG, DAT, MSG, pData);
}
