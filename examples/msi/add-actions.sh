#!/bin/sh
# SPDX-License-Identifier: Zlib
# Adds to a package that wixl made from pinlink-kovra.wxs the two actions that
# run kovra and then pinlink in the install folder, and the removal of what
# they make: the marker with the files, and the shortcut through the shortcut
# tool. wixl has no way to write any of them.
#
#   usage: add-actions.sh pinlink-kovra.msi      (changes the package in place)
#
# wixl writes a program-running action only as one that names the installed
# file (type 18), with no working directory of the package's choosing: under
# Wine such an action runs in C:\, so kovra would write C:\kovra.flg and pinlink
# would point the shortcut at C:\kovra.exe. The rows below are what the WiX
# toolset makes of <CustomAction Directory="INSTALLDIR" ExeCommand="...">,
# which wixl does not take, and of <RemoveFile>, which it does not know.
set -eu

# Type 1122 = 34 + 64 + 1024:
#   34    run the command line in Target with the folder whose key is in Source
#         as its working directory: INSTALLDIR, resolved to the folder the
#         files went to, wherever the user chose to put them;
#   64    continue whatever the program's exit code (both programs always end
#         with 0 and report nothing, so there is nothing to act on);
#   1024  deferred: run from the installation script, in sequence order, so
#         after InstallFiles has put the files in place. Without 2048 (no
#         impersonation) it runs as the user who installs, whose desktop the
#         shortcut is for.
# Target quotes the program's path, as the folder may hold blanks, and the
# request, as its name holds one; pinlink drops the quotation marks. pinlink is
# asked for kovra.exe: it joins that to its working directory, so the shortcut
# points at the kovra.exe just installed, and starting it renews the marker.
# The target stays relative: "[INSTALLDIR]kovra.exe;..." works too, but a ";"
# in the install folder's name would end the target there, since the request
# is cut at its first ";".
msibuild "$1" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target)
      VALUES ('RunKovra', 1122, 'INSTALLDIR', '\"[INSTALLDIR]kovra.exe\"')" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target)
      VALUES ('RunPinlink', 1122, 'INSTALLDIR',
              '\"[INSTALLDIR]pinlink.exe\" \"kovra.exe;Kovra Marker.lnk\"')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
      VALUES ('RunKovra', 'NOT (REMOVE~=\"ALL\")', 4001)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
      VALUES ('RunPinlink', 'NOT (REMOVE~=\"ALL\")', 4002)"
# Sequence 4001 and 4002: right after InstallFiles (4000), kovra first. The
# condition runs them on every install and repair, and not when the product is
# removed.

# What the two programs made is not in the package's file list, so removing
# the product would leave it behind: the marker (and with it the folder, which
# the installer removes only when it is empty) and the shortcut on the
# desktop.
#
# The marker is the programs' own file in the install folder: a RemoveFile row
# takes it with the programs' component (install mode 2: on removal only).
#
# The shortcut is not. A RemoveFile row for it would delete any file of that
# name on the desktop, also a "Kovra Marker.lnk" of the user's own that points
# at another program. So the shortcut tool removes it, which takes a file only
# when it is a shortcut to this kovra.exe, and exits 0 when there is none.
# Type 1122 as above: run in the install folder, exit code not read (2 says
# that the file at the name is not ours and was left), deferred, as the user
# who removes the product, whose desktop it is. DesktopFolder is the
# installer's own property for the current user's desktop, the folder pinlink
# put the shortcut in; it and INSTALLDIR end in a backslash. Sequence 3400, on
# full removal only: before RemoveFiles (3500) takes shortcut.exe.
msibuild "$1" \
  -q "INSERT INTO CustomAction (Action, Type, Source, Target)
      VALUES ('RemoveShortcut', 1122, 'INSTALLDIR',
              '\"[INSTALLDIR]shortcut.exe\" /A:D /T:\"[INSTALLDIR]kovra.exe\" /F:\"[DesktopFolder]Kovra Marker.lnk\"')" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence)
      VALUES ('RemoveShortcut', 'REMOVE~=\"ALL\"', 3400)" \
  -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode)
      VALUES ('Marker', 'Programs', 'kovra.flg', 'INSTALLDIR', 2)"
