; SPDX-License-Identifier: Zlib
; The smallest whole installer with pinlink.nsh: the programs, the marker, a
; shortcut on the desktop and one in the Start menu, and an uninstaller that
; takes them back.
; Build: makensis -WX -DPROGRAMS=<the unpacked zip's folder> -DOUTFILE=<setup.exe> pinlink-minimal.nsi
Unicode true
!addincludedir "${PROGRAMS}"
!include "pinlink.nsh"
Name "Kovra"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Kovra"

Section "Install"
  ${PinlinkInstall} "${PROGRAMS}"
  ${PinlinkMarker}
  ${PinlinkShortcut} kovra.exe "$DESKTOP\Kovra.lnk"
  ${PinlinkShortcut} kovra.exe "$SMPROGRAMS\Kovra\Kovra.lnk"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  ${PinlinkRemoveShortcut} kovra.exe "$DESKTOP\Kovra.lnk"
  ${PinlinkRemoveShortcut} kovra.exe "$SMPROGRAMS\Kovra\Kovra.lnk"
  ${PinlinkRemoveMarker}
  ${PinlinkRemovePrograms}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
