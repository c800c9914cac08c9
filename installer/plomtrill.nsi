; The Windows installer: puts each plug-in binary where Windows hosts look for it, offers the
; formats and the 32-bit versions as components, registers an uninstaller that removes exactly
; what it installed, and upgrades an earlier installation in place.
; Built by installer/make-setup.sh, which passes the version, the publisher and the binaries:
;   VERSION (x.y.z), PUBLISHER, LICENSE_FILE, OUTFILE, VST2_X86, VST2_X64,
;   and CLAP_X86 / CLAP_X64 only when those binaries were built; each binary's size in KiB
;   (VST2_X86_KB, VST2_X64_KB, CLAP_X86_KB, CLAP_X64_KB, 0 when absent) and X86_KB, both
;   32-bit binaries together.
; Command line: /S (silent), /COMPONENTS=vst2,clap,32bit, /D=<VST 2 folder> (last).

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
; A file that cannot be written is never skipped: Retry or Cancel only.
AllowSkipFiles off
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define PRODUCT "PlomTrill"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST2_NAME "PlomTrillVST.dll"
!define CLAP_NAME "plomtrill.clap"
!ifdef CLAP_X86
  !define WITH_CLAP
!endif
!ifdef CLAP_X64
  !ifndef WITH_CLAP
    !define WITH_CLAP
  !endif
!endif

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; $INSTDIR is the VST 2 folder; .onInit chooses it unless /D= named one.
InstallDir ""

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${PRODUCT}"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 FileDescription "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 LegalCopyright "${COPYRIGHT}"

Var Is64          ; 1 on 64-bit Windows: native binaries are x64, the 32-bit ones optional
Var NativeCommon  ; the Common Files folder of native programs
Var Common32      ; the Common Files folder of 32-bit programs (64-bit Windows only)
Var Vst2Folder32  ; the 32-bit VST 2 folder on 64-bit Windows
Var UninstallFolder
Var Chosen        ; the components to select, as a list: vst2,clap,32bit
Var OldFiles      ; what the installation being replaced recorded: path|path|...|
Var OldFolders
Var NewFiles
Var NewFolders
Var Bytes

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RequireAFormat
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2
!define MUI_PAGE_HEADER_TEXT "VST 2 Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where VST 2 hosts will find ${PRODUCT}."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The VST 2 plug-in goes into this folder. Hosts differ: if yours scans another folder, choose that one (its preferences name it)."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 folder"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless32BitVst2
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE RefuseTheSameFolderTwice
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Folder32
!define MUI_PAGE_HEADER_TEXT "VST 2 Folder of 32-bit Hosts"
!define MUI_PAGE_HEADER_SUBTEXT "Choose where 32-bit VST 2 hosts will find ${PRODUCT}."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit VST 2 plug-in, for 32-bit hosts, goes into this folder; it must differ from the 64-bit one's."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 folder of 32-bit hosts"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "The ${PRODUCT} plug-ins this setup installed will be removed, with the \
  folders it made for them if nothing else is left in them; files you put beside them stay."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Uninstaller:"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---- lists of paths, each item followed by "|" (no Windows path holds one) ---------------
; Both the installer and the uninstaller need these; NSIS wants un. copies for the latter.
!macro ListFunctions prefix
  ; Pops the first item of the list in $R0 into $R1; $R1 is "" when the list is empty.
  Function ${prefix}PopItem
    Push $R2
    Push $R3
    StrCpy $R2 0
    StrCpy $R1 ""
    ${Do}
      StrCpy $R3 $R0 1 $R2
      ${If} $R3 == ""
        StrCpy $R0 ""
        ${Break}
      ${ElseIf} $R3 == "|"
        StrCpy $R1 $R0 $R2
        IntOp $R2 $R2 + 1
        StrCpy $R0 $R0 "" $R2
        ${Break}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    Pop $R3
    Pop $R2
  FunctionEnd

  ; Waits until nothing holds the existing file $R1: a host that has the plug-in loaded does.
  ; Opening it for writing and sharing it with no one fails then, on Windows as under Wine
  ; (which lets even a loaded DLL be deleted, and opened for writing when shared). Retry
  ; checks again; Cancel (and a silent run) ends this program with error level 2 before
  ; anything was changed.
  Function ${prefix}EnsureWritable
    ${IfNot} ${FileExists} $R1
      Return
    ${EndIf}
    ${Do}
      ; GENERIC_WRITE, no sharing, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL
      System::Call 'kernel32::CreateFileW(w R1, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p.R9'
      ${If} $R9 P<> -1
        System::Call 'kernel32::CloseHandle(p R9)'
        Return
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$R1 is in use, most likely by a host \
        (a DAW) that has ${PRODUCT} loaded.$\n$\nClose that host, then choose Retry. Cancel \
        stops here and leaves ${PRODUCT} as it is." /SD IDCANCEL IDRETRY +3
      SetErrorLevel 2
      Quit
    ${Loop}
  FunctionEnd

  ; Checks every file of the list in $R0 with EnsureWritable.
  Function ${prefix}EnsureAllWritable
    ${Do}
      Call ${prefix}PopItem
      ${If} $R1 == ""
        ${Break}
      ${EndIf}
      Call ${prefix}EnsureWritable
    ${Loop}
  FunctionEnd
