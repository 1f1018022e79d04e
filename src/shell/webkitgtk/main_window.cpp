#include "shell/webkitgtk/main_window.h"

#include <cmath>

#include "shell/local_origin.h"
#include "shell/present_window.h"
#include "shell/webkitgtk/gobject_ptr.h"
#include "shell/webkitgtk/storage_notice.h"

namespace vantrel::shell::gtk {
namespace {

// Only the page's own origin may be shown: any navigation elsewhere, in any frame or a new
// window, is refused, so no other content can reach the page's way to native commands.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Other decisions, such as those on responses, get FALSE, which leaves them to WebKit's
    // default handling; TRUE at the end tells WebKit that the decision is already made.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // A new-window request is refused even for a local address, and so is a request without an
    // address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_local_address(uri))
        return FALSE;  // the default: use it
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    // The size has to match because the pixbuf reads width * 4 bytes for each row: a 32 by 32 icon
    // needs 4096 bytes. On a mismatch the window's icon is left unset.
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4 || icon.width == 0) return;
    // The pixels are wrapped, not copied, so icon.rgba must stay alive and unchanged as long as
    // GTK holds the pixbuf.
    GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width) * 4));
    gtk_window_set_icon(window, pixbuf.get());
}

struct WindowFunctions {
    bool resizable, minimizable, maximizable, closable;
};

// The frame's buttons follow the window's settings once it has a system window.
void on_realize(GtkWidget* widget, gpointer data) {
    // GTK's own realize handler runs first, so the widget's GdkWindow exists by now; before that
    // there is nothing to set the functions on.
    const auto* f = static_cast<const WindowFunctions*>(data);
    int functions = GDK_FUNC_MOVE;
    if (f->resizable) functions |= GDK_FUNC_RESIZE;
    if (f->minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (f->maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (f->closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

// The compositor redraws only what changed in a frame, not the whole view. Without it an
// animation as small as the empty state's icon recomposites every layer on every frame, the
// blurred glass panels included; with a software GL (virtual machines, remote desktops) that
// keeps several cores busy while the window merely sits open. The look is the same either way.
// A WebKit without this feature keeps its default.
void composite_only_damage(WebKitSettings* settings) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

bool debug_build() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

}  // namespace

Result<std::unique_ptr<OpenWindow>, std::string> open_window(const WindowConfig& config, const WindowParts& parts,
                                                             InvokeTarget route) {
    auto open = std::make_unique<OpenWindow>();
    open->label = config.label;

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(debug_build()));
    // Despite its name, WebKit writes the page's console lines to the standard error.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    composite_only_damage(settings);

    GtkWidget* view_widget = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", parts.web_context, "user-content-manager", content.get(), "settings",
        settings, "is-controlled-by-automation", parts.controlled_by_automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    if (view_widget == nullptr) return Err(std::string("the web view could not be created"));
    open->view = WEBKIT_WEB_VIEW(view_widget);

    route.window_label = config.label;
    route.view = open->view;
    open->invoke = std::make_unique<InvokeTarget>(std::move(route));
    install_invoke_bridge(content.get(), open->invoke.get());
    announce_storage(content.get(), parts.web_context);
    g_signal_connect(open->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

    GtkWidget* window_widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    open->window = GTK_WINDOW(window_widget);
    GtkWindow* window = open->window;
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(std::lround(config.width)),
                                static_cast<int>(std::lround(config.height)));
    if (config.min_width || config.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(std::lround(config.min_width.value_or(0)));
        hints.min_height = static_cast<int>(std::lround(config.min_height.value_or(0)));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, TRUE);
    gtk_window_set_focus_on_map(window, config.focus);
    if (config.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (config.x && config.y) {
        gtk_window_move(window, static_cast<int>(std::lround(*config.x)), static_cast<int>(std::lround(*config.y)));
    }
    if (parts.icon != nullptr) set_icon(window, *parts.icon);
    auto* functions = new WindowFunctions{config.resizable, config.minimizable, config.maximizable, config.closable};
    g_signal_connect_data(window_widget, "realize", G_CALLBACK(on_realize), functions,
                          [](gpointer p, GClosure*) { delete static_cast<WindowFunctions*>(p); }, GConnectFlags(0));

    gtk_container_add(GTK_CONTAINER(window_widget), view_widget);
    webkit_web_view_load_uri(open->view, local_url(config.url).c_str());

    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (config.visible) {
        gtk_widget_show_all(window_widget);
        if (config.focus) gtk_window_present(window);
    } else {
        gtk_widget_realize(window_widget);
    }
    return open;
}

WindowFacts read_window_facts(const OpenWindow& open) {
    WindowFacts facts;
    const char* title = gtk_window_get_title(open.window);
    facts.title = title != nullptr ? title : "";
    // GTK reports logical pixels; the scale factor makes them physical, so 800 by 600 at scale 2
    // becomes 1600 by 1200.
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(open.window));
    GtkAllocation content{};
    gtk_widget_get_allocation(GTK_WIDGET(open.view), &content);
    facts.inner = {static_cast<long>(content.width) * scale, static_cast<long>(content.height) * scale};
    // Stays the answer when the window has no system window yet, and so no frame to measure.
    facts.outer = facts.inner;
    if (GdkWindow* system_window = gtk_widget_get_window(GTK_WIDGET(open.window))) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(system_window, &frame);
        facts.outer = {static_cast<long>(frame.width) * scale, static_cast<long>(frame.height) * scale};
    }
    return facts;
}

}  // namespace vantrel::shell::gtk

namespace vantrel::shell {

void present_windows() {
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item != nullptr; item = item->next) {
                GtkWindow* window = GTK_WINDOW(item->data);
                if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
            }
            g_list_free(toplevels);
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace vantrel::shell
