# Moves the X pointer as a mouse does (XTest), or tells whether the pointer shows (XFixes):
# the end-to-end tests use it where the page's own synthetic pointer would not reach the
# window under the pointer. Usage: xpointer.py move X Y | xpointer.py shows
import ctypes, sys, time
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x11.XOpenDisplay(None))
if not display.value:
    sys.exit("no X display")
if sys.argv[1] == "move":
    xtst = ctypes.CDLL("libXtst.so.6")
    x, y = int(sys.argv[2]), int(sys.argv[3])
    # Two steps, as a hand moves: the last one ends at (x, y).
    for dx, dy in ((-20, -10), (0, 0)):
        xtst.XTestFakeMotionEvent(display, -1, x + dx, y + dy, 0)
        x11.XFlush(display)
        time.sleep(0.05)
elif sys.argv[1] == "shows":
    class CursorImage(ctypes.Structure):
        _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                    ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort), ("cursor_serial", ctypes.c_ulong),
                    ("pixels", ctypes.POINTER(ctypes.c_ulong)), ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("no cursor image")
    c = image.contents
    # A hidden pointer is an image without one visible (non-transparent) pixel.
    print("true" if any(c.pixels[i] >> 24 for i in range(c.width * c.height)) else "false")
    x11.XFree(image)
x11.XCloseDisplay(display)
