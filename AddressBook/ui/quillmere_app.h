// CQuillmereApp: the editor's application. Between the process start and
// the first shown window: one instance per user (a second start raises the
// first and ends), the language library, the document (which reads the
// PC-fax book and the device's), then the main window with its panes. The
// running editor answers the instance socket's "raise" and
// "close-if-saved", and SIGTERM closes it as its close box does.
#pragma once

#include <wx/app.h>

#include <atomic>
#include <memory>
#include <string>

class CMainFrame;
class CQuillmereDoc;
class CQuillmereUi;

namespace kv::instance {
class InstanceListener;
}

// What the command line names: the program and the first file argument.
struct CQuillmereStart {
    std::string m_strProgramPath;
    std::u16string m_strFile;
};
// The first argument that is no option ("--" ends the options).
CQuillmereStart ParseQuillmereCommandLine(int argc, char** argv, std::string program_path);

inline constexpr const char* kCloseIfSavedCommand = "close-if-saved";

class CQuillmereApp : public wxApp {
public:
    explicit CQuillmereApp(CQuillmereStart start);
    ~CQuillmereApp() override;

    // The start-up after the instance check: false ends the process.
    bool OnInit() override;
    int OnExit() override;

    CMainFrame* Frame() const { return m_pFrame; }
    CQuillmereDoc* Doc() const { return m_pDoc.get(); }
    CQuillmereUi* Ui() const { return m_pUi.get(); }

    // The instance socket's questions, on the listener's thread: "raise"
    // brings the window forward, "close-if-saved" gets the frame's answer.
    std::string Answer(const std::string& command);
    // SIGTERM: the dialogs and message boxes open end as cancelled, then the
    // close sequence; before the window exists, once it is there.
    void OnTerminate();

    // Every message box of the editor's windows: the text (string id, or a
    // text made from it) with the program's title (string 57344, loaded
    // now) as its caption, through the prompt layer. The button pressed.
    static int DoMessageBox(void* owner, uint32_t id, const std::u16string& text, uint32_t style);

private:
    CQuillmereStart m_Start;
    std::unique_ptr<CQuillmereUi> m_pUi;
    std::unique_ptr<CQuillmereDoc> m_pDoc;
    CMainFrame* m_pFrame = nullptr;
    std::unique_ptr<kv::instance::InstanceListener> m_pListener;
    std::atomic<bool> m_bExiting{false};
    // SIGTERM came before the window was made.
    bool m_bTerminated = false;
};

// The whole program: the instance check, the language library and the
// application's run; the process's exit code.
int QuillmereMain(int argc, char** argv);
