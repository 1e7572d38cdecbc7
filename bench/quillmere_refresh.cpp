// One refill of the editor's record list (CVydListView::RefreshList) in
// the real main frame over the real document, showing every kind: 1,348
// rows (200 fax entries and 6 groups, 100 e-mail entries and 10 groups, 32
// servers, 500 PC-fax entries and 500 groups), sorted by Name. Beside it a
// plain report wxListCtrl of the same columns filled with texts prepared
// beforehand and sorted by the same comparer: what the toolkit itself costs.
// Prints both and the ratio (goals: under 100 ms, ratio 1.5 or less). Runs
// on the display it is given, or on one of its own.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/list_rows.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ui.h"
#include "AddressBook/ui/text_compare.h"
#include "AddressBook/ui/tree_view.h"
#include "paired_timing.h"
#include "platform/registry/registry.h"
#include "platform/ui/wx_text.h"
#include "tests/support/private_display.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"
#include "tests/support/wx/wx_host.h"

namespace {

// For n from 1 to 500 the numbers don't repeat, because 7919 shares no factor with 1000, so names
// within one kind are distinct. Ids 1, 2 and 3 give 919, 838 and 757.
std::u16string Name(const char* prefix, int n) {
    // Names out of id order, so that the sort moves rows.
    return Utf8ToUtf16(prefix + std::to_string((n * 7919) % 1000));
}

// Ids start at 1 again in each kind. The loop bounds add up to the row count BM_RefreshList
// checks: 200 + 6 + 100 + 10 + 32 + 500 + 500 = 1348. Changing one of them means changing `want`
// there too.
void FillBook(CAdrData& book) {
    for (int i = 1; i <= 200; ++i) {
        CAdrMemberKvoFax f;
        f.SetId(uint16_t(i));
        f.SetName(Name("Fax ", i));
        f.m_strFaxNumber = Utf8ToUtf16("03-5555-" + std::to_string(1000 + i));
        book.SetFaxMember(&f);
    }
    for (int i = 1; i <= 6; ++i) {
        CAdrGroupKvoFax g;
        g.SetId(uint16_t(i));
        g.SetName(Name("Fax group ", i));
        // Group i holds the faxes 1 to 30 * i, so the largest, group 6, has 180 members and stays
        // within the 200 fax ids set above.
        for (int m = 1; m <= 30 * i; ++m)
            g.AddMember(uint16_t(m));
        book.SetFaxGroup(&g);
    }
    for (int i = 1; i <= 100; ++i) {
        CAdrMemberKvoEmail e;
        e.SetId(uint16_t(i));
        e.SetName(Name("Mail ", i));
        e.m_strMailAddress = Utf8ToUtf16("user" + std::to_string(i) + "@example.org");
        book.SetEmailMember(&e);
    }
    for (int i = 1; i <= 10; ++i) {
        CAdrGroupKvoEmail g;
        g.SetId(uint16_t(i));
        g.SetName(Name("Mail group ", i));
        g.AddMember(uint16_t(i));
        book.SetEmailGroup(&g);
    }
    for (int i = 1; i <= 32; ++i) {
        CAdrMemberKvoServer s;
        s.SetId(uint16_t(i));
        s.SetName(Name("Server ", i));
        s.m_strServerName = Utf8ToUtf16("host" + std::to_string(i));
        s.m_strShareName = u"SCANS";
        s.m_strPath = u"\\scans";
        s.m_nPort = uint16_t(i % 2 ? 445 : 21);
        book.SetServerMember(&s, nullptr);
    }
    for (int i = 1; i <= 500; ++i) {
        CAdrMemberPcFax p;
        p.SetId(uint16_t(i));
        p.SetName(Name("PC fax ", i));
        p.m_strPhoneNumber = Utf8ToUtf16("06-1234-" + std::to_string(1000 + i));
        p.m_strCompany = u"Works";
        // Entry times rise with the id and group times fall from the same base, so no two of these
        // 1,000 records share a time.
        p.m_tUpdated = 1331720107 + i;
        book.SetPcFaxMember(&p);
        CAdrGroupPcFax g;
        g.SetId(uint16_t(i));
        g.SetName(Name("PC group ", i));
        g.AddMember(uint16_t(i));
        g.m_tUpdated = 1331720107 - i;
        book.SetPcFaxGroup(&g);
    }
}

// The editor's window over a document of that book, the list on Address
// Books and sorted by Name.
struct Editor {
    // The order of these members matters: `user` is built from `env` and `dir`, so both must be
    // declared before it, and they are destroyed after it.
    kv::test::TempDir dir{"quillmererefresh"};
    kv::test::ScopedEnv env;
    kv::test::UserFolder user{env, dir.path()};
    std::unique_ptr<CQuillmereUi> ui;
    std::unique_ptr<CQuillmereDoc> doc;
    CMainFrame* frame = nullptr;
    // Kept after the document is filled because BM_RefreshList builds the PlainList from it, which
    // gives both sides the same records.
    CAdrData book;

