// CVydTreeView: the category tree, the left pane of the main window. Six
// fixed items (1 Address Books; 2 Printer Address Book with 3 Fax, 4 E-Mail
// and 5 Server under it; 6 PC Fax Address Book), never collapsed; their
// pictures follow whether the printer book is there. Selecting one makes
// the list show it; its context menus and double clicks make new records.
#pragma once

#include <wx/treectrl.h>

#include <array>
#include <memory>

#include "AddressBook/doc/doc_ui.h"

class CMainFrame;

class CVydTreeView : public wxTreeCtrl, public CDocTreeView {
public:
    // Image indexes: the printer book's items when it is there (1-4) and when
    // it is not (6-9); 0 the root, 5 the PC-fax book.
    static constexpr int kOfflineImageBase = 6;

    CVydTreeView(wxWindow* parent, CMainFrame& frame);

    // The initial update: the six items, the pictures, both parents expanded.
    void OnInitialUpdate();

    // CDocTreeView
    int GetSelectedCategory() override;
    void SelectCategory(int category) override { GetCategoryItem(category); }
    void UpdateCategoryImages() override;

    int GetItemCategory(const wxTreeItemId& item) const;
    // Selects the item of category 1-6; other codes do nothing.
    void GetCategoryItem(int category);
    wxTreeItemId CategoryItem(int category) const;
    // The widest right edge of the items' texts plus 5, in client co-ordinates.
    int GetFitWidth();

    // The context menu for a request at screen (wxDefaultPosition: from the
    // keyboard): the menu, where it opens (client co-ordinates) and the item
    // it is for; null when there is none. The item becomes the one of the
    // last context menu and is selected.
    std::unique_ptr<wxMenu> BuildContextMenu(const wxPoint& screen, wxPoint& at);
    // The item of the last context menu's category, 7 before any.
    int LastMenuCategory() const { return GetItemCategory(m_LastMenuItem); }

private:
    void OnSelChanged(wxTreeEvent& event);
    void OnCollapsing(wxTreeEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnTreeCommand(wxCommandEvent& event);
    void ShowContextMenu(const wxPoint& screen);
    bool PrinterPresent() const;
    // Sends command id as the menus do.
    void Send(int id);

    CMainFrame& m_Frame;
    std::array<wxTreeItemId, 6> m_Items;
    wxTreeItemId m_LastMenuItem;
    wxPoint m_LastMenuPoint;
};
