; SPDX-License-Identifier: Zlib
; The test installer of pinlink.nsh: every macro with fixed values, each line
; of the details and the state after each macro recorded in the file LOG.
;
; Build: makensis -WX -DUNICODE=true|false -DPROGRAMS=<folder with the
;        programs and pinlink.nsh> -DOUTFILE=<setup.exe> -DLOG=<record> include-test.nsi
; After each macro one line "state after NAME:" follows, then "ok" or what
; changed: the error flag, $0-$9, $OUTDIR or the current directory.

!ifndef UNICODE | PROGRAMS | OUTFILE | LOG
  !error "define UNICODE, PROGRAMS, OUTFILE and LOG"
!endif
Unicode ${UNICODE}
Name "Pinlink Include Test"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Pinlink Include Test"

Var Record
Var Empty
Var Flag
Var Cwd
Var Changed

; Appends one line to LOG, in the installer's own characters.
!macro Record TEXT
  FileOpen $Record "${LOG}" a
  FileSeek $Record 0 END
  !ifdef NSIS_UNICODE
    FileWriteUTF16LE $Record `${TEXT}$\r$\n`
  !else
    FileWrite $Record `${TEXT}$\r$\n`
  !endif
  FileClose $Record
!macroend
!define PINLINK_DETAIL_MACRO Record
!addincludedir "${PROGRAMS}"
!include "pinlink.nsh"

!define DESKTOP_LINK "$DESKTOP\Include Test.lnk"
!define MENU_LINK "$SMPROGRAMS\Include Test Menu\Include Test.lnk"

; The state each macro must keep: the registers hold values of their own
; ($0 and $1 a link and a target, which some calls pass), $OUTDIR and the
; current directory are $PLUGINSDIR, and the error flag is FLAG (1: set).
!macro Seed FLAG
  StrCpy $0 "${DESKTOP_LINK}"
  StrCpy $1 "kovra.exe"
  StrCpy $2 "two"
  StrCpy $3 "three"
  StrCpy $4 "four"
  StrCpy $5 "five"
  StrCpy $6 "six"
  StrCpy $7 "seven"
  StrCpy $8 "eight"
  StrCpy $9 "nine"
  SetOutPath $PLUGINSDIR
  StrCpy $Flag ${FLAG}
  ClearErrors
  !if ${FLAG} == 1
    SetErrors
  !endif
!macroend

!macro VerifyOne VALUE EXPECTED NAME
  StrCmp `${VALUE}` `${EXPECTED}` +2
    StrCpy $Changed "$Changed ${NAME}"
!macroend

; Records whether the state that Seed set is still there.
!macro Verify NAME
  StrCpy $Changed ""
  ${If} ${Errors}
    StrCpy $Cwd 1
  ${Else}
    StrCpy $Cwd 0
  ${EndIf}
  ${If} $Cwd != $Flag
    StrCpy $Changed " the error flag"
  ${EndIf}
  !insertmacro VerifyOne $0 "${DESKTOP_LINK}" $$0
  !insertmacro VerifyOne $1 "kovra.exe" $$1
  !insertmacro VerifyOne $2 "two" $$2
  !insertmacro VerifyOne $3 "three" $$3
  !insertmacro VerifyOne $4 "four" $$4
  !insertmacro VerifyOne $5 "five" $$5
  !insertmacro VerifyOne $6 "six" $$6
  !insertmacro VerifyOne $7 "seven" $$7
  !insertmacro VerifyOne $8 "eight" $$8
  !insertmacro VerifyOne $9 "nine" $$9
  !insertmacro VerifyOne $OUTDIR $PLUGINSDIR $$OUTDIR
  System::Call "kernel32::GetCurrentDirectory(i ${NSIS_MAX_STRLEN}, t .s)"
  Pop $Cwd
  !insertmacro VerifyOne $Cwd $PLUGINSDIR "the current directory"
  ${If} $Changed == ""
    StrCpy $Changed " ok"
  ${EndIf}
  !insertmacro Record "state after ${NAME}:$Changed"
!macroend

Section "Install"
  InitPluginsDir
  StrCpy $Empty ""
  !insertmacro Seed 1
  ${PinlinkInstall} "${PROGRAMS}"
  !insertmacro Verify install
  !insertmacro Seed 0
  ${PinlinkMarker}
  !insertmacro Verify marker
  ; The target and the link from the registers that the macro itself uses.
  !insertmacro Seed 1
  ${PinlinkShortcut} $1 $0
  !insertmacro Verify desktop
  ; The Start-menu folder is not there yet.
  !insertmacro Seed 0
  ${PinlinkShortcut} kovra.exe "${MENU_LINK}"
  !insertmacro Verify menu
  ; What the macros refuse, each with one line and nothing made.
  !insertmacro Seed 1
  ${PinlinkShortcut} kovra.exe $Empty
  !insertmacro Verify "empty link"
  !insertmacro Seed 0
  ${PinlinkShortcut} "" "$DESKTOP\Empty Target.lnk"
  !insertmacro Verify "empty target"
  !insertmacro Seed 0
  ${PinlinkShortcut} kovra.exe "$DESKTOP\"
  !insertmacro Verify "link ending in a separator"
  !insertmacro Seed 0
  ${PinlinkShortcut} "bin\" "$DESKTOP\Folder Target.lnk"
  !insertmacro Verify "target ending in a separator"
  !insertmacro Seed 0
  ${PinlinkShortcut} "$INSTDIR\kovra.exe" "$DESKTOP\Whole Target.lnk"
  !insertmacro Verify "whole target"
  !insertmacro Seed 0
  ${PinlinkShortcut} "a;b.exe" "$DESKTOP\Cut Target.lnk"
  !insertmacro Verify "target with a semicolon"
  !insertmacro Seed 0
  ${PinlinkShortcut} kovra.exe "Relative.lnk"
  !insertmacro Verify "relative link"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  InitPluginsDir
  StrCpy $Empty ""
  !insertmacro Seed 0
  ${PinlinkRemoveShortcut} $1 $0
  !insertmacro Verify "desktop removal"
  !insertmacro Seed 1
  ${PinlinkRemoveShortcut} kovra.exe "${MENU_LINK}"
  !insertmacro Verify "menu removal"
  !insertmacro Seed 0
  ${PinlinkRemoveShortcut} kovra.exe $Empty
  !insertmacro Verify "empty link removal"
  !insertmacro Seed 1
  ${PinlinkRemoveMarker}
  !insertmacro Verify "marker removal"
  !insertmacro Seed 0
  ${PinlinkRemovePrograms}
  !insertmacro Verify "programs removal"
  ; Too late: the tool has gone with the programs.
  !insertmacro Seed 0
  ${PinlinkRemoveShortcut} kovra.exe "${MENU_LINK}"
  !insertmacro Verify "removal without the tool"
  ; The current directory is $PLUGINSDIR again, so the folder can go.
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