    Editor() {
        user.Script("* OK\n");
        kv::registry::Key key;
        kv::registry::create_key(kv::registry::Hive::current_user, CUserInfo::kProfileKey, key);
        key.set(CUserInfo::kDebugFlag, kv::registry::Value::dword(1));
        FillBook(book);
        ui = std::make_unique<CQuillmereUi>("");
        doc = std::make_unique<CQuillmereDoc>(*ui, u"");
        // The book goes in as one edit, before the frame is created over the document.
        doc->m_History.BeginEdit();
        doc->m_History.ReplaceKinds(1, &book, 0);
        doc->m_History.EndEdit(nullptr);
        frame = new CMainFrame(*ui, doc.get());
        frame->Show();
        // The same category number goes to CategoryRowCodes in PlainList; the two must agree for
        // both lists to hold the same rows.
        frame->TreeView()->GetCategoryItem(1);
        frame->ListView()->OnColumnClick(frame->ListView()->GetColumnIndex(list_row::kName));
        kv::test::PumpWx(100);
    }
    ~Editor() {
        frame->Destroy();
        // Destroy() on a top-level window only queues it; the deletion happens in idle processing.
        // The loop runs that until the frame has left wxTopLevelWindows, at most 100 times,
        // because the frame was given pointers to the document and the ui and must go before them.
        // The document in turn refers to the ui, so it is reset first.
        for (int i = 0; i < 100 && wxTopLevelWindows.Find(frame); ++i)
            wxTheApp->ProcessIdle();
        doc.reset();
        ui.reset();
    }
};

// The toolkit alone: the same columns, rows from texts made beforehand,
// sorted by the name through the same comparer, then put in.
struct PlainList {
    wxFrame* frame;
    wxListCtrl* list;
    struct Row {
        long code;
        // The name already folded for comparison, so that Refill only compares and never folds.
        std::wstring key;
        std::vector<wxString> cells;
    };
    std::vector<Row> rows;

    explicit PlainList(const CAdrData& book, const std::vector<uint16_t>& columns) {
        frame = new wxFrame(nullptr, wxID_ANY, "plain", wxDefaultPosition, wxSize(900, 650));
        list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
        for (size_t c = 0; c < columns.size(); ++c)
            list->InsertColumn(long(c), std::to_string(columns[c]), wxLIST_FORMAT_LEFT, 100);
        frame->Show();
        for (uint32_t code : CategoryRowCodes(book, 1)) {
            CListRow r;
            RecordRow(book, code, r);
            Row row{long(code), {}, std::vector<wxString>(columns.size())};
            for (size_t c = 0; c < columns.size(); ++c) {
                // The type text is a field of its own in CListRow; other columns are looked up by
                // id among its cells. A column without a match keeps an empty string.
                if (columns[c] == list_row::kType)
                    row.cells[c] = kv::ui::ToWx(r.m_strType);
                for (const auto& [id, text] : r.m_Cells)
                    if (id == columns[c])
                        row.cells[c] = kv::ui::ToWx(text);
                if (columns[c] == list_row::kName)
                    row.key = CTextCollator::FoldWidth(kv::ui::FromWx(row.cells[c]));
            }
            rows.push_back(std::move(row));
        }
    }
    // In BM_RefreshList this object is destroyed before the editor, so the idle calls in ~Editor
    // also carry out this queued deletion. The list is a child of the frame and goes with it.
    ~PlainList() { frame->Destroy(); }
    bool Refill() {
        const CTextCollator& collator = ListCollator();
        // Sorting pointers leaves `rows` untouched, so each refill starts from the same unsorted
        // order and does the same work.
        std::vector<const Row*> order;
        for (const Row& r : rows)
            order.push_back(&r);
        std::stable_sort(order.begin(), order.end(), [&](const Row* a, const Row* b) {
            return collator.CompareFolded(a->key, b->key) < 0;
        });
        // Holds back repainting while the rows are replaced; it needs the matching Thaw below.
        list->Freeze();
        list->DeleteAllItems();
        long position = 0;
        for (const Row* r : order) {
            // InsertItem sets the first column, so the loop below starts at 1. This needs at least
            // one column. Empty cells are skipped because a new row's cells are already empty.
            const long at = list->InsertItem(position++, r->cells[0], 0);
            list->SetItemData(at, r->code);
            for (size_t c = 1; c < r->cells.size(); ++c)
                if (!r->cells[c].empty())
                    list->SetItem(at, long(c), r->cells[c]);
        }
        list->Thaw();
        return list->GetItemCount() == long(rows.size());
    }
};

void BM_RefreshList(benchmark::State& state) {
    // Declared first so that it is destroyed last: a private display has to outlive the windows
    // opened on it. It must also exist before StartWx, which needs a display to connect to.
    std::unique_ptr<kv::test::PrivateDisplay> display;
    const char* have = getenv("DISPLAY");
    if (have == nullptr || *have == '\0') {
        display = std::make_unique<kv::test::PrivateDisplay>(true);
        if (!display->ok()) {
            state.SkipWithError(("no display: " + display->error()).c_str());
            return;
        }
    }
    if (!kv::test::StartWx()) {
        state.SkipWithError("wxWidgets does not start");
        return;
    }
    Editor editor;
    CVydListView& list = *editor.frame->ListView();
    // Taken from the real list, so the plain one gets the same columns in the same order.
    std::vector<uint16_t> columns;
    for (const CHeaderColumn& c : list.GetHeaderColumns())
        columns.push_back(c.m_nId);
    PlainList plain(editor.book, columns);
    // Checked against the real list after each refresh; Refill checks only against its own
    // prepared rows.
    const long want = 1348;
    kv::bench::run_paired(
        state, "RefreshList, 1,348 rows sorted by Name", "wxListCtrl of prepared texts",
        [&] {
            list.RefreshList();
            return list.GetItemCount() == want;
        },
        [&] { return plain.Refill(); });
}
// With a fixed count the library doesn't call the function again with growing counts, so the
// windows are built once per repetition.
BENCHMARK(BM_RefreshList)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
