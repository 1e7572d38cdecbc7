// The toolkit's widget signals are watched through GObject by their names,
// so that this needs GLib's headers only.
#include "platform/ui/input_after_idle.h"

#include <glib-object.h>

#include <algorithm>
#include <vector>

namespace kv::ui {

namespace {

// The focus tracker's idle runs at G_PRIORITY_DEFAULT_IDLE and, as each of
// its reports can queue the next, may take several passes. The release runs
// just below it, once no idle of that priority is left ready; a held source
// sits below the release until then. wxWidgets' own idle work
// (G_PRIORITY_LOW) stays below both, as it stays below the display's events.
constexpr gint kTrackerPriority = G_PRIORITY_DEFAULT_IDLE;
constexpr gint kReleasePriority = kTrackerPriority + 1;
constexpr gint kHeldPriority = kTrackerPriority + 2;

// What GTK emits for each input event it hands to a widget.
constexpr const char* kInputSignals[] = {
    "key-press-event",      "key-release-event",   "button-press-event",
    "button-release-event", "motion-notify-event", "enter-notify-event",
    "leave-notify-event",   "scroll-event",        "touch-event"};

// A source held below the release, and the priority it goes back to.
struct Hold {
    GSource* source;
    gint priority;
};

// The user-interface thread's holds (signals are emitted there only).
std::vector<Hold*>& Holds() {
    static std::vector<Hold*> holds;
    return holds;
}

gboolean Release(gpointer data) {
    auto* hold = static_cast<Hold*>(data);
    std::vector<Hold*>& holds = Holds();
    holds.erase(std::remove(holds.begin(), holds.end(), hold), holds.end());
    if (!g_source_is_destroyed(hold->source))
        g_source_set_priority(hold->source, hold->priority);
    g_source_unref(hold->source);
    delete hold;
    return G_SOURCE_REMOVE;
}

gboolean OnInput(GSignalInvocationHint*, guint, const GValue*, gpointer) {
    // The source dispatching the event: the display's event source for
    // what comes from the display (also inside a modal dialog's nested
    // loop, where the release runs as well).
    GSource* source = g_main_current_source();
    if (source == nullptr || g_source_is_destroyed(source))
        return TRUE;
    // One event can reach several widgets; the first emission holds.
    for (const Hold* hold : Holds())
        if (hold->source == source)
            return TRUE;
    const gint priority = g_source_get_priority(source);
    // A source already below the release needs no hold (and is never raised).
    if (priority >= kHeldPriority)
        return TRUE;
    auto* hold = new Hold{g_source_ref(source), priority};
    Holds().push_back(hold);
    g_source_set_priority(source, kHeldPriority);
    GSource* release = g_idle_source_new();
    g_source_set_priority(release, kReleasePriority);
    g_source_set_callback(release, Release, hold, nullptr);
    g_source_set_name(release, "[kv] input after idle");
    g_source_attach(release, g_source_get_context(source));
    g_source_unref(release);
    return TRUE;
}

} // namespace

bool InstallInputAfterIdle() {
    static const bool installed = [] {
        const GType widget = g_type_from_name("GtkWidget");
        if (widget == 0)
            return false;
        // The signals exist once the class has been made; it stays made.
        g_type_class_ref(widget);
        bool any = false;
        for (const char* name : kInputSignals)
            if (const guint id = g_signal_lookup(name, widget); id != 0) {
                g_signal_add_emission_hook(id, 0, OnInput, nullptr, nullptr);
                any = true;
            }
        return any;
    }();
    return installed;
}

} // namespace kv::ui
