"""A world's X server read directly over the protocol (python3-xlib): windows' geometry and
properties as values, not as the text of xwininfo or xprop; and the desktop changed as panels and
screens change it."""

import collections
import os
import subprocess

import Xlib.display
import Xlib.error
import Xlib.ext.randr
import Xlib.protocol.rq
import Xlib.X
import Xlib.Xatom
import Xlib.Xutil

Geometry = collections.namedtuple("Geometry", "x y width height")
SizeHints = collections.namedtuple("SizeHints", "min max")
MWM_FLAGS = ("flags", "functions", "decorations", "input_mode", "status")

# ICCCM's WM_STATE values.
WM_STATES = {0: "Withdrawn", 1: "Normal", 3: "Iconic"}


def _id(window):
    if hasattr(window, "id"):
        return window.id
    return int(window, 0) if isinstance(window, str) else int(window)


class X:
    """One connection to a world's display; window ids as int or as the strings tools print."""

    def __init__(self, display, xauthority=None):
        # python3-xlib finds the cookie through the environment alone.
        if xauthority:
            os.environ["XAUTHORITY"] = xauthority
        self.display = Xlib.display.Display(display)
        self.root = self.display.screen().root

    def close(self):
        try:
            self.display.close()
        except Exception:
            pass          # the server went first

    def _window(self, window):
        return self.root if window is None else self.display.create_resource_object("window", _id(window))

    def _atom(self, name):
        return self.display.intern_atom(name)

    # -- geometry -------------------------------------------------------------

    def geometry(self, window):
        """The window's own area on screen (inside the frame), as xwininfo's absolute corner gives it."""
        w = self._window(window)
        g = w.get_geometry()
        corner = self.root.translate_coords(w, -g.border_width, -g.border_width)
        return Geometry(corner.x, corner.y, g.width, g.height)

    def viewable(self, window):
        try:
            return self._window(window).get_attributes().map_state == Xlib.X.IsViewable
        except Xlib.error.XError:
            return False

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager says it drew, or None."""
        value = self.cardinals(window, "_NET_FRAME_EXTENTS")
        return tuple(value) if len(value) == 4 else None

    def frame(self, window):
        """(left, top, right, bottom) of the window with its frame, or None while the frame is unknown."""
        extents = self.frame_extents(window)
        if extents is None:
            return None
        left, right, top, bottom = extents
        x, y, width, height = self.geometry(window)
        return x - left, y - top, x + width + right, y + height + bottom

    # -- properties -----------------------------------------------------------

    def _property(self, window, name):
        try:
            return self._window(window).get_full_property(self._atom(name), Xlib.X.AnyPropertyType)
        except Xlib.error.XError:
            return None

    def cardinals(self, window, name):
        """A 32-bit property as a list of numbers; empty when the window lacks it."""
        prop = self._property(window, name)
        return [int(v) for v in prop.value] if prop is not None and prop.format == 32 else []

    def atoms(self, window, name):
        """An ATOM[] property, such as _NET_WM_STATE, as the atoms' names."""
        return [self.display.get_atom_name(a) for a in self.cardinals(window, name)]

    def text(self, window, name):
        """A UTF8_STRING or STRING property as text, or None."""
        prop = self._property(window, name)
        if prop is None or prop.format != 8:
            return None
        data = prop.value if isinstance(prop.value, bytes) else prop.value.encode("latin-1")
        kind = self.display.get_atom_name(prop.property_type)
        return data.decode("utf-8" if kind == "UTF8_STRING" else "latin-1", errors="replace")

    def wm_class(self, window):
        """(instance, class) of WM_CLASS, or None."""
        try:
            return self._window(window).get_wm_class()
        except Xlib.error.XError:
            return None

    def size_hints(self, window):
        """The program-specified minimum and maximum sizes of WM_NORMAL_HINTS, None where not given."""
        hints = self._window(window).get_wm_normal_hints()
        if hints is None:
            return SizeHints(None, None)
        return SizeHints((hints.min_width, hints.min_height) if hints.flags & Xlib.Xutil.PMinSize else None,
                         (hints.max_width, hints.max_height) if hints.flags & Xlib.Xutil.PMaxSize else None)

    def motif_hints(self, window):
        """_MOTIF_WM_HINTS by field name, or None when missing or malformed."""
        value = self.cardinals(window, "_MOTIF_WM_HINTS")
        return dict(zip(MWM_FLAGS, value)) if len(value) == 5 else None

    def wm_state(self, window):
        """ICCCM's WM_STATE: "Normal", "Iconic", "Withdrawn", or None."""
        value = self.cardinals(window, "WM_STATE")
        return WM_STATES.get(value[0], str(value[0])) if value else None

    def pid(self, window):
        value = self.cardinals(window, "_NET_WM_PID")
        return value[0] if value else None

    # -- the root -------------------------------------------------------------

    def clients(self):
        """The windows the window manager manages (_NET_CLIENT_LIST)."""
        return self.cardinals(None, "_NET_CLIENT_LIST")

    def active(self):
        value = self.cardinals(None, "_NET_ACTIVE_WINDOW")
        return value[0] if value and value[0] else None

    def managed(self):
        """Whether a window manager has announced itself (_NET_SUPPORTING_WM_CHECK)."""
        return bool(self.cardinals(None, "_NET_SUPPORTING_WM_CHECK"))

    def set_resources(self, text):
        """RESOURCE_MANAGER on the root, as xrdb leaves it."""
        self.root.change_property(self._atom("RESOURCE_MANAGER"), Xlib.Xatom.STRING, 8, text.encode())
        self.display.sync()

    def work_area(self):
        """_NET_WORKAREA: x, y, width and height for each desktop, or None."""
        return tuple(self.cardinals(None, "_NET_WORKAREA")) or None

    def add_panel(self, left, top, width, height, strut):
        """Maps a panel (a dock window) at the place given that reserves strut, its (left, right,
        top, bottom) strips of the screen, along its own length only, as a panel on one screen of
        several does."""
        panel = self.root.create_window(left, top, width, height, 0, self.display.screen().root_depth,
                                        background_pixel=self.display.screen().black_pixel)
        panel.change_property(self._atom("_NET_WM_WINDOW_TYPE"), Xlib.Xatom.ATOM, 32,
                              [self._atom("_NET_WM_WINDOW_TYPE_DOCK")])
        rows, columns = [top, top + height - 1], [left, left + width - 1]
        panel.change_property(self._atom("_NET_WM_STRUT_PARTIAL"), Xlib.Xatom.CARDINAL, 32,
                              list(strut) + rows * 2 + columns * 2)
        panel.change_property(self._atom("_NET_WM_STRUT"), Xlib.Xatom.CARDINAL, 32, list(strut))
        panel.map()
        self.display.sync()
        return panel

    def set_monitors(self, monitors):
        """Makes the screen several (RandR 1.5 monitors, which Qt and window managers take for
        screens): (name, (x, y, width, height)) each, the first on the screen's output."""
        output = self.root.xrandr_get_screen_resources().outputs[0]
        for number, (name, (x, y, width, height)) in enumerate(monitors):
            _SetMonitor(display=self.display.display, opcode=self.display.display.get_extension_major(Xlib.ext.randr.extname),
                        window=self.root, name=self._atom(name), primary=number == 0, automatic=False, x=x, y=y,
                        width=width, height=height, mm_width=width * 254 // 960, mm_height=height * 254 // 960,
                        outputs=[output] if number == 0 else [])
        self.display.sync()
        return [(m.x, m.y, m.width_in_pixels, m.height_in_pixels) for m in self.root.xrandr_get_monitors().monitors]

    def find(self, instance=None, name=None, viewable=True):
        """Ids of the windows whose WM_CLASS instance or _NET_WM_NAME is exactly the one given."""
        found = []

        def walk(w):
            try:
                children = w.query_tree().children
            except Xlib.error.XError:
                return         # gone meanwhile
            for child in children:
                if (instance is None or (self.wm_class(child) or (None,))[0] == instance) \
                        and (name is None or self.text(child, "_NET_WM_NAME") == name) \
                        and (not viewable or self.viewable(child)):
                    found.append(child.id)
                walk(child)
        walk(self.root)
        return found


