// The local import's file-open dialog: GTK's native chooser (the desktop portal's where one
// runs), shown on the event-loop thread with one "Playlist" filter for .m3u and .m3u8 files.
// Start-up hands it to the playlist commands.
#pragma once

#include "playlists/file_picker.h"

namespace brivanta::app {

playlists::FilePicker gtk_file_picker();

}  // namespace brivanta::app
