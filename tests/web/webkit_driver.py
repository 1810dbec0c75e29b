#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Drives a WebKitGTK view for the page's tests: one JSON command a line on
# stdin, one JSON answer a line on stdout ({"id", "result"} or {"id",
# "error"}). Needs an X display (the tests run under Xvfb).
import json
import os
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

# Uncaught errors and refused promises, kept for the tests to read.
ERRORS_SCRIPT = """
window.__pageErrors = [];
addEventListener('error', (e) => __pageErrors.push(String(e.message)));
addEventListener('unhandledrejection', (e) => __pageErrors.push(String(e.reason && e.reason.message || e.reason)));
"""


class Driver:
    def __init__(self, profile):
        data = WebKit2.WebsiteDataManager(base_data_directory=os.path.join(profile, 'data'),
                                          base_cache_directory=os.path.join(profile, 'cache'))
        context = WebKit2.WebContext.new_with_website_data_manager(data)
        content = WebKit2.UserContentManager()
        content.add_script(WebKit2.UserScript.new(ERRORS_SCRIPT, WebKit2.UserContentInjectedFrames.ALL_FRAMES,
                                                  WebKit2.UserScriptInjectionTime.START, None, None))
        self.view = WebKit2.WebView(web_context=context, user_content_manager=content)
        settings = self.view.get_settings()
        settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
        settings.set_enable_write_console_messages_to_stdout(False)
        self.window = Gtk.Window()
        self.window.set_default_size(1024, 768)
        self.window.add(self.view)
        self.window.show_all()
        self.loading = None
        self.view.connect('load-changed', self.load_changed)
        GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, self.command)

    def answer(self, cid, result=None, error=None):
        msg = {'id': cid, 'error': error} if error is not None else {'id': cid, 'result': result}
        sys.stdout.write(json.dumps(msg) + '\n')
        sys.stdout.flush()

    def load_changed(self, view, event):
        if event == WebKit2.LoadEvent.FINISHED and self.loading is not None:
            cid, self.loading = self.loading, None
            self.answer(cid)

    def command(self, fd, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        msg = json.loads(line)
        cid, cmd = msg['id'], msg['cmd']
        try:
            if cmd == 'goto':
                self.loading = cid
                self.view.load_uri(msg['url'])
            elif cmd == 'reload':
                self.loading = cid
                self.view.reload_bypass_cache()
            elif cmd == 'eval':
                self.evaluate(cid, msg['expression'])
            elif cmd == 'size':
                self.window.resize(msg['width'], msg['height'])
                self.answer(cid)
            elif cmd == 'screenshot':
                self.screenshot(cid, msg['file'])
            elif cmd == 'xid':
                self.answer(cid, self.window.get_window().get_xid())
            else:
                self.answer(cid, error='no command ' + cmd)
        except Exception as err:  # an answer for every command, whatever failed
            self.answer(cid, error=str(err))
        return True

    def evaluate(self, cid, expression):
        body = 'return (async () => JSON.stringify(await (%s)))();' % expression

        def done(view, res):
            try:
                value = view.call_async_javascript_function_finish(res)
                self.answer(cid, None if value.is_undefined() else value.to_string())
            except GLib.Error as err:
                self.answer(cid, error=err.message)
        self.view.call_async_javascript_function(body, -1, None, None, None, None, done)

    # The view's pixels as the X server shows them.
    def screenshot(self, cid, file):
        a = self.view.get_allocation()
        pixbuf = Gdk.pixbuf_get_from_window(self.view.get_window(), a.x, a.y, a.width, a.height)
        pixbuf.savev(file, 'png', [], [])
        self.answer(cid)


if __name__ == '__main__':
    Driver(sys.argv[1])
    sys.stdout.write(json.dumps({'ready': True}) + '\n')
    sys.stdout.flush()
    Gtk.main()
