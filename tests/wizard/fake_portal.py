"""Stand-in for the desktop portal's file chooser on a private session bus.

    fake_portal.py DIR

Owns org.freedesktop.portal.Desktop, answers FileChooser.OpenFile with a
request object and sends that request's Response once the file DIR/answer
exists: "cancel" as cancelled, anything else as the one chosen path. Writes
DIR/ready once it is on the bus. Needs Debian's python3-dbus and python3-gi.
"""
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

DIR = sys.argv[1]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class FileChooser(dbus.service.Object):
    requests = []

    @dbus.service.method("org.freedesktop.portal.FileChooser", in_signature="ssa{sv}", out_signature="o",
                         sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        token = str(options.get("handle_token", "t"))
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        request = Request(bus, path)
        self.requests.append(request)
        answer = os.path.join(DIR, "answer")

        def respond():
            if not os.path.exists(answer):
                return True
            with open(answer, encoding="utf-8") as f:
                text = f.read().strip()
            if text == "cancel":
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                uris = dbus.Array(["file://" + text], signature="s")
                request.Response(dbus.UInt32(0), dbus.Dictionary({"uris": uris}, signature="sv"))
            os.rename(answer, answer + ".sent")
            return False

        GLib.timeout_add(10, respond)
        return dbus.ObjectPath(path)


FileChooser(bus, "/org/freedesktop/portal/desktop")
with open(os.path.join(DIR, "ready"), "w") as f:
    f.write("ok\n")
GLib.MainLoop().run()
