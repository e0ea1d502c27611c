// The peer of the start-up benchmark: a bare GTK window with one WebKitGTK web view that
// loads an empty page and answers one script message with a reply. It takes part in an
// automation session (--automation) under the application name "bare", so the benchmark
// drives it exactly as it drives the program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

static WebKitWebView* g_view = nullptr;

static WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) { return g_view; }

static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "bare");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
    g_signal_connect(session, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { gtk_main_quit(); }),
                     nullptr);
}

static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, message);
    return TRUE;
}

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation = automation || std::strcmp(argv[i], "--automation") == 0;
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message), nullptr);
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                          nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    webkit_web_view_load_html(g_view, "<!doctype html><html><body></body></html>", "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
