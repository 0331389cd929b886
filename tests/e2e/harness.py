# SPDX-License-Identifier: Zlib
"""Runs the built programs as processes in scratch directories.

The same cases run natively and under Wine. Each program is started through the
`launch` fixture, which calls CreateProcessA with the program's full path as the
application name and an exact command text, so every byte of the command line
arrives as the test wrote it (a shell, or `wine prog.exe args`, would re-quote).

Environment, set by CTest:
  E2E_MODE        "native" or "wine"
  E2E_BUILD       the build tree that holds the programs and fixtures
  E2E_WINEPREFIX  (wine) the prefix that the test setup created
  E2E_WINEHOME    (wine) the HOME that prefix was made with
and by CI:
  CI              set: a program or package that a test needs and
                  tools/setup.sh installs must be there (require)
"""

import functools
import getpass
import os
import shutil
import subprocess
import tempfile
import time
import unittest

MODE = os.environ.get("E2E_MODE", "native")
BUILD = os.environ.get("E2E_BUILD", "")
WINE = MODE == "wine"

# The marks, pytest's own:
#   native_only, wine_only  the side that a test, a test class or a whole
#                 module (pytestmark = harness.wine_only) is of: the other
#                 side's cases are not collected there (conftest.py), so they
#                 count neither as run nor as skipped, and a marked module is
#                 registered in its side's suites alone (CMakeLists.txt)
#   build_only    the same for the build's options, each True or False:
#                 @harness.build_only(STATIC=False) leaves a test out of a
#                 build whose CMake cache sets STATIC (to no false constant)
# Looked up on use, since a script that only borrows a table of these modules
# (tests/fuzz/seeds.py) runs on a Python without pytest.
MARKS = ("native_only", "wine_only", "build_only")


def __getattr__(name):
    if name not in MARKS:
        raise AttributeError("module 'harness' has no attribute %r" % name)
    import pytest
    return getattr(pytest.mark, name)


@functools.lru_cache(maxsize=None)
def cache_value(name):
    """A variable of the build tree's CMake cache, or None."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


def option(name):
    """Whether the build's CMake cache sets an option (STATIC, SANITIZE...)."""
    value = (cache_value(name) or "").upper()
    return value not in ("", "0", "OFF", "NO", "N", "FALSE", "IGNORE", "NOTFOUND") and \
        not value.endswith("-NOTFOUND")

# Where each program stands in the build tree.
PROGRAMS = {
    "pinlink": "launcher/pinlink",
    "kovra": "marker/kovra",
    "launch": "tests/fixtures/launch",
    "probe": "tests/fixtures/probe",
    "hold": "tests/fixtures/hold",
    "stand-in": "tests/fixtures/stand-in/shortcut",
    "resolve": "tests/fixtures/resolve",
    "shortcut": "shortcut/shortcut",
}


# Debian's own Python, which has the GLib bindings (python3-gi).
GLIB_PYTHON = "/usr/bin/python3"
# The icon theme whose pictures the Linux desktop test looks for.
ADWAITA = "/usr/share/icons/Adwaita/48x48/mimetypes/"


@functools.lru_cache(maxsize=None)
def present(name):
    """Whether a program on PATH, or a package of tools/setup.sh that is no
    program (python3-gi, adwaita-icon-theme), is there."""
    if name == "python3-gi":
        return os.path.exists(GLIB_PYTHON) and subprocess.run(
            [GLIB_PYTHON, "-c", "import gi"], stderr=subprocess.DEVNULL).returncode == 0
    if name == "adwaita-icon-theme":
        return os.path.isdir(ADWAITA)
    return shutil.which(name) is not None


def require(*names):
    """Stops a test that needs programs or packages of tools/setup.sh which
    are not installed: a skip on a developer's machine, a failure that names
    them in CI (CI set), where a package dropped from tools/setup.sh must not
    pass. Every test checks for an outside program here, never on its own."""
    missing = [name for name in names if not present(name)]
    if not missing:
        return
    message = "needs %s (tools/setup.sh installs it)" % ", ".join(missing)
    if os.environ.get("CI"):
        raise AssertionError("missing in CI: " + message)
    raise unittest.SkipTest(message)


