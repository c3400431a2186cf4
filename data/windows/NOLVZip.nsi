; The Windows installer: NOLV ZIP under Program Files, a shortcut in the
; Start menu, and an uninstaller listed among the installed programs. A
; 64-bit installer for a 64-bit program. /S installs and uninstalls silently.
;
; makensis -DSOURCE=<folder with NOLVZip.exe and Backup.dll> -DOUTPUT=<setup.exe>
;          -DVERSION=<major.minor> NOLVZip.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NOLVZip"

Name "NOLV ZIP"
OutFile "${OUTPUT}"
InstallDir "$PROGRAMFILES64\NOLV ZIP"
RequestExecutionLevel admin
; Crisp at the system's scale, not stretched.
ManifestDPIAware true
ShowInstDetails show
LoadLanguageFile "${NSISDIR}/Contrib/Language files/French.nlf"
Icon "${__FILEDIR__}/NOLVZip.ico"
UninstallIcon "${__FILEDIR__}/NOLVZip.ico"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1036 "ProductName" "NOLV ZIP"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de NOLV ZIP"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "LegalCopyright" "NOLV ZIP developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${SOURCE}/NOLVZip.exe"
  File "${SOURCE}/Backup.dll"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\NOLV ZIP.lnk" "$INSTDIR\NOLVZip.exe" "" "$INSTDIR\NOLVZip.exe" 0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "NOLV ZIP"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\NOLVZip.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "NOLV ZIP"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; What the program's users keep in their own folders (the temporaries of an
; interrupted backup, in %LOCALAPPDATA%\NOLVZip) is theirs: it stays.
Section Uninstall
  SetShellVarContext all
  Delete "$SMPROGRAMS\NOLV ZIP.lnk"
  Delete "$INSTDIR\NOLVZip.exe"
  Delete "$INSTDIR\Backup.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