!macroend
!insertmacro ListFunctions ""
!insertmacro ListFunctions "un."

; Sets result to 1 when the list holds the path (ignoring case, as Windows does), else to 0.
!macro ListHolds list path result
  ClearErrors
  ${WordFind} "|${list}" "|${path}|" "E*" ${result}
  ${If} ${Errors}
    StrCpy ${result} 0
  ${Else}
    StrCpy ${result} 1
  ${EndIf}
!macroend

; ---- components ------------------------------------------------------------------------------
Section "VST 2 plug-in" SecVst2
SectionEnd

!ifdef WITH_CLAP
Section "CLAP plug-in" SecClap
SectionEnd
!endif

Section /o "32-bit versions, for 32-bit hosts" Sec32Bit
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "PlomTrillVST.dll for VST 2 hosts, in the VST 2 folder you choose next."
  !ifdef WITH_CLAP
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "plomtrill.clap in Common Files\CLAP, where CLAP hosts look."
  !endif
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec32Bit} "The same plug-ins built for 32-bit hosts, in the 32-bit Program Files' folders."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Selects section $0 when the list $Chosen names the word $1, else clears it.
Function SelectIfChosen
  ClearErrors
  ${WordFind} ",$Chosen," ",$1," "E*" $2
  ${If} ${Errors}
    !insertmacro UnselectSection $0
  ${Else}
    !insertmacro SelectSection $0
  ${EndIf}
FunctionEnd

Function RequireAFormat
  ${IfNot} ${SectionIsSelected} ${SecVst2}
  !ifdef WITH_CLAP
  ${AndIfNot} ${SectionIsSelected} ${SecClap}
  !endif
    MessageBox MB_OK|MB_ICONEXCLAMATION "Choose at least one plug-in format."
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnlessVst2
  ${IfNot} ${SectionIsSelected} ${SecVst2}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnless32BitVst2
  ${IfNot} ${SectionIsSelected} ${SecVst2}
  ${OrIfNot} ${SectionIsSelected} ${Sec32Bit}
    Abort
  ${EndIf}
FunctionEnd

Function RefuseTheSameFolderTwice
  ${If} $Vst2Folder32 == $INSTDIR
    MessageBox MB_OK|MB_ICONEXCLAMATION "The 32-bit and the 64-bit VST 2 plug-ins have the same \
      file name: choose a folder other than $INSTDIR for the 32-bit one."
    Abort
  ${EndIf}
FunctionEnd

; ---- installing ------------------------------------------------------------------------------
; Records in $NewFolders the folders of $R1's parent chain that do not exist yet, deepest
; first (the order the uninstaller removes them in), then creates them.
Function PrepareFolder
  Push $R2
  Push $R3
  StrCpy $R2 $R1
  ${DoUntil} ${FileExists} "$R2\*.*"
    StrCpy $NewFolders "$NewFolders$R2|"
    ${GetParent} $R2 $R3
    ${If} $R3 == $R2
    ${OrIf} $R3 == ""
      ${Break}
    ${EndIf}
    StrCpy $R2 $R3
  ${Loop}
  CreateDirectory $R1
  Pop $R3
  Pop $R2
FunctionEnd

; Adds the size of the file $R1 to $Bytes.
Function CountBytes
  FileOpen $R9 $R1 r
  FileSeek $R9 0 END $R8
  FileClose $R9
  IntOp $Bytes $Bytes + $R8
FunctionEnd

; Installs one binary: the folder first (recording what it creates), then the file.
!macro InstallBinary folder name source
  StrCpy $R1 "${folder}"
  Call PrepareFolder
  SetOutPath "${folder}"
  File "/oname=${name}" "${source}"
  StrCpy $R1 "${folder}\${name}"
  Call CountBytes
!macroend

