// CMainFrame: the editor's only top-level window, titled "Brindlecote". Two
// bars managed by wxAuiManager (toolbar 128 and the search bar CTpDlgBar),
// a status bar, and three panes in nested splitters: the category tree on
// the left, the record list above the detail pane on the right. It places
// itself from the profile and saves its placement, pane sizes and bars when
// it closes; it routes every command id to the active view, the document,
// itself and the application, in that order, and their enabling likewise.
#pragma once

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/splitter.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AddressBook/doc/doc_ui.h"
#include "AddressBook/ui/frame_profile.h"

class CQuillmereDoc;
class CQuillmereUi;
class CTpDlgBar;
class CVydDetailView;
class CVydListView;
class CVydTreeView;
class wxAuiToolBar;
class wxAuiToolBarEvent;

// The outer splitter: a double click on its sash fits the tree pane to the
// tree's widest text instead of unsplitting.
class CVydSplitterWnd : public wxSplitterWindow {
public:
    CVydSplitterWnd(wxWindow* parent, std::function<void()> on_double_click);
    void OnDoubleClickSash(int x, int y) override;

private:
    std::function<void()> on_double_click_;
};

class CMainFrame : public wxFrame, public CDocFrame {
public:
    // The window title and the class name a running editor is found by.
    static constexpr const char* kInstanceName = "Brindlecote Pelvorant M5570 QD";

    // Makes the bars and panes and places the window; the document (may be
    // null) is the one the views show. Check IsCreatedWhole() after.
    CMainFrame(CQuillmereUi& ui, CQuillmereDoc* doc);
    ~CMainFrame() override;

    bool IsCreatedWhole() const { return m_bCreated; }
    CQuillmereDoc* GetDocument() const { return m_pDoc; }

    // CDocFrame
    CDocListView* GetListView() override;
    CDocTreeView* GetTreeView() override;
    View GetActiveView() override { return m_ActiveView; }
    void* GetWindow() override { return this; }

    CVydListView* ListView() const { return m_pListView; }
    CVydTreeView* TreeView() const { return m_pTreeView; }
    CVydDetailView* DetailView() const { return m_pDetailView; }
    CVydSplitterWnd* OuterSplitter() const { return m_pOuter; }
    wxSplitterWindow* InnerSplitter() const { return m_pInner; }
    wxAuiToolBar* ToolBar() const { return m_pToolBar; }
    CTpDlgBar* SearchBar() const { return m_pSearchBar; }
    wxAuiManager& Aui() { return m_Aui; }

    // The search box's text, which the list filters its rows by.
    std::u16string GetSearchText() const;
    // Writes the status line.
    void SetStatusText16(const std::u16string& text);

    // The "New" context menu of a tree category into target (loaded with
    // menu 175 first); false when the category has none.
    bool BuildNewMenu(std::unique_ptr<wxMenu>& target, int category, bool device_data,
                      bool without_paste);
    // Copies every item of source, submenus recursively, into target in
    // front of the item of command before (0: at the end); false at the
    // first item that cannot be put in.
    static bool CopyMenuItems(int before, wxMenu& target, const wxMenu& source);
    // The submenu at position index of menu, taken out of it so that it can
    // pop up on its own; null when there is none.
    static std::unique_ptr<wxMenu> TakeSubMenu(wxMenu* menu, size_t index);

    // Whether the document's copy buffer may be pasted into category now.
    bool PasteEnabled(int category);
    // Sets the tree column to the tree's widest text (at least 10 pixels).
    void FitTree();
    // The answer to "close-if-saved": 0 while a book has unsaved changes or
    // a modal dialog is open (the user is typing in it), else 1 after
    // asking the window to close.
    int CloseIfSaved(bool modal_dialog_open);
    // True from the start of the window's close: while its question about
    // unsaved changes is open, and once it has closed, until it is deleted.
    bool IsClosing() const { return m_bClosing || m_bClosed; }
    // Brings the window to the front, restored when it is minimised.
    void RaiseFromSecondStart();
    // Makes the pane the active view and gives it the focus.
    void ActivateView(View view);

    // The values written at close, as they stand now.
    CWindowPlacement CurrentPlacement() const;
    CPaneSize TreePaneSize() const;
    CPaneSize ListPaneSize() const;

    // Routing of one command id; true when someone handled it.
    bool RouteCommand(int id);

private:
    bool CreateBars();
    bool CreatePanes();
    void PlaceWindow(const std::optional<CFrameProfile::Saved>& saved);
    // The window's width with the list pane as wide as the list's columns
    // side by side, the rest of the window as laid out now.
    int FirstViewWidth() const;
    void ShowDropDown(int id, wxAuiToolBar* bar);

    void OnMenu(wxCommandEvent& event);
    void OnUpdateUi(wxUpdateUIEvent& event);
    void OnToolDropDown(wxAuiToolBarEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnChildFocus(wxChildFocusEvent& event);
    // Makes pane the active view whenever it or a window inside it takes
    // the focus or a mouse button press.
    void TrackActivation(wxWindow* pane, View view);
    void OnSearchChanged(wxCommandEvent& event);
    void OnMoveOrSize();
    // Gives the tree pane width back when the splitter narrowed it for a
    // window narrower than it, until the user moves the sash.
    void KeepTreeWidth(int width);
    void OnSysColourOrFont();

    CQuillmereUi& m_Ui;
    CQuillmereDoc* m_pDoc;
    bool m_bCreated = false;
    bool m_bClosing = false;
    bool m_bClosed = false;
    wxAuiManager m_Aui;
    wxAuiToolBar* m_pToolBar = nullptr;
    CTpDlgBar* m_pSearchBar = nullptr;
    int m_bSearchBarShown = 1;
    int m_bToolBarShown = 1;
    CFrameProfile m_Profile;
    CVydDetailView* m_pDetailView = nullptr;
    CVydListView* m_pListView = nullptr;
    CVydTreeView* m_pTreeView = nullptr;
    wxSplitterWindow* m_pInner = nullptr;
    CVydSplitterWnd* m_pOuter = nullptr;
    View m_ActiveView = View::kList;
    // The tree pane's width as set, 0 once the user moved the sash; whether
    // a narrow window has narrowed it.
    int m_nTreeWidth = 0;
    bool m_bTreeNarrowed = false;
    bool m_bKeepingTree = false;
    // The window's rectangle while neither maximised nor minimised.
    CProfileRect m_rcNormal;
};
