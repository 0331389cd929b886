; SPDX-License-Identifier: Zlib
; pinlink.nsh: pinlink, kovra and the shortcut tool from an NSIS installer, one line each.
; The README.txt beside it shows a whole installer. TARGET is a path relative to
; $INSTDIR, LINK a whole name ($DESKTOP\App.lnk, $SMPROGRAMS\App\App.lnk); the
; removals come before ${PinlinkRemovePrograms}, which takes the tool. Every
; macro leaves the error flag, $OUTDIR, the current directory and $0-$9 as it
; found them, and writes "Pinlink: ..." lines to the details. With
; PINLINK_DETAIL_MACRO defined (before the !include) as the name of a macro of
; one argument, each line also goes to that macro (a silent installer shows no
; details); it must leave $0-$9 as it finds them.

!ifndef PINLINK_NSH_INCLUDED
!define PINLINK_NSH_INCLUDED
!include LogicLib.nsh

!define PinlinkInstall "!insertmacro PinlinkInstall"
!define PinlinkMarker "!insertmacro PinlinkMarker"
!define PinlinkShortcut "!insertmacro PinlinkShortcut"
!define PinlinkRemoveShortcut "!insertmacro PinlinkRemoveShortcut"
!define PinlinkRemoveMarker "!insertmacro PinlinkRemoveMarker"
!define PinlinkRemovePrograms "!insertmacro PinlinkRemovePrograms"

; One line of the details, and of the author's own record when asked for.
!macro _PinlinkDetail TEXT
  DetailPrint `Pinlink: ${TEXT}`
  !ifdef PINLINK_DETAIL_MACRO
    !insertmacro ${PINLINK_DETAIL_MACRO} `Pinlink: ${TEXT}`
  !endif
!macroend

; The caller's state goes onto the stack: the error flag ("1" when set), then
; $0 and $1 (which take A and B, read before any register changes), then
; $2-$9. The arguments may name $0-$9 themselves.
!macro _PinlinkEnter A B
  ${If} ${Errors}
    Push 1
  ${Else}
    Push 0
  ${EndIf}
  Push `${B}`
  Push `${A}`
  Exch $0
  Exch
  Exch $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  Push $9
!macroend

; Takes the caller's state back from the stack, the error flag last.
!macro _PinlinkLeave
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
  Exch $0
  ClearErrors
  StrCmp $0 1 0 +2
    SetErrors
  Pop $0
!macroend

; Runs COMMAND with $INSTDIR as its current directory, waits for it and puts
; its exit code in $2, or "" when it could not start. The caller's current
; directory is taken back after it: ExecWait starts programs in the
; installer's own, and a folder that is still the current directory cannot
; be removed (RMDir $INSTDIR at the end of an uninstaller).
!macro _PinlinkRun COMMAND
  StrCpy $2 ""
  StrCpy $6 0
  StrCpy $7 $INSTDIR
  System::Call "kernel32::GetCurrentDirectory(i ${NSIS_MAX_STRLEN}, t .r8)"
  System::Call "kernel32::SetCurrentDirectory(t r7) i .r6"
  ${If} $6 != 0
    ClearErrors
    ExecWait `${COMMAND}` $2
    ${If} ${Errors}
      StrCpy $2 ""
    ${EndIf}
    System::Call "kernel32::SetCurrentDirectory(t r8)"
  ${EndIf}
!macroend

; Sets $9 to why TARGET ($0) and LINK ($1) cannot be handed on, or to "".
; The request is "TARGET;LINK" in quotation marks and the removal quotes each
; again: a value ending in a backslash would turn the closing quotation mark
; into a character, and one ending in any separator names no file (the link
; would stand beside a folder). pinlink cuts its request at the first ";",
; so the target holds none; no path holds a quotation mark. The removal
; joins TARGET to $INSTDIR, as pinlink joins it to its current directory,
; so TARGET is relative; LINK is whole, as both programs must find it.
!macro _PinlinkCheck
  StrCpy $9 ""
  StrCpy $2 $0 1 -1
  StrCpy $3 $1 1 -1
  StrCpy $4 $0 1
  StrCpy $5 $0 1 1
  StrCpy $6 $1 2
  StrCpy $7 $1 2 1
  ${If} $0 == ""
    StrCpy $9 "the target is empty"
  ${ElseIf} $2 == "\"
  ${OrIf} $2 == "/"
    StrCpy $9 `the target "$0" ends in a separator`
  ${ElseIf} $4 == "\"
  ${OrIf} $4 == "/"
  ${OrIf} $5 == ":"
    StrCpy $9 `the target "$0" is not relative to the install folder`
  ${ElseIf} $1 == ""
    StrCpy $9 "the link is empty"
  ${ElseIf} $3 == "\"
  ${OrIf} $3 == "/"
    StrCpy $9 `the link "$1" ends in a separator`
  ${ElseIf} $6 != "\\"
  ${AndIf} $7 != ":\"
  ${AndIf} $7 != ":/"
    StrCpy $9 `the link "$1" is not a whole name`
  ${EndIf}
  StrCpy $2 0
  ${DoWhile} $9 == ""
    StrCpy $3 $0 1 $2
    StrCpy $4 $1 1 $2
    ${If} $3 == ";"
      StrCpy $9 `the target "$0" holds a ";"`
    ${ElseIf} $3 == '"'
    ${OrIf} $4 == '"'
      StrCpy $9 "a path holds a quotation mark"
    ${ElseIf} $3 == ""
    ${AndIf} $4 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
