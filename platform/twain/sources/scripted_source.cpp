// A data source for tests. Its pages come from PNM files and its answers from
// a script (named by KV_TWAIN_SCRIPT, else by the "Script" value of the
// "Scripted Source" key); it writes every triplet it receives to a log file so
// that tests can check what the application asked and in which order.
//
// Script lines (a line that starts with '#' is a comment):
//   product <name>                      product name of the identity
//   log <path>                          the triplet log (else KV_TWAIN_SCRIPT_LOG)
//   page <file.pnm>                     a page; pages go out in order, the last repeats
//   pending <n> <n> ...                 Count of successive MSG_ENDXFER answers
//                                       (else the pages not yet sent)
//   cap <CAP> <n>                       the value MSG_GET answers for a capability
//   on <DG> <DAT> <MSG> [<CAP>] [#<k>] [rc=<RC>] [cc=<CC>] [value=<n>] [event=<MSG>]
//                                       for the k-th such call (every one without #k):
//                                       answer rc/cc, answer value to a MSG_GET,
//                                       and post an event to the application
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/twain/dib.h"
#include "platform/twain/one_value.h"
#include "platform/twain/source_events.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"
#include "platform/twain/twain_names.h"
#include "platform/twain/twain_window.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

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
};

struct Script {
    std::string product = "Kelo Vekar Scripted Source";
    std::string log;
    std::vector<std::string> pages;
    std::vector<long> pending;
    std::map<int, TW_UINT32> caps;
    std::vector<Rule> rules;
};

struct Page {
    int width = 0;
    int height = 0;
    int bits = 0;              // 1, 8 or 24
    std::vector<uint8_t> data; // rows as in the file
    size_t rowBytes = 0;
};

