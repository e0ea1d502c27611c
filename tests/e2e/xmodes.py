# Adds display modes of the screen's size at the given refresh rates to the Xvfb output, for
# as long as this program runs (the X server drops them when it disconnects): the end-to-end
# tests watch the program switch to one of them and back. Usage: xmodes.py WIDTH HEIGHT HZ...
# It prints "ready" once the modes are there and ends when its standard input closes.
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xrr = ctypes.CDLL("libXrandr.so.2")
class ModeInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint), ("dotClock", ctypes.c_ulong),
                ("hSyncStart", ctypes.c_uint), ("hSyncEnd", ctypes.c_uint), ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint),
                ("vSyncStart", ctypes.c_uint), ("vSyncEnd", ctypes.c_uint), ("vTotal", ctypes.c_uint),
                ("name", ctypes.c_char_p), ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]
class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong)), ("nmode", ctypes.c_int), ("modes", ctypes.c_void_p)]
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xrr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(ScreenResources)
xrr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xrr.XRRCreateMode.restype = ctypes.c_ulong
xrr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ModeInfo)]
xrr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x11.XOpenDisplay(None)
root = x11.XDefaultRootWindow(d)
res = xrr.XRRGetScreenResourcesCurrent(d, root)
out = res.contents.outputs[0]
w, h = int(sys.argv[1]), int(sys.argv[2])
for hz in [int(a) for a in sys.argv[3:]]:
    name = f"brivanta-e2e-{hz}".encode()
    info = ModeInfo(width=w, height=h, hSyncStart=w + 48, hSyncEnd=w + 176, hTotal=w + 352, vSyncStart=h + 3, vSyncEnd=h + 9, vTotal=h + 68)
    info.dotClock = hz * info.hTotal * info.vTotal
    info.name = name
    info.nameLength = len(name)
    mid = xrr.XRRCreateMode(d, root, ctypes.byref(info))
    xrr.XRRAddOutputMode(d, out, mid)
x11.XSync(d, 0)
print("ready", flush=True)
sys.stdin.read()
