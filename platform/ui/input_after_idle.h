// Input events that reach the toolkit one idle pass apart.
//
// GTK 3 reports the focus to assistive technology from its accessibility
// layer's focus tracker, which every GTK program carries whatever the
// environment says. The tracker notes a selected menu item and reports it
// from an idle callback (G_PRIORITY_DEFAULT_IDLE); while that report waits it
// keeps one slot for an item of the noted item's submenu, and it aborts the
// program ("gail_focus_notify_when_idle: code should not be reached") when a
// second report for that submenu comes before the idle has run: an item whose
// submenu opens ("alt+t p") and then gets the selection back from that
// submenu ("e" moving from "Fax" to "E-Mail" deselects "Fax"). The display's
// events are dispatched at G_PRIORITY_DEFAULT, above any idle, so the idle
// is starved whenever keys queue up: a held arrow key, a busy machine, a
// display server that hands over several keys at once.
//
// InstallInputAfterIdle makes the source that dispatched an input event
// (keys, buttons, pointer motion and crossing, scrolling, touch) wait until
// the idle work of the tracker's priority and above has run before it
// dispatches again, as it does at a person's pace. Nothing is removed,
// copied or reordered: the events stay in the display's queue in their
// order, and every focus report still reaches assistive technology, in
// the order of the selections.
#pragma once

namespace kv::ui {

// Call on the user-interface thread once the toolkit has been initialised
// (from the application's OnInit); later calls do nothing. False when the
// process has no GTK widget type to watch.
bool InstallInputAfterIdle();

} // namespace kv::ui