struct State {
    Script script;
    int twainState = 3;
    kv::twain::SourceEvents events;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, int>, int> counts;
    std::map<int, TW_UINT32> values;
    size_t sent = 0;
    size_t ended = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

State& S() {
    static State s;
    return s;
}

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

void Log(const std::string& line) {
    const std::string& path = S().script.log;
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

bool ReadPnm(const std::string& path, Page* page) {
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
            if (std::isspace(c)) {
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
    page->data.resize(page->rowBytes * static_cast<size_t>(page->height));
    in.read(reinterpret_cast<char*>(page->data.data()),
            static_cast<std::streamsize>(page->data.size()));
    return in.gcount() == static_cast<std::streamsize>(page->data.size());
}

const std::string* CurrentPagePath() {
    const auto& pages = S().script.pages;
    if (pages.empty())
        return nullptr;
    return &pages[std::min(S().sent, pages.size() - 1)];
}

double Resolution(int cap) {
    auto it = S().values.find(cap);
    if (it == S().values.end())
        return 300.0;
    return kv::twain::Fix32ToDouble(kv::twain::Fix32FromBits(it->second));
}

TW_UINT16 Fail(TW_UINT16 cc) {
    S().condition = cc;
    return TWRC_FAILURE;
}

void PostEvent(TW_UINT16 event) {
    S().events.Post(event);
}

TW_UINT16 ImageInfo(TW_IMAGEINFO* info) {
    const std::string* path = CurrentPagePath();
    Page page;
    if (info == nullptr || path == nullptr || !ReadPnm(*path, &page))
        return Fail(TWCC_OPERATIONERROR);
    *info = TW_IMAGEINFO{};
    info->XResolution = kv::twain::Fix32FromBits(
        S().values.count(ICAP_XRESOLUTION) ? S().values[ICAP_XRESOLUTION] : 300);
    info->YResolution = kv::twain::Fix32FromBits(
        S().values.count(ICAP_YRESOLUTION) ? S().values[ICAP_YRESOLUTION] : 300);
    info->ImageWidth = page.width;
    info->ImageLength = page.height;
    info->SamplesPerPixel = page.bits == 24 ? 3 : 1;
    for (int i = 0; i < info->SamplesPerPixel; ++i)
        info->BitsPerSample[i] = static_cast<TW_INT16>(page.bits == 1 ? 1 : 8);
    info->BitsPerPixel = static_cast<TW_INT16>(page.bits);
    info->Planar = TW_FALSE;
    info->PixelType = static_cast<TW_INT16>(page.bits == 1   ? TWPT_BW
                                            : page.bits == 8 ? TWPT_GRAY
                                                             : TWPT_RGB);
    info->Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 NativeTransfer(TW_HANDLE* out) {
    const std::string* path = CurrentPagePath();
    Page page;
    if (out == nullptr || path == nullptr || !ReadPnm(*path, &page))
        return Fail(TWCC_OPERATIONERROR);
    kv::twain::DibWriter dib;
    if (!dib.Create(page.width, page.height, page.bits, Resolution(ICAP_XRESOLUTION),
                    Resolution(ICAP_YRESOLUTION)))
        return Fail(TWCC_LOWMEMORY);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.data.data() + static_cast<size_t>(y) * page.rowBytes;
        uint8_t* dst = dib.Row(y);
        if (page.bits == 1) {
            // PBM marks black with 1; the DIB's palette has black at 0.
            for (size_t i = 0; i < page.rowBytes; ++i)
                dst[i] = static_cast<uint8_t>(~src[i]);
            if (int tail = page.width % 8)
                dst[page.rowBytes - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
        } else if (page.bits == 8) {
            std::memcpy(dst, src, page.rowBytes);
        } else {
            for (int x = 0; x < page.width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        }
    }
    *out = dib.Release();
    ++S().sent;
    S().twainState = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 Pending(TW_UINT16 msg, TW_PENDINGXFERS* p) {
    State& s = S();
    if (p == nullptr)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_RESET) {
        p->Count = 0;
        s.twainState = 5;
        return TWRC_SUCCESS;
    }
    if (msg != MSG_ENDXFER)
        return Fail(TWCC_BADPROTOCOL);
    long count;
    if (s.ended < s.script.pending.size())
        count = s.script.pending[s.ended];
    else if (!s.script.pending.empty())
        count = 0;
    else
        count =
            s.sent < s.script.pages.size() ? static_cast<long>(s.script.pages.size() - s.sent) : 0;
    ++s.ended;
    p->Count = static_cast<TW_UINT16>(count);
    s.twainState = count == 0 ? 5 : 6;
    return TWRC_SUCCESS;
}

TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY* cap, const Rule* rule) {
    State& s = S();
    if (cap == nullptr)
        return Fail(TWCC_BADVALUE);
    if (msg == MSG_SET) {
        TW_UINT16 type;
        TW_UINT32 item;
        if (cap->ConType != TWON_ONEVALUE ||
            !kv::twain::ReadOneValue(cap->hContainer, &type, &item))
            return Fail(TWCC_BADVALUE);
        s.values[cap->Cap] = item;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_GET || msg == MSG_GETCURRENT) {
        TW_UINT32 item;
        if (rule != nullptr && rule->hasValue)
            item = rule->value;
        else if (s.values.count(cap->Cap))
            item = s.values[cap->Cap];
        else if (s.script.caps.count(cap->Cap))
            item = s.script.caps[cap->Cap];
        else if (cap->Cap == CAP_XFERCOUNT)
            item = 0xffff;
        else if (cap->Cap == CAP_FEEDERLOADED || cap->Cap == CAP_FEEDERENABLED)
            item = 0;
        else
            return Fail(TWCC_CAPUNSUPPORTED);
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = kv::twain::MakeOneValue(CapItemType(cap->Cap), item);
        return cap->hContainer ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
    }
    if (msg == MSG_RESET) {
        s.values.erase(cap->Cap);
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_CAPBADOPERATION);
}

TW_UINT16 Dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, const Rule* rule) {
    State& s = S();
    if (dg == DG_CONTROL) {
        switch (dat) {
        case DAT_IDENTITY:
            if (msg == MSG_OPENDS) {
                s.twainState = 4;
                return TWRC_SUCCESS;
            }
            if (msg == MSG_CLOSEDS) {
                s.twainState = 3;
                s.events.SetWindow(nullptr);
                s.events.Clear();
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        case DAT_CAPABILITY:
            return Capability(msg, static_cast<TW_CAPABILITY*>(data), rule);
        case DAT_USERINTERFACE: {
            auto* ui = static_cast<TW_USERINTERFACE*>(data);
            if (msg == MSG_ENABLEDS && ui != nullptr) {
                s.events.SetWindow(static_cast<kv::twain::Window*>(ui->hParent));
                ui->ModalUI = TW_FALSE;
                s.twainState = 5;
                if (rule == nullptr || rule->event == MSG_NULL)
                    PostEvent(MSG_XFERREADY);
                return TWRC_SUCCESS;
            }
            if (msg == MSG_DISABLEDS) {
                s.twainState = 4;
                s.events.Clear();
                return TWRC_SUCCESS;
            }
            return Fail(TWCC_BADPROTOCOL);
        }
        case DAT_EVENT:
            if (msg != MSG_PROCESSEVENT)
                return Fail(TWCC_BADPROTOCOL);
            return s.events.Process(static_cast<TW_EVENT*>(data), s.twainState >= 5);
        case DAT_PENDINGXFERS:
            return Pending(msg, static_cast<TW_PENDINGXFERS*>(data));
        case DAT_STATUS: {
            auto* st = static_cast<TW_STATUS*>(data);
            if (st == nullptr)
                return Fail(TWCC_BADVALUE);
            st->ConditionCode = s.condition;
            st->Reserved = 0;
            s.condition = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }
    if (dg == DG_IMAGE && msg == MSG_GET) {
        if (dat == DAT_IMAGEINFO)
            return ImageInfo(static_cast<TW_IMAGEINFO*>(data));
        if (dat == DAT_IMAGENATIVEXFER)
            return NativeTransfer(static_cast<TW_HANDLE*>(data));
    }
    return Fail(TWCC_BADPROTOCOL);
}

void FillIdentity(TW_IDENTITY* id) {
    *id = TW_IDENTITY{};
    id->Version.MajorNum = 1;
    id->Version.MinorNum = 0;
    id->Version.Language = TWLG_ENGLISH_USA;
    id->Version.Country = TWCY_USA;
    std::snprintf(id->Version.Info, sizeof id->Version.Info, "1.0");
    id->ProtocolMajor = TWON_PROTOCOLMAJOR;
    id->ProtocolMinor = TWON_PROTOCOLMINOR;
    id->SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::snprintf(id->Manufacturer, sizeof id->Manufacturer, "Kelo Vekar");
    std::snprintf(id->ProductFamily, sizeof id->ProductFamily, "Test sources");
    std::snprintf(id->ProductName, sizeof id->ProductName, "%s", S().script.product.c_str());
}

std::string TripletText(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    std::string line = CodeName(NameKind::Group, dg) + " " + CodeName(NameKind::Dat, dat) + " " +
                       CodeName(NameKind::Msg, msg);
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY && data != nullptr) {
        auto* cap = static_cast<const TW_CAPABILITY*>(data);
        line += " " + CodeName(NameKind::Cap, cap->Cap);
        TW_UINT16 type;
        TW_UINT32 item;
        if (msg == MSG_SET && kv::twain::ReadOneValue(cap->hContainer, &type, &item))
            line += " " + ItemText(type, item);
    }
    return line;
}

} // namespace

KV_EXPORT TW_UINT16 DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                             TW_MEMREF pData) {
    State& s = S();
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_GET) {
        s.script = LoadScript();
        FillIdentity(static_cast<TW_IDENTITY*>(pData));
        return TWRC_SUCCESS;
    }
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY && MSG == MSG_OPENDS) {
        // Each session starts from the script as it is now.
        TW_UINT32 id = static_cast<TW_IDENTITY*>(pData)->Id;
        s = State{};
        s.script = LoadScript();
        static_cast<TW_IDENTITY*>(pData)->Id = id;
    }
    (void)pOrigin;
    Log(TripletText(DG, DAT, MSG, pData));

    int cap = -1;
    if (DG == DG_CONTROL && DAT == DAT_CAPABILITY && pData != nullptr)
        cap = static_cast<const TW_CAPABILITY*>(pData)->Cap;
    int n = ++s.counts[{DG, DAT, MSG, cap}];
    const Rule* rule = nullptr;
    for (const Rule& r : s.script.rules)
        if (r.dg == DG && r.dat == DAT && r.msg == MSG && (r.cap < 0 || r.cap == cap) &&
            (r.nth == 0 || r.nth == n)) {
            rule = &r;
            break;
        }
    TW_UINT16 rc;
    if (rule != nullptr && rule->hasRc && rule->rc != TWRC_SUCCESS) {
        s.condition = rule->cc;
        rc = rule->rc;
    } else {
        rc = Dispatch(DG, DAT, MSG, pData, rule);
    }
    if (rule != nullptr && rule->event != MSG_NULL)
        PostEvent(rule->event);
    return rc;
}