class _SetMonitor(Xlib.protocol.rq.Request):
    """RRSetMonitor, whose monitor python3-xlib's own request cannot pack."""
    _request = Xlib.protocol.rq.Struct(
        Xlib.protocol.rq.Card8("opcode"), Xlib.protocol.rq.Opcode(43), Xlib.protocol.rq.RequestLength(),
        Xlib.protocol.rq.Window("window"), Xlib.protocol.rq.Card32("name"), Xlib.protocol.rq.Bool("primary"),
        Xlib.protocol.rq.Bool("automatic"), Xlib.protocol.rq.LengthOf("outputs", 2), Xlib.protocol.rq.Int16("x"),
        Xlib.protocol.rq.Int16("y"), Xlib.protocol.rq.Card16("width"), Xlib.protocol.rq.Card16("height"),
        Xlib.protocol.rq.Card32("mm_width"), Xlib.protocol.rq.Card32("mm_height"),
        Xlib.protocol.rq.List("outputs", Xlib.protocol.rq.Card32Obj))


def legacy_name(env, window):
    """(type, text) of WM_NAME as Xlib's own text conversion (xprop's) gives it in UTF-8: compound
    text is what panels decode with that conversion, so it is the reference, not a decoder of ours."""
    line = subprocess.run(["xprop", "-id", str(_id(window)), "WM_NAME"], env=env, capture_output=True,
                          text=True, timeout=60).stdout.splitlines()[:1]
    line = line[0] if line else ""
    kind, _, value = line.partition(") = ")
    if "(" not in kind or not value.startswith('"'):
        return None, line
    return kind.split("(", 1)[1], value[1:-1].encode().decode("unicode_escape").encode("latin-1").decode("utf-8")


