; SPDX-License-Identifier: Zlib
; An NSIS installer that ships pinlink, kovra and the shortcut tool in one
; folder and then runs kovra and pinlink from that folder, as a product's own
; installer would.
;
; Build: makensis -WX -DPROGRAMS=<the unpacked zip's folder> -DOUTFILE=<folder>/pinlink-kovra-setup.exe pinlink-kovra.nsi
; Run:   setup.exe                        (asks for the folder, nothing else)
;        setup.exe /S /D=C:\Some Folder   (silent; /D= comes last, without quotes)
; Remove: "Pinlink Kovra Example" in the installed programs, or
;        <folder>\uninstall.exe /S        (silent)

!ifndef PROGRAMS | OUTFILE
  !error "define PROGRAMS (the folder holding pinlink.exe, kovra.exe, shortcut.exe and pinlink.nsh) and OUTFILE"
!endif

; Wide system calls throughout: a folder outside the user's code page stays
; exact on its way to the programs, which read it in UTF-8.
Unicode true
; The macros that install the programs, run them in the install folder and
; take the shortcuts back; the zip has the file beside the programs.
!addincludedir "${PROGRAMS}"
!include "pinlink.nsh"
; The title its pages show, and the file the build asks for.
Name "Pinlink Kovra Example"
OutFile "${OUTFILE}"

; The version that the installed programs list shows: the programs' own, read
; from kovra.exe's version record as the script is built, so it is never
; written down twice.
!getdllversion "${PROGRAMS}\kovra.exe" PROGRAM_VERSION_
!define VERSION "${PROGRAM_VERSION_1}.${PROGRAM_VERSION_2}.${PROGRAM_VERSION_3}"
; The product's entry in the installed programs (Settings, Apps; Wine's
; "uninstaller"), for this user only.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pinlink Kovra Example"
; The two shortcuts: on this user's desktop, and in a folder of their Start
; menu, which the first install makes.
!define DESKTOP_LINK "$DESKTOP\Kovra Marker.lnk"
!define MENU_LINK "$SMPROGRAMS\Pinlink Kovra Example\Kovra Marker.lnk"

; Installed for the current user, without elevation. The shortcut belongs on
; this user's desktop, and an elevated installer may run as another account
; (an administrator typing a password for the user) whose desktop pinlink
; would find instead. The folder is one the user may write, so kovra can put
; its marker there.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Pinlink Kovra Example"

; The folder, then the progress. /S skips both.
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  ; The three programs into $INSTDIR; kovra leaves its marker there. Each
  ; program runs with the install folder as its current directory, and the
  ; target of a shortcut is relative to it, so a ";" in the folder's name
  ; cannot cut the request.
  ${PinlinkInstall} "${PROGRAMS}"
  ${PinlinkMarker}
  ${PinlinkShortcut} kovra.exe "${DESKTOP_LINK}"
  ${PinlinkShortcut} kovra.exe "${MENU_LINK}"

  ; The uninstaller, and the entry that lists the product among the installed
  ; programs. The quiet command is what a deployment tool runs to remove it
  ; without asking.
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pinlink Kovra Example"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Pinlink Kovra Example"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; Nothing to change or repair: installing again does that.
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; $INSTDIR is the folder the uninstaller was started from. Each shortcut
  ; goes only while it is still ours (a shortcut to this kovra.exe); one that
  ; the user has put at the name since stays. The tool does that, so the
  ; programs go last; so does the marker, which no File put there.
  ${PinlinkRemoveShortcut} kovra.exe "${DESKTOP_LINK}"
  ${PinlinkRemoveShortcut} kovra.exe "${MENU_LINK}"
  ${PinlinkRemoveMarker}
  ${PinlinkRemovePrograms}
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty (no /r): whatever the user has put in it stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
