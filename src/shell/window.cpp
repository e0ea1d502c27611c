#include "shell/window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "core/remote_json.h"
#include "shell/answer_envelope.h"
#include "shell/bridge.h"
#include "shell/bridge_script.h"
#include "dispatch/events.h"
#include "shell/main_thread.h"
#include "shell/opener.h"
#include "shell/page_files.h"
#include "platform/memory.h"

namespace brivanta::shell {

namespace {

struct ShellState {
    ShellOptions options;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string script_hash;
    bool fullscreen = false;
    bool exit_ran = false;
    int exit_status = 0;
};

ShellState* g_shell = nullptr;

// Every answer passes the reply: after one of many megabytes (and whatever the command built
// to write it, even when what was sent is small), the freed memory goes back to the system
// instead of staying in the arenas of the threads that held it; and once more a second
// later, when the web view has let go of its own copies of the answer, which it frees after
// the reply has gone.
void give_back_answer_memory() {
    platform::release_free_heap();
    g_timeout_add_seconds(
        1, [](gpointer) -> gboolean {
            platform::release_free_heap();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

class GtkWindowOps final : public WindowOps {
public:
    bool is_fullscreen() override { return g_shell && g_shell->fullscreen; }
    void set_fullscreen(bool on) override {
        if (!g_shell || !g_shell->window) return;
        if (on) gtk_window_fullscreen(GTK_WINDOW(g_shell->window));
        else gtk_window_unfullscreen(GTK_WINDOW(g_shell->window));
    }
};

// Answers one bridge call; may be resolved from any thread, delivered on the GTK thread.
class ScriptReply final : public dispatch::Reply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ScriptReply() override {
        // A reply never answered would leave the page's promise pending for ever.
        if (!answered_.exchange(true)) deliver(R"({"err":"No answer"})");
        release();
    }
    // The tag of the answer the page holds for this same call, if any.
    void set_held_tag(std::string tag) { held_tag_ = std::move(tag); }
    void resolve(ordered_json value) override { send(answer_envelope(value)); }
    void resolve_text(dispatch::JsonText answer) override {
        // A large answer the page kept sends a few bytes, but building it took as much memory
        // as sending it: that is given back all the same.
        const bool large = answer.text.size() >= platform::kLargeAnswerBytes;
        send(text_answer_envelope(std::move(answer.text), held_tag_), large);
    }
    void reject(std::string text) override { send(rejection_envelope(text)); }

private:
    void send(std::string text, bool built_large = false) {
        if (answered_.exchange(true)) return;
        deliver(std::move(text), built_large);
    }
    void deliver(std::string text, bool built_large = false) {
        WebKitScriptMessageReply* reply = webkit_script_message_reply_ref(reply_);
        JSCContext* context = JSC_CONTEXT(g_object_ref(context_));
        auto answer = [reply, context, built_large, text = std::move(text)]() mutable {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
            const size_t size = text.size();
            std::string().swap(text);
            if (built_large || size >= platform::kLargeAnswerBytes) give_back_answer_memory();
        };
        // Synchronous commands answer on the event-loop thread: no need for a round through
        // the loop's queue.
        if (g_main_context_is_owner(g_main_context_default())) answer();
        else run_on_main_thread(std::move(answer));
    }
    void release() {
        WebKitScriptMessageReply* reply = reply_;
        JSCContext* context = context_;
        auto drop = [reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (g_main_context_is_owner(g_main_context_default())) drop();
        else run_on_main_thread(std::move(drop));
    }
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::string held_tag_;
    std::atomic<bool> answered_{false};
};

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!bridge_origin_allowed(uri ? uri : "")) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto answer = answer_page_request(path ? path : "/", g_shell ? g_shell->script_hash : "");
    if (!answer) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, answer.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* body = new std::string(std::move(answer->body));
    GInputStream* stream = g_memory_input_stream_new_from_data(
        body->data(), static_cast<gssize>(body->size()), nullptr);
    // Keep the bytes alive as long as the stream.
    g_object_set_data_full(G_OBJECT(stream), "body", body,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer->content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    answer->content_security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer) {
    auto shared = std::make_shared<ScriptReply>(reply, jsc_value_get_context(message));
    // The call is read under the nesting limit before anything copies or walks it: a deeply
    // nested argument is refused instead of exhausting the stack.
    json parsed;
    // The bridge script sends the call as JSON text; any other value is read as JSON too.
    if (char* text = jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0)) {
        auto read = parse_json_within_depth(text);
        g_free(text);
        if (read) parsed = std::move(*read);
    }
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        shared->reject("Malformed bridge call");
        return TRUE;
    }
    std::string cmd = parsed["cmd"].get<std::string>();
    json args = parsed.contains("args") ? std::move(parsed["args"]) : json::object();
    // The page names the tag of the answer it kept from the same call (see answer_envelope.h).
    if (auto held = parsed.find("held"); held != parsed.end() && held->is_string() &&
                                         plausible_answer_tag(held->get_ref<const std::string&>()))
        shared->set_held_tag(held->get<std::string>());
    const char* uri = g_shell && g_shell->view ? webkit_web_view_get_uri(g_shell->view) : nullptr;
    static GtkWindowOps ops;
    route_bridge_call(g_shell->options.config.permissions, "main", uri ? uri : "", std::move(cmd),
                      std::move(args), shared, ops);
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    std::string target = uri ? uri : "";
    if (navigation_allowed(target)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // A link the user followed to an outside page opens in the system's browser instead.
    if (webkit_navigation_action_is_user_gesture(action) &&
        (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0))
        (void)open_url(target);
    return TRUE;
}

void run_exit_callback() {
    if (!g_shell || g_shell->exit_ran) return;
    g_shell->exit_ran = true;
    if (g_shell->options.exit_callback) g_shell->options.exit_callback();
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    run_exit_callback();
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer) {
    run_exit_callback();
    if (g_shell) {
        g_shell->window = nullptr;
        g_shell->view = nullptr;
    }
    dispatch::set_event_sink(nullptr);
    gtk_main_quit();
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
    if (g_shell) g_shell->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    // A new document starts with no listeners.
    if (event == WEBKIT_LOAD_STARTED) clear_event_listeners();
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
    return g_shell ? g_shell->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "brivanta");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
    // The driver went away: end the program rather than outlive it.
    g_signal_connect(session, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) {
                         if (g_shell && g_shell->window) gtk_widget_destroy(g_shell->window);
                     }),
                     nullptr);
}

