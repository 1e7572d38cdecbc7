/*
 * Runs signing engines for callers who hold only a small session number. Start validates the
 * selection, initialises an engine and puts it in a free slot; proceed feeds that engine; end
 * signs, copies the result out and frees the slot. The table is shared by the whole process, so
 * each entry point takes its mutex before touching a slot.
 */
#include "imaging/pdf/signing/sec_fmt_pkcs7.h"

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/status.h"
#include "imaging/pdf/signing/pki_signature.h"

namespace {

struct Session {
    int algorithm = 0; // 0 free, 33 in use
    SecFmtCertSelection selection{};
    PkiSignature* engine = nullptr;
};

// Created when the program starts, closed when it ends.
struct SessionTable {
    RstHandle mutex;
    Session sessions[3];
    bool cleared = false;
    SessionTable() { mutex.create_mutex(); }
    ~SessionTable() { mutex.close(); }
};

SessionTable table;

// The order matters: s and s->names are tested before they are followed. With count fixed at 1,
// only the first names entry is looked at.
bool selection_ok(const SecFmtCertSelection* s, int algorithm, int flag) {
    return algorithm == kSecFmtSha1SignedData && s && s->count == 1 && s->type == 2 && s->names &&
           s->names->issuer && s->names->serial && flag == 1;
}

void drop(PkiSignature* engine) {
    (void)engine->getMessage(); // read for the trace this layer does not keep
    engine->release();
}

// Returns null for a number outside 0 to 2, for a free slot, and for any number before the first
// successful start has cleared the table. Call it with the mutex held.
Session* session_at(int n) {
    if (n < 0 || n > 2 || !table.cleared) {
        return nullptr;
    }
    Session& s = table.sessions[n];
    return s.algorithm == 0 || !s.engine ? nullptr : &s;
}

} // namespace

int SecFmtGetPKCS7SignedDataSize(const SecFmtCertSelection* selection, int algorithm, int flag,
                                 void*, void*) {
    if (!selection_ok(selection, algorithm, flag)) {
        return -1;
    }
    table.mutex.lock();
    RstMutexLock unlock(table.mutex);
    std::string issuer = selection->names->issuer;
    std::string serial = selection->names->serial;
    // This engine is temporary and takes no slot, so the size can be asked for while all three
    // sessions are in use.
    PkiSignature* engine = PkiSignaturePKCS7_CI::create();
    if (!engine) {
        return -1;
    }
    int size = 0;
    if (!engine->init_sign(issuer, serial, &size)) {
        drop(engine);
        return -1;
    }
    engine->release();
    return size;
}

int SecFmtStartPKCS7SignedData(const SecFmtCertSelection* selection, int algorithm, int flag) {
    if (!selection_ok(selection, algorithm, flag)) {
        return -1;
    }
    table.mutex.lock();
    RstMutexLock unlock(table.mutex);
    PkiSignature* engine = PkiSignaturePKCS7_CI::create();
    if (!engine) {
        return -1;
    }
    if (!engine->init_sign(selection->names->issuer, selection->names->serial, nullptr)) {
        drop(engine);
        return -1;
    }
    int chosen = -1;
    // The first successful start empties all the slots and takes slot 0. Later starts take the
    // lowest free one: with 0 and 2 busy, the result is 1.
    if (!table.cleared) {
        for (Session& s : table.sessions) {
            s = Session{};
        }
        table.cleared = true;
        chosen = 0;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (table.sessions[i].algorithm == 0) {
                chosen = i;
                break;
            }
        }
    }
    // With all three slots busy, the engine just initialised has no owner and is released here.
    if (chosen < 0) {
        engine->release();
        return -1;
    }
    Session& s = table.sessions[chosen];
    s.algorithm = kSecFmtSha1SignedData;
    s.selection = *selection;
    s.engine = engine;
    return chosen;
}

int SecFmtProceedPKCS7SignedData(int session, const SecFmtData* data) {
    // Bad arguments leave the session open, whereas a failed update below ends it and frees the
    // slot.
    if (!data || !data->data || data->length < 0) {
        return -1;
    }
    table.mutex.lock();
    RstMutexLock unlock(table.mutex);
    Session* s = session_at(session);
    if (!s) {
        return -1;
    }
    // The engine digests the caller's bytes where they lie.
    if (!s->engine->update(std::span<const uint8_t>(data->data, size_t(data->length)))) {
        drop(s->engine);
        *s = Session{};
        return -1;
    }
    return 0;
}

int SecFmtEndPKCS7SignedData(int session, uint8_t* out) {
    if (!out) {
        return -1;
    }
    table.mutex.lock();
    RstMutexLock unlock(table.mutex);
    Session* s = session_at(session);
    if (!s) {
        return -1;
    }
    std::vector<uint8_t> signature;
    int n = s->engine->sign(signature);
    // The engine is kept aside because the slot is emptied before the result is examined. The
    // session is therefore over whether signing succeeded or not.
    PkiSignature* engine = s->engine;
    *s = Session{};
    if (n < 0) {
        drop(engine);
        return -1;
    }
    if (!signature.empty()) {
        std::memcpy(out, signature.data(), signature.size());
    }
    engine->release();
    return 0;
}
