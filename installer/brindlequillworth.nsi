; The per-user Windows installer. It needs no administrator rights: the files
; go under the user's %LOCALAPPDATA%\Programs and the registration under HKCU.
;
; Built by the windows preset (installer/CMakeLists.txt), which defines
; VERSION, HANDLER, PREVIEW, SETTINGS_EXE, WINDOW_EXE, TEMPLATES (the source folder), ICON, WIZARD (the
; welcome and finish pages' picture), OUTFILE, PATH_CAPACITY (the handler's
; limit on its own path, in UTF-8 bytes with the terminator) and LONGEST_EXE
; (the longest name of an installed program).
;
; Switches for a silent installation:
;   /S               silent
;   /TEMPLATE=name   the template for link.txt, by its file name in templates
;                    without ".txt": gmail (the default for a new
;                    installation), outlook, zoho, ...; without it an existing
;                    link.txt is kept
;   /SETTINGS        open the Settings page for default apps afterwards, as
;                    the interactive installer does
;   /NOCHECK         no check at logon that mail links still reach the
;                    handler (a first installation has it; one over an
;                    earlier installation keeps what the user chose)
;   /D=folder        another folder (last, unquoted); one with a '%' is refused
;                    (exit code 2), since the shell would rewrite the command
;                    registered for mail links, and so is one too long for the
;                    handler to find its link.txt

; The programs are x86-64, and so is the installer.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No file times in the installer: the same programs make the same bytes.
SetDateSave off
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh

!define APP "Brindlequillworth"
!define ARP_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brindlequillworth"
!define SETTINGS "ms-settings:defaultapps?registeredAppUser=Brindlequillworth"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