class Launcher:
    """What a launcher does for startup notification, on a connection of its own: hands out
    startup ids stamped with the server's time, as a click would, and hears the X messages
    (freedesktop startup-notification) that clients broadcast on the root window."""

    def __init__(self, display):
        self.display = Xlib.display.Display(display)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=Xlib.X.PropertyChangeMask)
        self.begin = self.display.intern_atom("_NET_STARTUP_INFO_BEGIN")
        self.more = self.display.intern_atom("_NET_STARTUP_INFO")
        # Only for the server's time: a property change reports it.
        self.clock = self.root.create_window(-1, -1, 1, 1, 0, 0, Xlib.X.InputOnly,
                                             event_mask=Xlib.X.PropertyChangeMask)
        self.display.sync()
        self.partial = {}      # message window -> the bytes so far
        self.heard = []

    def close(self):
        try:
            self.display.close()
        except Exception:
            pass

    def _take(self, event):
        if event.type == Xlib.X.ClientMessage and event.client_type in (self.begin, self.more):
            key = event.window.id
            if event.client_type == self.begin:
                self.partial[key] = b""
            elif key not in self.partial:
                return         # the rest of a message begun before we listened
            data = self.partial[key] + bytes(event.data[1])
            if b"\0" in data:
                self.heard.append(data[:data.index(b"\0")].decode(errors="replace"))
                del self.partial[key]
            else:
                self.partial[key] = data

    def messages(self):
        """Every whole message heard so far, in order."""
        while self.display.pending_events():
            self._take(self.display.next_event())
        return list(self.heard)

    def new_id(self, name):
        """A startup id as launchers make them, its time the server's now."""
        atom = self.display.intern_atom("ZNATOKUS_E2E_CLOCK")
        self.clock.change_property(atom, Xlib.Xatom.STRING, 8, b"")
        self.display.flush()
        while True:
            event = self.display.next_event()
            if event.type == Xlib.X.PropertyNotify and event.window.id == self.clock.id and event.atom == atom:
                return f"{name}_TIME{event.time}"
            self._take(event)
