// X11 protocol errors on the program's own connections are recorded instead of ending the
// process (Xlib's default); errors on other connections (GDK's) still go to the handler that
// was installed before ours.
#pragma once

typedef struct _XDisplay Display;

namespace brivanta::platform {

// Marks a connection as ours (installs the handler on first use).
void own_x_connection(Display* display);
void release_x_connection(Display* display);

// The code of the first error recorded on that connection since the last take, or 0.
int take_x_error(Display* display);

}  // namespace brivanta::platform
