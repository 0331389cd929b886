# SPDX-License-Identifier: Zlib
"""Reads desktop entries as GLib does, for the end-to-end tests of the tool.

Run with Debian's /usr/bin/python3, which has the GLib bindings. Reads a JSON
list of {"entry": path, "record": path} from stdin and writes one JSON result
per entry to stdout: for an application entry, its Exec= split into words by
g_shell_parse_argv, its Path=, whether GDesktopAppInfo loads it, its name, and
whether launching it succeeded (the launched program writes the record file;
the caller reads it); for a link entry, its name and the path of its URL as
GLib decodes it.
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402


def read(entry, record):
    keys = GLib.KeyFile()
    keys.load_from_file(entry, GLib.KeyFileFlags.NONE)
    group = GLib.KEY_FILE_DESKTOP_GROUP
    kind = keys.get_string(group, GLib.KEY_FILE_DESKTOP_KEY_TYPE)
    result = {"type": kind, "name": keys.get_locale_string(group, "Name", None)}
    if kind == "Link":
        url = keys.get_string(group, GLib.KEY_FILE_DESKTOP_KEY_URL)
        result["path"] = Gio.File.new_for_uri(url).get_path()
        return result
    result["argv"] = GLib.shell_parse_argv(keys.get_string(group, GLib.KEY_FILE_DESKTOP_KEY_EXEC))[1]
    result["folder"] = keys.get_string(group, GLib.KEY_FILE_DESKTOP_KEY_PATH)
    try:
        info = Gio.DesktopAppInfo.new_from_filename(entry)
    except TypeError:  # the bindings raise where the constructor returns NULL
        info = None
    result["loaded"] = info is not None
    if info is not None:
        result["name"] = info.get_name()
        context = Gio.AppLaunchContext()
        context.setenv("RECORD", record)
        result["launched"] = info.launch([], context)
    return result


def main():
    requests = json.load(sys.stdin)
    json.dump([read(r["entry"], r["record"]) for r in requests], sys.stdout)


if __name__ == "__main__":
    main()