!macroend

; $4: LINK ($1) made whole, with ".lnk" when it has none, as the tool names
; the file; $3: the folder that holds it.
!macro _PinlinkLinkFile
  StrCpy $4 $1
  System::Call "kernel32::GetFullPathName(t r1, i ${NSIS_MAX_STRLEN}, t .r4, i 0)"
  StrCpy $2 $4 4 -4
  ${If} $2 != ".lnk"
    StrCpy $4 "$4.lnk"
  ${EndIf}
  StrLen $5 $4
  StrCpy $2 0
  ${Do}
    IntOp $2 $2 - 1
    StrCpy $3 $4 1 $2
    IntOp $6 $5 + $2
    ${If} $3 == "\"
    ${OrIf} $6 <= 0
      ${ExitDo}
    ${EndIf}
  ${Loop}
  StrCpy $3 $4 $2
!macroend

; ${PinlinkInstall} SOURCE_DIR: pinlink.exe, kovra.exe and shortcut.exe from
; SOURCE_DIR on the build machine into $INSTDIR, which it makes.
!macro PinlinkInstall SOURCE_DIR
  !insertmacro _PinlinkEnter "" ""
  ClearErrors
  CreateDirectory $INSTDIR
  File "/oname=$INSTDIR\pinlink.exe" "${SOURCE_DIR}\pinlink.exe"
  File "/oname=$INSTDIR\kovra.exe" "${SOURCE_DIR}\kovra.exe"
  File "/oname=$INSTDIR\shortcut.exe" "${SOURCE_DIR}\shortcut.exe"
  ${If} ${Errors}
    !insertmacro _PinlinkDetail "the programs could not all be put in $INSTDIR"
  ${Else}
    !insertmacro _PinlinkDetail "pinlink.exe, kovra.exe and shortcut.exe are in $INSTDIR"
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

; ${PinlinkMarker}: kovra.exe run in $INSTDIR, where it leaves kovra.flg.
!macro PinlinkMarker
  !insertmacro _PinlinkEnter "" ""
  !insertmacro _PinlinkRun '"$INSTDIR\kovra.exe"'
  ${If} $2 == ""
    !insertmacro _PinlinkDetail "no marker: kovra.exe could not start in $INSTDIR"
  ${ElseIf} ${FileExists} "$INSTDIR\kovra.flg"
    !insertmacro _PinlinkDetail "kovra.flg is in $INSTDIR"
  ${Else}
    !insertmacro _PinlinkDetail "no marker in $INSTDIR"
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

; ${PinlinkShortcut} TARGET LINK: the shortcut LINK to $INSTDIR\TARGET,
; working in the target's folder; the link's folder is made first when it is
; missing (the tool makes none).
!macro PinlinkShortcut TARGET LINK
  !insertmacro _PinlinkEnter `${TARGET}` `${LINK}`
  !insertmacro _PinlinkCheck
  ${If} $9 != ""
    !insertmacro _PinlinkDetail "no shortcut: $9"
  ${Else}
    !insertmacro _PinlinkLinkFile
    ClearErrors
    ${IfNot} ${FileExists} "$3\*.*"
      CreateDirectory $3
    ${EndIf}
    ${If} ${Errors}
      !insertmacro _PinlinkDetail "no shortcut $1: its folder $3 could not be made"
    ${Else}
      !insertmacro _PinlinkRun '"$INSTDIR\pinlink.exe" "$0;$1"'
      ${If} $2 == ""
        !insertmacro _PinlinkDetail "no shortcut $1: pinlink.exe could not start in $INSTDIR"
      ${ElseIf} ${FileExists} $4
        !insertmacro _PinlinkDetail "shortcut $1 to $INSTDIR\$0"
      ${Else}
        !insertmacro _PinlinkDetail "no shortcut $1: the tool made none"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

