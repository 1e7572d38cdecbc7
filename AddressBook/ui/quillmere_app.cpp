#include "AddressBook/ui/quillmere_app.h"

#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_lang.h"
#include "AddressBook/ui/quillmere_ui.h"
#include "base/program_options.h"
#include "platform/instance/instance.h"
#include "platform/instance/instance_channel.h"
#include "platform/paths/paths.h"
#include "platform/ui/file_dialog_wx.h"
#include "platform/ui/folder_dialog_wx.h"
#include "platform/ui/help_wx.h"
#include "platform/ui/input_after_idle.h"
#include "platform/ui/modal_dialog_end.h"
#include "platform/ui/prompt.h"
#include "platform/ui/prompt_wx.h"

namespace {

const char kUsage[] = "usage: quillmere [--] [book.kvd]\n"
                      "       quillmere --help | --version\n"
                      "Edits the address book of the Pelvorant M5570 QD and the PC-fax address\n"
                      "book: the named book file, else the one open at the last close.\n"
                      "  --         ends the options: a book whose name starts with -\n"
                      "  --help     prints this text\n"
                      "  --version  prints the version\n";

void OnSigTerm(int) {
    if (auto* app = dynamic_cast<CQuillmereApp*>(wxTheApp))
        app->OnTerminate();
}

} // namespace

CQuillmereStart ParseQuillmereCommandLine(int argc, char** argv, std::string program_path) {
    CQuillmereStart start;
    start.m_strProgramPath = std::move(program_path);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && !arg.empty() && arg[0] == '-')
            continue;
        start.m_strFile = Utf8ToUtf16(arg);
        break;
    }
    return start;
}

CQuillmereApp::CQuillmereApp(CQuillmereStart start) : m_Start(std::move(start)) {}

CQuillmereApp::~CQuillmereApp() = default;

bool CQuillmereApp::OnInit() {
    SetAppName("quillmere");
    // The window class a running editor is known by.
    SetClassName(CMainFrame::kInstanceName);
    wxInitAllImageHandlers();
    kv::ui::InstallInputAfterIdle();
    kv::ui::InstallModalDialogEnding();
    // The document may ask its first questions before the window exists:
    // SIGTERM is handled from there on.
    SetSignalHandler(SIGTERM, OnSigTerm);
    kv::ui::InstallWxPromptBackend();
    kv::ui::InstallWxHelpBackend();
    kv::ui::InstallWxFileBackend();
    kv::ui::InstallWxFolderBackend();

    m_pUi = std::make_unique<CQuillmereUi>(QuillmereHelpBook(m_Start.m_strProgramPath));
    // The document reads both books before any window exists.
    m_pDoc = std::make_unique<CQuillmereDoc>(*m_pUi, m_Start.m_strFile);
    m_pFrame = new CMainFrame(*m_pUi, m_pDoc.get());
    if (!m_pFrame->IsCreatedWhole()) {
        std::fprintf(stderr,
                     "quillmere: the window could not be made from the program's "
                     "resources (%s)\n",
                     CQuillmereLanguage::Library() ? CQuillmereLanguage::Library()->path().c_str()
                                                   : "built-in");
        m_pFrame->Destroy();
        m_pFrame = nullptr;
        return false;
    }
    m_pFrame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetWindow() == m_pFrame)
            m_pFrame = nullptr;
        e.Skip();
    });
    SetTopWindow(m_pFrame);
    // Whoever sees the window may already ask it to close or to come
    // forward: the channel is there before it shows.
    m_pListener = std::make_unique<kv::instance::InstanceListener>(
        CMainFrame::kInstanceName, kv::instance::InstanceListener::Answering{},
        [this](const std::string& command) { return Answer(command); });
    m_pFrame->Show();
    // A SIGTERM that came before the window was there closes it now.
    if (m_bTerminated)
        CallAfter([this] { OnTerminate(); });
    return true;
}

std::string CQuillmereApp::Answer(const std::string& command) {
    if (command == kv::instance::kRaiseCommand) {
        CallAfter([this] {
            if (m_pFrame)
                m_pFrame->RaiseFromSecondStart();
        });
        return "ok";
    }
    if (command != kCloseIfSavedCommand)
        return "";
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    CallAfter([this, answer] {
        // A window that is gone already has nothing left to lose.
        answer->set_value(m_pFrame ? m_pFrame->CloseIfSaved(m_pUi->OpenModalDialogs() > 0) : 1);
    });
    // The user-interface thread answers between two events; a program on
    // its way out answers nothing.
    for (int waited = 0; waited < 4000; waited += 50) {
        if (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return std::to_string(result.get());
        if (m_bExiting)
            return "";
    }
    return "";
}

int CQuillmereApp::DoMessageBox(void* owner, uint32_t id, const std::u16string& text,
                                uint32_t style) {
    return kv::ui::ShowPrompt(kv::ui::MakePrompt(
        id, Utf16ToUtf8(text), Utf16ToUtf8(AdrLoadString(adr_string::kAppTitle)), style, owner));
}

void CQuillmereApp::OnTerminate() {
    // A close under way asks its question once: a second close would ask
    // it again.
    if (m_pFrame && m_pFrame->IsClosing())
        return;
    // The window is closed only from the main loop: closed from inside a
    // dialog's loop, it would be deleted under the dialog running over it.
    kv::ui::EndModalDialogs([this] {
        m_bTerminated = m_pFrame == nullptr;
        if (m_pFrame && !m_pFrame->IsClosing())
            m_pFrame->Close();
        // The signal reaches us through the toolkit's watch on a pipe, which
        // starts no idle pass; the closed window is deleted, and the run
        // ends, only in one, and on a quiet display no event would start it.
        wxWakeUpIdle();
    });
}

int CQuillmereApp::OnExit() {
    m_bExiting = true;
    m_pListener.reset();
    // The document writes the column layout and the last file name.
    m_pDoc.reset();
    m_pUi.reset();
    kv::ui::SetGuiFolderBackend(nullptr);
    kv::ui::SetGuiFileBackend(nullptr);
    kv::ui::SetGuiHelpBackend(nullptr);
    kv::ui::SetGuiPromptBackend(nullptr);
    return wxApp::OnExit();
}

int QuillmereMain(int argc, char** argv) {
    // Answered before the instance check and the display: a packager's or a
    // user's question about the program starts no editor.
    if (std::optional<int> answered = kv::AnswerStandardOptions(
            std::vector<std::string>(argv + 1, argv + argc), "quillmere", kUsage))
        return *answered;
    const CQuillmereStart start = ParseQuillmereCommandLine(argc, argv, kv::paths::program_path());
    kv::instance::SingleInstanceMutex mutex(CMainFrame::kInstanceName);
    if (mutex.AlreadyExists()) {
        // The running editor comes forward; this start opens nothing.
        kv::instance::SendInstanceCommand(CMainFrame::kInstanceName, kv::instance::kRaiseCommand);
        return 0;
    }
    CQuillmereLanguage::Load(start.m_strProgramPath);
    auto* app = new CQuillmereApp(start);
    wxApp::SetInstance(app);
    int wx_argc = 1;
    char name[] = "quillmere";
    char* wx_argv[] = {name, nullptr};
    // wxEntryStart deletes the application itself when it fails, and
    // wxEntryCleanup when the run is over.
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "quillmere: cannot open the display\n");
        return 1;
    }
    int code = 1;
    if (wxTheApp->CallOnInit())
        code = wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    CQuillmereLanguage::Install(nullptr, 1033);
    return code;
}