; FOR_EACH_TEMPLATE (every template once: its file name without ".txt" and
; what the page calls it) and TEMPLATE_NAMES, from templates/services.tsv.
!include "${SERVICES}"
; PROGID, APP_KEY and the registration's writes and removals.
!include "${REGISTRATION}"
!define KEEP "Keep the current link.txt"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${ARP_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${APP}"

Var Template      ; the chosen template's name, or "keep" for the current link.txt
Var OpenSettings  ; 1: open the Settings page at the end
Var CheckAtLogon  ; 1: check at each logon that mail links still reach the handler
Var CheckBox      ; the finish page's box for it

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_WELCOMEPAGE_TITLE "Install ${APP} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "${APP} opens mail links (mailto:) in the compose page of your web mail, in your browser.$\r$\n$\r$\nIt installs for you alone, into your own Programs folder, and needs no administrator rights. It adds a small program, the templates for the web mail services and its registration as a mail-link handler; nothing else on this computer changes.$\r$\n$\r$\nClick Next to choose your web mail."
!define MUI_FINISHPAGE_TITLE "${APP} is installed"
!define MUI_FINISHPAGE_TEXT "Windows lets only you choose which program opens mail links: in Settings, under Default apps, pick ${APP} for MAILTO.$\r$\n$\r$\nTo switch web mail or account later, open ${APP} Settings from the Start menu."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open Settings to choose ${APP} for mail links"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenDefaultAppsSettings
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open ${APP} Settings"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION OpenSettingsWindow
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishPageLeave

!insertmacro MUI_PAGE_WELCOME
Page custom TemplatePage
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro IS_TEMPLATE name label
    ${If} $0 == "${name}"
        StrCpy $1 1
    ${EndIf}
!macroend

; Tells Explorer and Settings that the associations changed, after the
; registration is written or removed (SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
!macro ASSOCIATIONS_CHANGED
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; Sets $0 to 1 when $INSTDIR holds a '%', else 0.
Function FolderHasPercent
    StrCpy $0 0
    StrCpy $1 0
    ${Do}
        StrCpy $2 $INSTDIR 1 $1
        ${If} $2 == ""
            ${Break}
        ${ElseIf} $2 == "%"
            StrCpy $0 1
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
    ${Loop}
FunctionEnd

; Sets $0 to 1 when the path of an installed program would not fit the
; handler's limit, PATH_CAPACITY bytes in UTF-8 with the terminator, else 0.
Function FolderTooLong
    ; WideCharToMultiByte counts the terminator too (CP_UTF8 is 65001).
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w "$INSTDIR\${LONGEST_EXE}", i -1, p 0, i 0, p 0, p 0) i .r1'
    ${If} $1 > ${PATH_CAPACITY}
    ${OrIf} $1 == 0
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
FunctionEnd

Function .onInit
    SetShellVarContext current
    ; The registered command is "<folder>\brindlequillworth.exe" "%1", which
    ; the shell rewrites wherever the folder holds %1, %L or a variable's name:
    ; no link would open, or the link would choose the program that runs.
    Call FolderHasPercent
    ${If} $0 == 1
        MessageBox MB_ICONSTOP "${APP} cannot be installed in $\"$INSTDIR$\": Windows would rewrite a folder name with a '%' in it when it opens mail links. Choose a folder without '%'." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ; Past that length the handler cannot find its own link.txt, and every
    ; click would open nothing.
    Call FolderTooLong
    ${If} $0 == 1
        ; The folder is not named: a path this long would not fit the box.
        MessageBox MB_ICONSTOP "${APP} cannot be installed in this folder: its path is too long for ${APP} to find its settings (link.txt) beside it. Choose a folder with a shorter path." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\link.txt"
        StrCpy $Template "keep"
    ${Else}
        StrCpy $Template "gmail"
    ${EndIf}
    StrCpy $OpenSettings 0
    ; A first installation checks at logon; one over an earlier installation
    ; keeps what the user chose; /NOCHECK turns it off.
    ClearErrors
    ReadRegDWORD $CheckAtLogon HKCU "${APP_KEY}" "CheckAtLogon"
    ${If} ${Errors}
        StrCpy $CheckAtLogon 1
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/NOCHECK" $0
    ${IfNot} ${Errors}
        StrCpy $CheckAtLogon 0
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/TEMPLATE=" $0
    ${IfNot} ${Errors}
        StrCpy $1 0
        !insertmacro FOR_EACH_TEMPLATE IS_TEMPLATE
        ${If} $1 == 0
            MessageBox MB_ICONSTOP "Unknown template $\"$0$\". The templates are ${TEMPLATE_NAMES}." /SD IDOK
            SetErrorLevel 2
            Quit
        ${EndIf}
        StrCpy $Template $0
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/SETTINGS" $0
    ${IfNot} ${Errors}
        StrCpy $OpenSettings 1
    ${EndIf}
FunctionEnd

Var ServiceList  ; the page's drop-down list of services
Var WholeLinkBox ; the page's "read the whole link" box

!macro ADD_SERVICE own other label
    ${NSD_CB_AddString} $ServiceList "${label}"
    ${If} $Template == "${own}"
    ${OrIf} $Template == "${other}"
        ${NSD_CB_SelectString} $ServiceList "${label}"
    ${EndIf}
    ${If} $Template == "${other}"
        ${NSD_Check} $WholeLinkBox
    ${EndIf}
!macroend

; For the service whose label is $1, with the box's state in $2: sets the
; template and, in $3, the service's other template.
!macro MATCH_SERVICE own other label
    ${If} $1 == "${label}"
        StrCpy $3 "${other}"
        ${If} $2 == ${BST_CHECKED}
        ${AndIf} "${other}" != ""
            StrCpy $Template "${other}"
        ${Else}
            StrCpy $Template "${own}"
        ${EndIf}
    ${EndIf}
!macroend

; The chosen service, and the box, decide the template. The box counts only
; for a service that has a template which reads the whole link.
Function ChoiceChanged
    Pop $0
    ${NSD_GetText} $ServiceList $1
    ${NSD_GetState} $WholeLinkBox $2
    StrCpy $3 ""
    ${If} $1 == "${KEEP}"
        StrCpy $Template "keep"
    ${EndIf}
    !insertmacro FOR_EACH_SERVICE MATCH_SERVICE
    ${If} $3 == ""
        EnableWindow $WholeLinkBox 0
    ${Else}
        EnableWindow $WholeLinkBox 1
    ${EndIf}
FunctionEnd

; One drop-down list of the services, with "keep" first on an update, the
; current choice selected and the keyboard in it; below it the box that lets
; the service read the whole link.
Function TemplatePage
    !insertmacro MUI_HEADER_TEXT "Web mail" "Choose the web mail whose compose page mail links open."
    nsDialogs::Create 1018
    Pop $0
    ${If} $0 == error
        Abort
    ${EndIf}
    ${NSD_CreateLabel} 0 4u 100% 12u "&Web mail and account:"
    Pop $0
    ${NSD_CreateDropList} 0 18u 100% 150u ""
    Pop $ServiceList
    ${NSD_CreateCheckbox} 0 38u 100% 12u "&Let the service read the whole link"
    Pop $WholeLinkBox
    ${If} ${FileExists} "$INSTDIR\link.txt"
        ${NSD_CB_AddString} $ServiceList "${KEEP}"
        ${If} $Template == "keep"
            ${NSD_CB_SelectString} $ServiceList "${KEEP}"
        ${EndIf}
    ${EndIf}
    !insertmacro FOR_EACH_SERVICE ADD_SERVICE
    ${NSD_OnChange} $ServiceList ChoiceChanged
    ${NSD_OnClick} $WholeLinkBox ChoiceChanged
    ${NSD_CreateLabel} 0 56u 100% 48u "With the box ticked, the service gets the whole mail link and fills in the fields itself; otherwise each field goes into its compose form. Where the box is greyed, the service offers one way only. To switch later, open ${APP} Settings from the Start menu."
    Pop $0
    Push $ServiceList
    Call ChoiceChanged ; the box's state for the chosen service
    ${NSD_SetFocus} $ServiceList
    nsDialogs::Show
FunctionEnd

!macro INSTALL_TEMPLATE name label
    File "${TEMPLATES}/${name}.txt"
!macroend

Section "Install"
    ; The folders above the installation (%LOCALAPPDATA%\Programs, or those of
    ; /D=C:\NewA\NewB\...) may be new too. The highest new one is recorded;
    ; the uninstaller removes each up to it when left empty. What an earlier
    ; installation created above another folder is no longer this one's.
    ${GetParent} "$INSTDIR" $0
    StrCpy $2 ""
    ${Do}
        ${If} $0 == ""
        ${OrIf} ${FileExists} "$0\*.*"
            ${Break}
        ${EndIf}
        StrCpy $2 $0
        ${GetParent} "$0" $0
    ${Loop}
    ReadRegStr $1 HKCU "${APP_KEY}" "CreatedFolder"
    StrLen $3 "$1\"
    StrCpy $4 "$INSTDIR" $3
    ${If} $2 != ""
        WriteRegStr HKCU "${APP_KEY}" "CreatedFolder" "$2"
    ${ElseIf} $4 != "$1\"
        DeleteRegValue HKCU "${APP_KEY}" "CreatedFolder"
    ${EndIf}
    DeleteRegValue HKCU "${APP_KEY}" "CreatedParentFolder" ; a name an early build used
    SetOutPath "$INSTDIR"
    File "${HANDLER}"
    File "${PREVIEW}"
    File "${SETTINGS_EXE}"
    File "${WINDOW_EXE}"
    CreateShortcut "$SMPROGRAMS\${APP} Settings.lnk" "$INSTDIR\brindlequillworth-settings-window.exe"
    SetOutPath "$INSTDIR\templates"
    !insertmacro FOR_EACH_TEMPLATE INSTALL_TEMPLATE
    SetOutPath "$INSTDIR"
    ${If} $Template != "keep"
        ClearErrors
        CopyFiles /SILENT "$INSTDIR\templates\$Template.txt" "$INSTDIR\link.txt"
        ${If} ${Errors}
            Abort "Cannot write $INSTDIR\link.txt"
        ${EndIf}
    ${EndIf}
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The handler as a program that can open mailto links: Windows offers it
    ; in Settings and the user makes it the default there.
    !insertmacro WRITE_REGISTRATION
    !insertmacro ASSOCIATIONS_CHANGED

    WriteRegStr HKCU "${ARP_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${ARP_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${ARP_KEY}" "Publisher" "${APP}"
    WriteRegStr HKCU "${ARP_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${ARP_KEY}" "DisplayIcon" "$INSTDIR\brindlequillworth.exe,0"
    WriteRegStr HKCU "${ARP_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${ARP_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${ARP_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${ARP_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${ARP_KEY}" "EstimatedSize" $0

    Call WriteCheckAtLogon

    ${If} $OpenSettings == 1
        Call OpenDefaultAppsSettings
    ${EndIf}
SectionEnd

; Writes the check at logon as $CheckAtLogon says: the Run value that starts
; the settings window's check, and the choice itself for a later installation.
Function WriteCheckAtLogon
    ${If} $CheckAtLogon == 1
        WriteRegStr HKCU "${RUN_KEY}" "${APP}" '"$INSTDIR\brindlequillworth-settings-window.exe" --check-default'
    ${Else}
        DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
    ${EndIf}
    WriteRegDWORD HKCU "${APP_KEY}" "CheckAtLogon" $CheckAtLogon
FunctionEnd

; The finish page's third box, below the two of the page itself.
Function FinishPageShow
    ${NSD_CreateCheckbox} 120u 150u 195u 10u "&Tell me if mail links stop reaching ${APP}"
    Pop $CheckBox
    SetCtlColors $CheckBox "${MUI_TEXTCOLOR}" "${MUI_BGCOLOR}"
    ${If} $CheckAtLogon == 1
        ${NSD_Check} $CheckBox
    ${EndIf}
FunctionEnd

Function FinishPageLeave
    ${NSD_GetState} $CheckBox $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $CheckAtLogon 1
    ${Else}
        StrCpy $CheckAtLogon 0
    ${EndIf}
    Call WriteCheckAtLogon
FunctionEnd

Function OpenSettingsWindow
    Exec '"$INSTDIR\brindlequillworth-settings-window.exe"'
FunctionEnd

Function OpenDefaultAppsSettings
    ExecShell "open" "${SETTINGS}"
FunctionEnd

!macro REMOVE_TEMPLATE name label
    Delete "$INSTDIR\templates\${name}.txt"
!macroend

; Removes what the installer added and nothing else: a file the user put in
; the folder keeps the folder.
Section "Uninstall"
    Delete "$INSTDIR\brindlequillworth.exe"
    Delete "$INSTDIR\brindlequillworth-preview.exe"
    Delete "$INSTDIR\brindlequillworth-settings.exe"
    Delete "$INSTDIR\brindlequillworth-settings-window.exe"
    Delete "$SMPROGRAMS\${APP} Settings.lnk"
    Delete "$INSTDIR\link.txt"
    ; The temporary files of saves that were cut short, and the name the
    ; saves of version 1.0.0 used.
    Delete "$INSTDIR\link.txt.*.tmp"
    Delete "$INSTDIR\link.txt.new"
    !insertmacro FOR_EACH_TEMPLATE REMOVE_TEMPLATE
    RMDir "$INSTDIR\templates"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The folders the installer created above, from the nearest up to the
    ; highest it recorded, each only when empty.
    ReadRegStr $0 HKCU "${APP_KEY}" "CreatedFolder"
    ${GetParent} "$INSTDIR" $1
    StrLen $2 "$0"
    ${If} $0 != ""
        ${Do}
            StrCpy $3 "$1" $2
            ${If} $1 == ""
            ${OrIf} $3 != $0
                ${Break}
            ${EndIf}
            RMDir "$1"
            ${If} $1 == $0
                ${Break}
            ${EndIf}
            ${GetParent} "$1" $1
        ${Loop}
    ${EndIf}

    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
    !insertmacro REMOVE_REGISTRATION
    !insertmacro ASSOCIATIONS_CHANGED
    DeleteRegKey HKCU "${ARP_KEY}"
SectionEnd
