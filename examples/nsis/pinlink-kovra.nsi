; SPDX-License-Identifier: Zlib
; An NSIS installer that ships pinlink, kovra and the shortcut tool in one
; folder and then runs kovra and pinlink from that folder, as a product's own
; installer would.
;
; Build: makensis -WX -DPROGRAMS=<folder with the three .exe> -DOUTFILE=<folder>/pinlink-kovra-setup.exe pinlink-kovra.nsi
; Run:   setup.exe                        (asks for the folder, nothing else)
;        setup.exe /S /D=C:\Some Folder   (silent; /D= comes last, without quotes)
; Remove: "Pinlink Kovra Example" in the installed programs, or
;        <folder>\uninstall.exe /S        (silent)

!ifndef PROGRAMS | OUTFILE
  !error "define PROGRAMS (the folder holding pinlink.exe, kovra.exe and shortcut.exe) and OUTFILE"
!endif

; Wide system calls throughout: a folder outside the user's code page stays
; exact on its way to the programs, which read it in UTF-8.
Unicode true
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
; The folder of the Start-menu shortcut, in this user's Start menu.
!define MENU_FOLDER "$SMPROGRAMS\Pinlink Kovra Example"
!define LINK "Kovra Marker.lnk"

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
  ; SetOutPath makes the folder and names it $OUTDIR: where File puts the
  ; programs, and the working directory of every program that ExecWait starts
  ; from here on. Both programs work in their current directory: kovra writes
  ; its marker there, and pinlink joins its target to it. Started from any
  ; other folder, they would put the marker there and point the shortcut at a
  ; kovra.exe that does not exist.
  SetOutPath "$INSTDIR"

  ; The two programs, from the folder that the build hands over.
  File "${PROGRAMS}\pinlink.exe"
  File "${PROGRAMS}\kovra.exe"
  ; The shortcut tool goes beside pinlink.exe: pinlink starts it by its bare
  ; name, and the system looks in pinlink's own folder first, before the
  ; current directory and PATH. So this copy is the one it runs, whatever else
  ; is installed on the machine. The uninstaller runs it too, to take the
  ; shortcuts back.
  File "${PROGRAMS}\shortcut.exe"

  ; Both programs always end with exit code 0 and show nothing, so there is no
  ; result to read; ExecWait waits for each to finish before the next step.
  ; kovra leaves kovra.flg in the current directory, the install folder.
  ExecWait '"$INSTDIR\kovra.exe"'
  ; The shortcut "Kovra Marker" on the desktop, pointing at the kovra.exe
  ; just installed: pinlink makes the target $INSTDIR\kovra.exe because it is
  ; started in $INSTDIR. Starting the shortcut runs kovra in that folder again.
  ; The request is quoted as any argument with a blank: pinlink drops the
  ; quotation marks. The target stays relative to the install folder; a whole
  ; path ("$INSTDIR\kovra.exe;...") works too, but a ";" in the folder's name
  ; would end the target there, since the request is cut at its first ";".
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;${LINK}"'
  ; The same shortcut in the Start menu. A whole name goes where it says
  ; rather than on the desktop; its folder must be there already, since the
  ; tool makes none. A ";" in the name's path is harmless: only the first one
  ; of the request ends the target.
  CreateDirectory "${MENU_FOLDER}"
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;${MENU_FOLDER}\${LINK}"'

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
  ; $INSTDIR is the folder the uninstaller was started from (it runs from a
  ; copy of itself in a temporary folder, so that it can delete itself).
  ;
  ; The shortcuts go through the tool, not Delete: the tool removes a file
  ; only when it is a shortcut to this kovra.exe, and exits 0 when there is
  ; none. A file of the same name that the user has put there since (a
  ; shortcut to another program, or no shortcut at all) is left as it is,
  ; with exit code 2, which the uninstaller need not read. The tool runs from
  ; the install folder, so it goes before the programs do.
  ExecWait '"$INSTDIR\shortcut.exe" /A:D /T:"$INSTDIR\kovra.exe" /F:"$DESKTOP\${LINK}"'
  ExecWait '"$INSTDIR\shortcut.exe" /A:D /T:"$INSTDIR\kovra.exe" /F:"${MENU_FOLDER}\${LINK}"'

  ; The marker is kovra's, not the installer's: no File put it there, so it is
  ; named here, or the folder would never be empty.
  Delete "$INSTDIR\kovra.flg"
  Delete "$INSTDIR\pinlink.exe"
  Delete "$INSTDIR\kovra.exe"
  Delete "$INSTDIR\shortcut.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Each folder only when it is empty (no /r): whatever the user has put in
  ; it stays, and so does the folder.
  RMDir "${MENU_FOLDER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
