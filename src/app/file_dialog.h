// The local import's file-open dialog: GTK's native chooser (the desktop portal's where one
// runs), shown on the event-loop thread with one "Playlist" filter for .m3u and .m3u8 files
// in any capitals. Start-up hands it to the playlist commands.
#pragma once

#include "playlists/file_picker.h"

typedef struct _GtkFileFilter GtkFileFilter;

namespace brivanta::app {

playlists::FilePicker gtk_file_picker();

// A new (floating) "Playlist" filter of the dialog.
GtkFileFilter* new_playlist_filter();

}  // namespace brivanta::app