; ${PinlinkRemoveShortcut} TARGET LINK: the tool removes LINK only when it is
; a shortcut to $INSTDIR\TARGET; then the link's folder goes when it is empty
; and lies below the desktop or the Start menu (never one of those folders
; itself). Comes before ${PinlinkRemovePrograms}, which takes the tool.
!macro PinlinkRemoveShortcut TARGET LINK
  !insertmacro _PinlinkEnter `${TARGET}` `${LINK}`
  !insertmacro _PinlinkCheck
  ${If} $9 != ""
    !insertmacro _PinlinkDetail "nothing removed: $9"
  ${Else}
    !insertmacro _PinlinkLinkFile
    StrCpy $5 0
    ${If} ${FileExists} $4
      StrCpy $5 1
    ${EndIf}
    !insertmacro _PinlinkRun '"$INSTDIR\shortcut.exe" /A:D /T:"$INSTDIR\$0" /F:"$1"'
    ${If} $2 == ""
      !insertmacro _PinlinkDetail "$1 kept: the tool is missing"
    ${ElseIf} $2 == 2
      !insertmacro _PinlinkDetail "$1 kept: not ours"
    ${ElseIf} $2 == 1
      !insertmacro _PinlinkDetail "$1 kept: not understood"
    ${ElseIf} $2 != 0
      !insertmacro _PinlinkDetail "$1 kept: the tool ended with $2"
    ${ElseIf} $5 == 1
      !insertmacro _PinlinkDetail "removed $1"
    ${Else}
      !insertmacro _PinlinkDetail "no shortcut $1 to remove"
    ${EndIf}
    !insertmacro _PinlinkRemoveFolder
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

; Removes the folder $3 when it is empty and strictly below $DESKTOP,
; $SMPROGRAMS or $STARTMENU, and none of the shell's own folders.
!macro _PinlinkRemoveFolder
  StrCpy $5 0
  ${ForEach} $6 0 2 + 1
    ${If} $6 == 0
      StrCpy $7 $DESKTOP
    ${ElseIf} $6 == 1
      StrCpy $7 $SMPROGRAMS
    ${Else}
      StrCpy $7 $STARTMENU
    ${EndIf}
    StrLen $8 "$7\"
    StrCpy $8 $3 $8
    ${If} $8 == "$7\"
      StrCpy $5 1
    ${EndIf}
  ${Next}
  ${If} $3 == $DESKTOP
  ${OrIf} $3 == $SMPROGRAMS
  ${OrIf} $3 == $STARTMENU
  ${OrIf} $3 == $SMSTARTUP
    StrCpy $5 0
  ${EndIf}
  ${If} $5 == 1
  ${AndIf} ${FileExists} "$3\*.*"
    RMDir $3
    ${IfNot} ${FileExists} "$3\*.*"
      !insertmacro _PinlinkDetail "removed the empty folder $3"
    ${EndIf}
  ${EndIf}
!macroend

; ${PinlinkRemoveMarker}: kovra.flg out of $INSTDIR.
!macro PinlinkRemoveMarker
  !insertmacro _PinlinkEnter "" ""
  ${If} ${FileExists} "$INSTDIR\kovra.flg"
    ClearErrors
    Delete "$INSTDIR\kovra.flg"
    ${If} ${Errors}
      !insertmacro _PinlinkDetail "$INSTDIR\kovra.flg could not be removed"
    ${Else}
      !insertmacro _PinlinkDetail "removed $INSTDIR\kovra.flg"
    ${EndIf}
  ${Else}
    !insertmacro _PinlinkDetail "no kovra.flg in $INSTDIR"
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

; ${PinlinkRemovePrograms}: pinlink.exe, kovra.exe and shortcut.exe out of
; $INSTDIR. Comes after every ${PinlinkRemoveShortcut}.
!macro PinlinkRemovePrograms
  !insertmacro _PinlinkEnter "" ""
  ClearErrors
  Delete "$INSTDIR\pinlink.exe"
  Delete "$INSTDIR\kovra.exe"
  Delete "$INSTDIR\shortcut.exe"
  ${If} ${Errors}
    !insertmacro _PinlinkDetail "the programs could not all be removed from $INSTDIR"
  ${Else}
    !insertmacro _PinlinkDetail "removed pinlink.exe, kovra.exe and shortcut.exe from $INSTDIR"
  ${EndIf}
  !insertmacro _PinlinkLeave
!macroend

!endif
