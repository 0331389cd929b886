; SPDX-License-Identifier: Zlib
; An NSIS installer that ships pinlink, kovra and the shortcut tool in one
; folder and then runs kovra and pinlink from that folder, as a product's own
; installer would.
;
; Build: makensis -WX -DPROGRAMS=<folder with the three .exe> -DOUTFILE=<folder>/pinlink-kovra-setup.exe pinlink-kovra.nsi
; Run:   setup.exe                        (asks for the folder, nothing else)
;        setup.exe /S /D=C:\Some Folder   (silent; /D= comes last, without quotes)

!ifndef PROGRAMS | OUTFILE
  !error "define PROGRAMS (the folder holding pinlink.exe, kovra.exe and shortcut.exe) and OUTFILE"
!endif

; Wide system calls throughout: a folder outside the user's code page stays
; exact on its way to the programs, which read it in UTF-8.
Unicode true
; The title its pages show, and the file the build asks for.
Name "Pinlink Kovra Example"
OutFile "${OUTFILE}"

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
  ; is installed on the machine.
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
  ExecWait '"$INSTDIR\pinlink.exe" "kovra.exe;Kovra Marker.lnk"'
SectionEnd
