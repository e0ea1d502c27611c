#include <gtk/gtk.h>

#include "app/file_dialog.h"

#include <memory>
#include <string>

#include "shell/main_thread.h"

namespace brivanta::app {

namespace {

struct PendingPick {
    playlists::PickAnswer answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingPick> pending(static_cast<PendingPick*>(data));
    std::optional<std::filesystem::path> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = std::filesystem::path(name);
            g_free(name);
        }
    }
    pending->answer(std::move(path));
    g_object_unref(dialog);
}

void show_dialog(playlists::PickAnswer answer) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(playlists::kPickerTitle, nullptr,
                                                               GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), new_playlist_filter());
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    auto* pending = new PendingPick{std::move(answer)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

GtkFileFilter* new_playlist_filter() {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, playlists::kPickerFilterName);
    for (const std::string& pattern : playlists::picker_patterns()) gtk_file_filter_add_pattern(filter, pattern.c_str());
    return filter;
}

playlists::FilePicker gtk_file_picker() {
    playlists::FilePicker picker;
    picker.show = [](playlists::PickAnswer answer) -> Status {
        shell::run_on_main_thread([answer = std::move(answer)]() mutable { show_dialog(std::move(answer)); });
        return {};
    };
    return picker;
}

}  // namespace brivanta::app
