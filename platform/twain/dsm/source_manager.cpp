// The TWAIN source manager: keeps the application's connection (DAT_PARENT),
// lists the data-source plugins of the source folder (DAT_IDENTITY, each
// loaded when the listing or an open first reaches it), opens and closes
// them, and passes every other triplet to the source it is meant for.
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"
#include "platform/twain/twain_window.h"

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Source {
    void* library = nullptr;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity{};
    bool open = false;
};

struct Manager {
    bool open = false;
    kv::twain::Window* parent = nullptr;
    TW_UINT32 appId = 0;
    // The application's identity as it opened the manager, for the sources
    // loaded later.
    TW_IDENTITY app{};
    std::vector<Source> sources;
    // Plugins of the source folder, loaded in this order as they are needed:
    // a source that is never listed or opened costs nothing.
    std::vector<std::string> plugins;
    size_t nextPlugin = 0;
    size_t cursor = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
};

Manager& State() {
    static Manager m;
    return m;
}

constexpr TW_UINT32 kFirstSourceId = 100;

TW_UINT16 Fail(TW_UINT16 cc) {
    State().condition = cc;
    return TWRC_FAILURE;
}

void FindPlugins(const TW_IDENTITY& app) {
    Manager& m = State();
    m.app = app;
    m.plugins.clear();
    m.nextPlugin = 0;
    std::string folder = kv::twain::SourceFolder();
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0)
                m.plugins.push_back(folder + "/" + n);
        }
        ::closedir(d);
    }
    std::sort(m.plugins.begin(), m.plugins.end());
}

// Loads plugins until one more source is listed; false when none is left.
bool LoadNextSource() {
    Manager& m = State();
    while (m.nextPlugin < m.plugins.size()) {
        const std::string& path = m.plugins[m.nextPlugin++];
        // Sources stay mapped once loaded: scanner libraries keep process-wide
        // state (SANE caches its configuration) that does not survive being
        // unloaded and loaded again.
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (lib == nullptr)
            continue;
        auto entry = reinterpret_cast<DSENTRYPROC>(::dlsym(lib, "DS_Entry"));
        Source s;
        s.library = lib;
        s.entry = entry;
        TW_IDENTITY app = m.app;
        if (entry == nullptr ||
            entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &s.identity) != TWRC_SUCCESS) {
            ::dlclose(lib);
            continue;
        }
        s.identity.Id = kFirstSourceId + static_cast<TW_UINT32>(m.sources.size());
        m.sources.push_back(s);
        return true;
    }
    return false;
}

// True when at least n sources are listed, loading as many as that takes.
bool HaveSources(size_t n) {
    while (State().sources.size() < n)
        if (!LoadNextSource())
            return false;
    return true;
}

void UnloadSources() {
    Manager& m = State();
    for (Source& s : m.sources)
        ::dlclose(s.library);
    m.sources.clear();
    m.plugins.clear();
    m.nextPlugin = 0;
    m.cursor = 0;
}

Source* FindById(TW_UINT32 id) {
    for (Source& s : State().sources)
        if (s.identity.Id == id)
            return &s;
    return nullptr;
}

Source* FindForOpen(const TW_IDENTITY* wanted) {
    Manager& m = State();
    if (!HaveSources(1))
        return nullptr;
    if (wanted == nullptr)
        return &m.sources.front();
    // Ids are handed out only for sources already loaded.
    if (wanted->Id != 0)
        if (Source* s = FindById(wanted->Id))
            return s;
    char name[sizeof wanted->ProductName + 1] = {};
    std::memcpy(name, wanted->ProductName, sizeof wanted->ProductName);
    if (name[0] == '\0')
        return &m.sources.front();
    for (size_t i = 0; HaveSources(i + 1); ++i) {
        Source& s = m.sources[i];
        if (kv::ascii_equal_nocase(
                kv::ascii_field(s.identity.ProductName, sizeof s.identity.ProductName), name))
            return &s;
    }
    return nullptr;
}