@functools.lru_cache(maxsize=None)
def tracing_refused():
    """Why strace cannot trace here (a container may forbid ptrace), or None."""
    done = subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True)
    return None if done.returncode == 0 else "strace may not trace here: " + " ".join(
        done.stderr.decode(errors="replace").split())[:200]


def require_tracing():
    """Stops a test that traces with strace where it cannot: strace missing is
    require's case; ptrace forbidden by the environment is a skip that says so."""
    require("strace")
    refused = tracing_refused()
    if refused:
        raise unittest.SkipTest(refused)


def program(name):
    """The full host path of a built program."""
    path = os.path.join(BUILD, PROGRAMS[name])
    return path + ".exe" if WINE else path


def copy_for_others(scratch, name):
    """A copy of a built program that any user may run, for a test that runs
    it as another user: the build tree may lie in a folder that only its owner
    can enter (a clone in root's home, mode 0700)."""
    folder = os.path.join(scratch.root, "for-others")
    os.makedirs(folder, exist_ok=True)
    os.chmod(scratch.root, os.stat(scratch.root).st_mode & 0o7777 | 0o111)
    os.chmod(folder, 0o755)
    copy = os.path.join(folder, os.path.basename(program(name)))
    shutil.copyfile(program(name), copy)
    os.chmod(copy, 0o755)
    return copy


def as_user(uid, argv, group=None):
    """argv run as the user and group uid, with no supplementary group, or
    with only the group given."""
    groups = "--clear-groups" if group is None else "--groups=%d" % group
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, groups] + list(argv)


@functools.lru_cache(maxsize=None)
def users_refused():
    """Why this process cannot act as other users, or None: it is not root, or
    the kernel refuses setpriv the change of user (a user namespace without
    the other IDs)."""
    if os.geteuid() != 0:
        return "needs root to act as other users"
    done = subprocess.run(as_user(65534, ["true"]), capture_output=True)
    if done.returncode != 0:
        return "setpriv may not change the user here: " + " ".join(
            done.stderr.decode(errors="replace").split())[:200]
    return None


def require_users():
    """Stops a test that acts as other users where it cannot: setpriv missing
    is require's case; no root, or a refusal by the kernel, a skip."""
    if os.geteuid() == 0:
        require("setpriv")
    refused = users_refused()
    if refused:
        raise unittest.SkipTest(refused)


def two_users(cls):
    """Marks a test class that acts as two users: each test starts with
    require_users."""
    set_up = cls.setUp

    def setUp(self):
        require_users()
        set_up(self)

    cls.setUp = setUp
    return cls


def system_path(path):
    """A host path as the programs see it: unchanged natively, Z:\\... under Wine."""
    if not WINE:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env():
    return {
        "WINEPREFIX": os.environ["E2E_WINEPREFIX"],
        "HOME": os.environ["E2E_WINEHOME"],
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=d;mshtml=d",
        # Wine reads Linux file names in the locale's character set: without a
        # UTF-8 locale a folder named in Japanese is no path it can open.
        "LC_ALL": "C.UTF-8",
    }


class Scratch:
    """A scratch directory with a HOME of its own (and, natively, its desktop)."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="e2e-")
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "work")
        os.makedirs(os.path.join(self.home, "Desktop"))
        os.makedirs(self.work)

    @property
    def desktop(self):
        """The desktop folder that the programs find, as a host path: the
        scratch HOME's natively, the prefix user's under Wine."""
        if WINE:
            users = os.path.join(os.environ["E2E_WINEPREFIX"], "drive_c", "users")
            return os.path.realpath(os.path.join(users, getpass.getuser(), "Desktop"))
        return os.path.join(self.home, "Desktop")

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def cleanup(self):
        for dirpath, dirnames, _ in os.walk(self.root):
            for d in dirnames:
                try:
                    os.chmod(os.path.join(dirpath, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(self.root, ignore_errors=True)


def environment(scratch, path_dirs=()):
    """The environment a program runs in: the scratch HOME, and PATH with the
    given directories first (natively) or WINEPATH (under Wine)."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": scratch.home}
    if WINE:
        env.update(wine_env())
        if path_dirs:
            env["WINEPATH"] = ";".join(system_path(d) for d in path_dirs)
    elif path_dirs:
        env["PATH"] = os.pathsep.join(list(path_dirs) + [env["PATH"]])
    return env