Section "-Install" SecInstall
  ; Where this run puts each binary.
  StrCpy $NewFiles ""
  ${If} ${SectionIsSelected} ${SecVst2}
    StrCpy $NewFiles "$NewFiles$INSTDIR\${VST2_NAME}|"
    ${If} ${SectionIsSelected} ${Sec32Bit}
      ; (The folder page refuses this; /D= on the command line can still ask for it.)
      ${If} $Vst2Folder32 == $INSTDIR
        MessageBox MB_OK|MB_ICONSTOP "$INSTDIR is the 32-bit VST 2 folder: the 64-bit \
          plug-in needs another." /SD IDOK
        SetErrorLevel 3
        Quit
      ${EndIf}
      StrCpy $NewFiles "$NewFiles$Vst2Folder32\${VST2_NAME}|"
    ${EndIf}
  ${EndIf}
  !ifdef WITH_CLAP
  ${If} ${SectionIsSelected} ${SecClap}
    ${If} $Is64 == 1
      !ifdef CLAP_X64
      StrCpy $NewFiles "$NewFiles$NativeCommon\CLAP\${CLAP_NAME}|"
      !endif
      !ifdef CLAP_X86
      ${If} ${SectionIsSelected} ${Sec32Bit}
        StrCpy $NewFiles "$NewFiles$Common32\CLAP\${CLAP_NAME}|"
      ${EndIf}
      !endif
    ${Else}
      !ifdef CLAP_X86
      StrCpy $NewFiles "$NewFiles$NativeCommon\CLAP\${CLAP_NAME}|"
      !endif
    ${EndIf}
  ${EndIf}
  !endif

  ; Nothing changes until every file this run replaces or removes can be written.
  StrCpy $R0 "$OldFiles$NewFiles"
  Call EnsureAllWritable

  ; Until the end the record names the old files and the new ones, so that an interrupted
  ; run still leaves the uninstaller everything it may have put down.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Files" "$OldFiles$NewFiles"
  ; The earlier installation's files that this one does not overwrite.
  StrCpy $R0 $OldFiles
  ${Do}
    Call PopItem
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    !insertmacro ListHolds $NewFiles $R1 $R2
    ${If} $R2 == 0
      Delete $R1
    ${EndIf}
  ${Loop}

  StrCpy $NewFolders ""
  StrCpy $Bytes 0
  ${If} ${SectionIsSelected} ${SecVst2}
    ${If} $Is64 == 1
      !insertmacro InstallBinary $INSTDIR ${VST2_NAME} "${VST2_X64}"
      ${If} ${SectionIsSelected} ${Sec32Bit}
        !insertmacro InstallBinary $Vst2Folder32 ${VST2_NAME} "${VST2_X86}"
      ${EndIf}
    ${Else}
      !insertmacro InstallBinary $INSTDIR ${VST2_NAME} "${VST2_X86}"
    ${EndIf}
  ${EndIf}
  !ifdef WITH_CLAP
  ${If} ${SectionIsSelected} ${SecClap}
    ${If} $Is64 == 1
      !ifdef CLAP_X64
      !insertmacro InstallBinary "$NativeCommon\CLAP" ${CLAP_NAME} "${CLAP_X64}"
      !endif
      !ifdef CLAP_X86
      ${If} ${SectionIsSelected} ${Sec32Bit}
        !insertmacro InstallBinary "$Common32\CLAP" ${CLAP_NAME} "${CLAP_X86}"
      ${EndIf}
      !endif
    ${Else}
      !ifdef CLAP_X86
      !insertmacro InstallBinary "$NativeCommon\CLAP" ${CLAP_NAME} "${CLAP_X86}"
      !endif
    ${EndIf}
  ${EndIf}
  !endif

  ; Folders the earlier installation made stay recorded while they exist (they hold files
  ; again, or a user's); the empty ones go now.
  StrCpy $R0 $OldFolders
  ${Do}
    Call PopItem
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    RMDir $R1
    ${If} ${FileExists} "$R1\*.*"
      !insertmacro ListHolds $NewFolders $R1 $R2
      ${If} $R2 == 0
        StrCpy $NewFolders "$NewFolders$R1|"
      ${EndIf}
    ${EndIf}
  ${Loop}

  StrCpy $R1 $UninstallFolder
  Call PrepareFolder
  WriteUninstaller "$UninstallFolder\Uninstall.exe"
  StrCpy $R1 "$UninstallFolder\Uninstall.exe"
  Call CountBytes

  ; The entry in the system's list of programs, and the record the uninstaller and the next
  ; upgrade read.
  StrCpy $0 ""
  ${If} ${SectionIsSelected} ${SecVst2}
    StrCpy $0 "$0vst2,"
  ${EndIf}
  !ifdef WITH_CLAP
  ${If} ${SectionIsSelected} ${SecClap}
    StrCpy $0 "$0clap,"
  ${EndIf}
  !endif
  ${If} ${SectionIsSelected} ${Sec32Bit}
    StrCpy $0 "$032bit,"
  ${EndIf}
  StrCpy $0 $0 -1
  IntOp $1 $Bytes + 1023
  IntOp $1 $1 / 1024
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$UninstallFolder\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$UninstallFolder\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$UninstallFolder\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Components" $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder" $INSTDIR
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Vst2Folder32" $Vst2Folder32
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Files" $NewFiles
  WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedFolders" $NewFolders
SectionEnd

; Chooses the folders and components, before the first page.
Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
    StrCpy $Is64 1
    StrCpy $NativeCommon $COMMONFILES64
    StrCpy $Common32 $COMMONFILES32
    StrCpy $UninstallFolder "$PROGRAMFILES64\${PRODUCT}"
  ${Else}
    StrCpy $Is64 0
    StrCpy $NativeCommon $COMMONFILES
    StrCpy $UninstallFolder "$PROGRAMFILES\${PRODUCT}"
  ${EndIf}

  ; An earlier installation: its folders and components are the defaults, so that running
  ; this installer over it replaces it where it is.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "Vst2Folder"
  ReadRegStr $Vst2Folder32 HKLM "${UNINSTALL_KEY}" "Vst2Folder32"
  ReadRegStr $Chosen HKLM "${UNINSTALL_KEY}" "Components"
  ReadRegStr $OldFiles HKLM "${UNINSTALL_KEY}" "Files"
  ReadRegStr $OldFolders HKLM "${UNINSTALL_KEY}" "CreatedFolders"
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR $1
  ${EndIf}
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "$NativeCommon\VST2"
  ${EndIf}
  ${If} $Vst2Folder32 == ""
    StrCpy $Vst2Folder32 "$Common32\VST2"
  ${EndIf}
  ${If} $0 == ""
    StrCpy $Chosen "vst2,clap"
  ${EndIf}
  ${GetParameters} $2
  ClearErrors
  ${GetOptions} $2 "/COMPONENTS=" $3
  ${IfNot} ${Errors}
    StrCpy $Chosen $3
  ${EndIf}

  StrCpy $0 ${SecVst2}
  StrCpy $1 vst2
  Call SelectIfChosen
  !ifdef WITH_CLAP
  StrCpy $0 ${SecClap}
  StrCpy $1 clap
  Call SelectIfChosen
  !endif
  StrCpy $0 ${Sec32Bit}
  StrCpy $1 32bit
  Call SelectIfChosen
  ; The space each component takes on this Windows (the hidden section holds every file).
  SectionSetSize ${SecInstall} 0
  ${If} $Is64 == 1
    SectionSetSize ${SecVst2} ${VST2_X64_KB}
    !ifdef WITH_CLAP
    SectionSetSize ${SecClap} ${CLAP_X64_KB}
    !endif
    SectionSetSize ${Sec32Bit} ${X86_KB}
  ${Else}
    SectionSetSize ${SecVst2} ${VST2_X86_KB}
    !ifdef WITH_CLAP
    SectionSetSize ${SecClap} ${CLAP_X86_KB}
    !endif
    ; On 32-bit Windows the native binaries are the 32-bit ones.
    !insertmacro UnselectSection ${Sec32Bit}
    SectionSetText ${Sec32Bit} ""
  ${EndIf}
FunctionEnd

; ---- uninstalling ----------------------------------------------------------------------------
Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegStr $OldFiles HKLM "${UNINSTALL_KEY}" "Files"
  ReadRegStr $OldFolders HKLM "${UNINSTALL_KEY}" "CreatedFolders"
  StrCpy $R0 $OldFiles
  Call un.EnsureAllWritable

  ; Exactly the recorded files; a folder only when this installation made it and nothing
  ; else is left in it.
  StrCpy $R0 $OldFiles
  ${Do}
    Call un.PopItem
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    Delete $R1
  ${Loop}
  StrCpy $R0 $OldFolders
  ${Do}
    Call un.PopItem
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    RMDir $R1
  ${Loop}
  Delete "$INSTDIR\Uninstall.exe"
  RMDir $INSTDIR
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; This program runs from a copy of itself in a temporary folder, so that it can delete its
  ; original; NSIS has Windows delete that copy at the next restart, and now its folder too.
  ${If} $EXEDIR != $INSTDIR
    RMDir /REBOOTOK $EXEDIR
  ${EndIf}
SectionEnd