// A request to end from outside (SIGTERM, SIGINT, SIGHUP) takes the window's path out.
gboolean on_end_signal(gpointer) {
    request_exit(0);
    return G_SOURCE_CONTINUE;
}

void on_view_close(WebKitWebView*, gpointer) {
    if (g_shell && g_shell->window) gtk_widget_destroy(g_shell->window);
}

void deliver_event(const std::string& event, const ordered_json& payload) {
    run_on_main_thread([event, payload] {
        if (!g_shell || !g_shell->view) return;
        auto script = event_delivery_script(event, payload);
        if (!script) return;
        webkit_web_view_evaluate_javascript(g_shell->view, script->c_str(), -1, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

}  // namespace

GtkWidget* main_window() { return g_shell ? g_shell->window : nullptr; }

void request_exit(int status) {
    run_on_main_thread([status] {
        if (!g_shell) return;
        g_shell->exit_status = status;
        if (g_shell->window) gtk_widget_destroy(g_shell->window);
        else gtk_main_quit();
    });
}

int run_shell(ShellOptions options) {
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr)) return 101;
    // GLib delivers these on the event loop, never inside the signal handler.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_end_signal, nullptr);

    static ShellState state;
    state.options = std::move(options);
    state.script_hash = script_hash_source(kBridgeScript);
    g_shell = &state;
    const shell::WindowConfig& wc = state.options.config.windows.front();

    if (state.options.automation && state.options.automation_channel)
        ::setenv("WEBKIT_INSPECTOR_SERVER", state.options.automation_channel->c_str(), 1);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "brivanta", serve_page_file, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "brivanta");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "brivanta");
    if (state.options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }
    ::unsetenv("WEBKIT_INSPECTOR_SERVER");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "brivanta", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::brivanta",
                     G_CALLBACK(on_script_message), nullptr);
    WebKitUserScript* script = webkit_user_script_new(
        std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content,
                                              "is-controlled-by-automation",
                                              state.options.automation ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(state.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(state.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(state.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(state.view, "close", G_CALLBACK(on_view_close), nullptr);

    state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(state.window), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(state.window), wc.width, wc.height);
    gtk_widget_set_name(state.window, wc.label.c_str());
    g_signal_connect(state.window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(state.window, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(state.window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    gtk_container_add(GTK_CONTAINER(state.window), GTK_WIDGET(state.view));

    dispatch::set_event_sink(deliver_event);
    webkit_web_view_load_uri(state.view, ("brivanta://app/" + wc.page).c_str());
    gtk_widget_show_all(state.window);
    if (state.options.setup_hook) state.options.setup_hook();

    gtk_main();
    run_exit_callback();
    return state.exit_status;
}

}  // namespace brivanta::shell