TW_UINT16 Parent(pTW_IDENTITY origin, TW_UINT16 msg, TW_MEMREF data) {
    Manager& m = State();
    if (msg == MSG_OPENDSM) {
        if (m.open)
            return Fail(TWCC_SEQERROR);
        auto* window = static_cast<kv::twain::Window**>(data);
        if (window == nullptr || !kv::twain::IsWindow(*window))
            return Fail(TWCC_BADVALUE);
        m.parent = *window;
        m.appId = 1;
        origin->Id = m.appId;
        FindPlugins(*origin);
        m.open = true;
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
        if (!m.open)
            return Fail(TWCC_SEQERROR);
        for (const Source& s : m.sources)
            if (s.open)
                return Fail(TWCC_SEQERROR);
        UnloadSources();
        m.open = false;
        m.parent = nullptr;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

// A source's open or close that did not simply succeed: the application asks
// the manager why (its status without a destination), so the manager keeps
// the source's answer.
void KeepSourceCondition(const Source& s, pTW_IDENTITY origin) {
    TW_STATUS status{};
    s.entry(origin, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    State().condition = status.ConditionCode;
}

TW_UINT16 Identity(pTW_IDENTITY origin, TW_UINT16 msg, TW_MEMREF data) {
    Manager& m = State();
    auto* id = static_cast<pTW_IDENTITY>(data);
    if (id == nullptr)
        return Fail(TWCC_BADVALUE);
    switch (msg) {
    case MSG_GETDEFAULT:
    case MSG_USERSELECT:
        if (!HaveSources(1))
            return Fail(TWCC_NODS);
        *id = m.sources.front().identity;
        return TWRC_SUCCESS;
    case MSG_GETFIRST:
        m.cursor = 0;
        if (!HaveSources(1))
            return TWRC_ENDOFLIST;
        *id = m.sources[0].identity;
        return TWRC_SUCCESS;
    case MSG_GETNEXT:
        if (!HaveSources(m.cursor + 2)) {
            m.cursor = m.sources.size();
            return TWRC_ENDOFLIST;
        }
        *id = m.sources[++m.cursor].identity;
        return TWRC_SUCCESS;
    case MSG_OPENDS: {
        Source* s = FindForOpen(id);
        if (s == nullptr)
            return Fail(TWCC_NODS);
        if (s->open)
            return Fail(TWCC_SEQERROR);
        // Our sources learn the application's window before they open their
        // device, which may wait on a scanner: so that one can tell that the
        // application is ending and give up.
        s->entry(origin, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m.parent);
        TW_UINT16 rc = s->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &s->identity);
        if (rc != TWRC_SUCCESS) {
            KeepSourceCondition(*s, origin);
            return rc;
        }
        s->open = true;
        *id = s->identity;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS: {
        Source* s = FindById(id->Id);
        if (s == nullptr || !s->open)
            return Fail(TWCC_NODS);
        TW_UINT16 rc = s->entry(origin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &s->identity);
        if (rc != TWRC_SUCCESS)
            KeepSourceCondition(*s, origin);
        // TWRC_CHECKSTATUS: closed, but its device did not come through to
        // the end (its scanner failed in the last batch's end or in the
        // close), which the application reads from the status.
        if (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) {
            s->entry(origin, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
            s->open = false;
        }
        return rc;
    }
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

} // namespace

KV_EXPORT TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                              TW_UINT16 MSG, TW_MEMREF pData) {
    Manager& m = State();
    if (pOrigin == nullptr)
        return Fail(TWCC_BADVALUE);
    if (DG == DG_CONTROL && DAT == DAT_PARENT)
        return Parent(pOrigin, MSG, pData);
    // The manager's own status also tells why opening it failed.
    if (pDest == nullptr && DG == DG_CONTROL && DAT == DAT_STATUS && MSG == MSG_GET &&
        pData != nullptr) {
        auto* st = static_cast<TW_STATUS*>(pData);
        st->ConditionCode = m.condition;
        st->Reserved = 0;
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (!m.open)
        return Fail(TWCC_SEQERROR);
    if (pDest == nullptr) {
        if (DG == DG_CONTROL && DAT == DAT_IDENTITY)
            return Identity(pOrigin, MSG, pData);
        return Fail(TWCC_BADDEST);
    }
    Source* s = FindById(pDest->Id);
    if (s == nullptr || !s->open)
        return Fail(TWCC_BADDEST);
    return s->entry(pOrigin, DG, DAT, MSG, pData);
}
