/*
 * Builds and finds properties, and runs the pick of entries. AddrBook::Address reads the rows
 * through Contents, has PickEntries choose indices into them and copies those rows out.
 * PickEntries asks the script in the environment, then the installed back end, and otherwise
 * cancels. The back end is shared by the whole process and guarded by one mutex.
 */
#include "platform/addrbook/pick.h"

#include <cstdlib>
#include <mutex>

namespace kv::addrbook {

namespace {

std::mutex& BackendMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<PickBackend>& GuiBackend() {
    static std::unique_ptr<PickBackend> b;
    return b;
}

std::string NameOf(const Row& row) {
    const Prop* p = FindProp(row, PR_DISPLAY_NAME);
    return p ? p->text : std::string();
}

} // namespace

Prop Prop::Long(uint32_t tag, int32_t v) {
    Prop p;
    p.tag = tag;
    p.number = v;
    return p;
}
Prop Prop::Text(uint32_t tag, std::string v) {
    Prop p;
    p.tag = tag;
    p.text = std::move(v);
    return p;
}
Prop Prop::List(uint32_t tag, std::vector<std::string> v) {
    Prop p;
    p.tag = tag;
    p.list = std::move(v);
    return p;
}
Prop Prop::Error(uint32_t tag, int32_t error) {
    Prop p;
    p.tag = ChangeType(tag, PT_ERROR);
    p.number = error;
    return p;
}

const Prop* FindProp(const Row& row, uint32_t tag) {
    for (const Prop& p : row)
        if (p.tag == tag)
            return &p;
    return nullptr; // an error-typed value has another tag, so it is absent too
}

int32_t AddrBook::Address(const PickRequest& request, std::vector<Row>& picked) {
    picked.clear();
    std::vector<Row> entries;
    if (const int32_t r = Contents(entries); r != S_OK)
        return r;
    std::vector<size_t> chosen;
    if (const int32_t r = PickEntries(request, entries, chosen); r != S_OK)
        return r;
    // Indices past the end are dropped; the order and any repeats of the choice are kept.
    for (size_t i : chosen)
        if (i < entries.size())
            picked.push_back(entries[i]);
    return S_OK;
}

int32_t ScriptedPick(const std::string& script, const std::vector<Row>& entries,
                     std::vector<size_t>& chosen) {
    chosen.clear();
    if (script == "cancel")
        return MAPI_E_USER_CANCEL;
    if (script == "none")
        return S_OK;
    if (script == "all") {
        for (size_t i = 0; i < entries.size(); ++i)
            chosen.push_back(i);
        return S_OK;
    }
    size_t start = 0;
    // With "B|A" the passes take B at 0 and A at 2, then start is 4 and the loop ends. An empty
    // script makes one pass, chooses nothing and still returns S_OK.
    while (start <= script.size()) {
        size_t end = script.find('|', start);
        if (end == std::string::npos)
            end = script.size();
        const std::string name = script.substr(start, end - start);
        for (size_t i = 0; i < entries.size(); ++i)
            if (!name.empty() && NameOf(entries[i]) == name) {
                chosen.push_back(i);
                break;
            }
        start = end + 1;
    }
    return S_OK;
}

int32_t PickEntries(const PickRequest& request, const std::vector<Row>& entries,
                    std::vector<size_t>& chosen) {
    // The variable is read before the back end is looked at, so a script wins even when a GUI is
    // installed.
    if (const char* script = std::getenv("KV_ADDRBOOK_PICK"))
        return ScriptedPick(script, entries, chosen);
    {
        // The lock is held while the dialog is open: SetGuiPickBackend waits for it, and a back
        // end must not call either function from inside Pick, as the mutex is not recursive.
        std::lock_guard<std::mutex> lock(BackendMutex());
        if (GuiBackend())
            return GuiBackend()->Pick(request, entries, chosen);
    }
    chosen.clear();
    return MAPI_E_USER_CANCEL;
}

std::unique_ptr<PickBackend> SetGuiPickBackend(std::unique_ptr<PickBackend> backend) {
    std::lock_guard<std::mutex> lock(BackendMutex());
    std::swap(GuiBackend(), backend);
    return backend;
}

} // namespace kv::addrbook