def start(name, tail=b"", cwd=None, line=None, show=None, scratch=None, path_dirs=(), app=None,
          variables=None):
    """Starts a program through the launch fixture and returns (process, result
    file). `line` is the whole command line (bytes); by default the program's
    bare name, a blank and the tail. `show` is the wShowWindow value to start it
    with, or None for no STARTF_USESHOWWINDOW. `variables` replace those of the
    environment (a locale, a Wine prefix of the test's own)."""
    app = app or program(name)
    if line is None:
        line = name.encode() + b" " + tail
    fd, request = tempfile.mkstemp(prefix="launch-", dir=scratch.root if scratch else None)
    with os.fdopen(fd, "wb") as f:
        f.write(system_path(app).encode() + b"\0")
        f.write(b"-" if show is None else str(show).encode())
        f.write(b"\0" + line)
    argv = [program("launch"), system_path(request)]
    if WINE:
        argv = ["wine"] + argv
    env = environment(scratch, path_dirs) if scratch else None
    if variables:
        env.update(variables)
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL)
    return proc, request + ".exit"


def run(name, tail=b"", timeout=60, **kw):
    """Runs a program to its end; returns its exit code as the launcher saw it."""
    proc, result = start(name, tail, **kw)
    proc.wait(timeout=timeout)
    return exit_code(result)


def exit_code(result):
    with open(result, "rb") as f:
        return int(f.read().split()[0])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_link(link, scratch):
    """A Shell Link as the shell's own link object reads it (Windows only,
    through the resolve fixture): a dict of the target as stored ("stored"),
    the path of its item list ("items"), the working directory ("folder"), the
    arguments ("arguments") and the target once resolved ("resolved", None when
    resolving failed)."""
    result = os.path.join(scratch.root, "link.read")
    request = system_path(link).encode() + b"|" + system_path(result).encode()
    assert run("resolve", request, cwd=scratch.root, scratch=scratch, timeout=120) == 0
    lines = read(result).decode("utf-8").split("\n")
    os.remove(result)
    assert len(lines) >= 5 and not lines[0].startswith("failed"), lines
    return {"stored": lines[0], "items": lines[1], "folder": lines[2], "arguments": lines[3],
            "resolved": lines[4] if len(lines) == 6 else None}


def short_path(windows_path, scratch):
    """The short form that GetShortPathNameW gives of an existing Windows path,
    through the resolve fixture (Windows only)."""
    result = os.path.join(scratch.root, "short.read")
    request = b"~" + windows_path.encode() + b"|" + system_path(result).encode()
    assert run("resolve", request, cwd=scratch.root, scratch=scratch, timeout=120) == 0
    text = read(result).decode("utf-8")
    os.remove(result)
    assert not text.startswith("failed"), text
    return text.rstrip("\n")


class Holder:
    """Another process of the system under test holding a file open with a
    share mode: natively a program on our layer (flock), under Wine a Wine
    process (Wine does not see Linux locks)."""

    def __init__(self, scratch, path, share, access=None):
        """Holds path with the share mode and, when given, the desired access
        (by default the holder's own: read and write)."""
        self.path = path
        open(path + ".hold", "wb").close()
        mode = b"%d" % share if access is None else b"%d:%d" % (share, access)
        self.proc, self.result = start(
            "hold", mode + b" " + system_path(path).encode(), scratch=scratch, cwd=scratch.root)
        deadline = time.monotonic() + 60
        while not os.path.exists(path + ".held"):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise AssertionError("the holder did not take " + path)
            time.sleep(0.02)
        os.remove(path + ".held")

    def release(self):
        if os.path.exists(self.path + ".hold"):
            os.remove(self.path + ".hold")
        self.proc.wait(timeout=60)


class Case(unittest.TestCase):
    """A test case with a fresh scratch directory."""

    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.cleanup)
