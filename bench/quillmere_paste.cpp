// One paste of the editor's document: 250 PC-fax entries all named "X"
// into a PC-fax book of "X" and 249 copies of it ("Copy - X", "Copy (1) -
// X", ...), so that every pasted entry's copy name must pass the names
// taken before it; beside it the same paste of 250 distinct names into a
// book of 250 other names, where each first candidate is free. Each round
// is the paste (one step of the history) and the Undo after it. Prints both
// and the ratio (goals: under 10 ms, ratio 1.5 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "paired_timing.h"
#include "platform/registry/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_doc_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

namespace {

constexpr int kEntries = 250;

std::u16string Numbered(const char* prefix, int n) {
    return Utf8ToUtf16(prefix + std::to_string(n));
}

// A document over its PC-fax book file, and a buffer of PC-fax entries.
struct PasteCase {
    kv::test::ScriptedDocUi ui;
    std::unique_ptr<CQuillmereDoc> doc;
    _CLIPDATA clip;

    PasteCase(const std::string& kvd, bool same_names) {
        CAdrData book;
        for (int i = 0; i < kEntries; ++i) {
            CAdrMemberPcFax p;
            p.SetId(uint16_t(i + 1));
            std::u16string name;
            if (!same_names)
                name = Numbered("Book ", i);
            else if (i == 0)
                name = u"X";
            else if (i == 1)
                name = AdrFormat(AdrLoadString(61280), {u"X"});
            else
                name = AdrFormat(AdrLoadString(61281), {u"X"}, {i - 1});
            p.SetName(name);
            p.m_strPhoneNumber = u"0312-555";
            book.SetPcFaxMember(&p);
            CAdrMemberPcFax c;
            c.SetId(uint16_t(i + 1));
            c.SetName(same_names ? u"X" : Numbered("Pasted ", i));
            c.m_strPhoneNumber = u"0312-556";
            clip.m_Data.SetPcFaxMember(&c);
        }
        CAdrInputOutput io;
        io.SavePcFaxFileAs(&book, Utf8ToUtf16(kvd));
        doc = std::make_unique<CQuillmereDoc>(ui, Utf8ToUtf16(kvd));
    }
    // One paste and its Undo; false when the paste stored nothing.
    bool Round() {
        const size_t before = doc->GetHistory().GetCurrentSnapshot()->m_PcFaxMembers.GetCount();
        doc->Paste(&clip, doc_category::kPcFax);
        const size_t after = doc->GetHistory().GetCurrentSnapshot()->m_PcFaxMembers.GetCount();
        doc->OnUndo();
        return after == before + kEntries;
    }
};

void BM_PasteCopyNames(benchmark::State& state) {
    kv::test::TempDir dir("quillmerepaste");
    kv::test::ScopedEnv env;
    kv::test::UserFolder user(env, dir.path());
    {
        kv::registry::Key key;
        kv::registry::create_key(kv::registry::Hive::current_user, CUserInfo::kProfileKey, key);
        key.set(CUserInfo::kDebugFlag, kv::registry::Value::dword(1));
    }
    PasteCase same(dir.file("same.kvd"), true);
    PasteCase distinct(dir.file("distinct.kvd"), false);
    // The names the first paste gives, checked once: the last one numbered 498.
    same.doc->Paste(&same.clip, doc_category::kPcFax);
    const CAdrMemberPcFax* last =
        same.doc->GetHistory().GetCurrentSnapshot()->m_PcFaxMembers.Lookup(500);
    if (!last || last->GetName() != AdrFormat(AdrLoadString(61281), {u"X"}, {498})) {
        state.SkipWithError("the pasted copies are not named in order");
        return;
    }
    same.doc->OnUndo();
    kv::bench::run_paired(
        state, "paste 250 PC-fax entries named X among X and 249 copies", "250 distinct names",
        [&] { return same.Round(); }, [&] { return distinct.Round(); });
}

BENCHMARK(BM_PasteCopyNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("goals: the paste among copies under 10 ms, ratio 1.5 or less\n");
    benchmark::Shutdown();
    return 0;
}
