; The setup program LealtadQuirolan-<version>-setup.exe, made by scripts/windows.sh:
;   makensis -DVERSION=3.0.5 -DORIGEN=<folder of the zip's files> -DSALIDA=<setup.exe> LealtadQuirolan.nsi
; It installs the program under Program Files, makes the data folder %ProgramData%\LealtadQuirolan
; for the account that runs the program (only that account, SYSTEM and Administrators may enter),
; offers the nightly scheduled task, and adds the Start menu entries and an uninstaller. Its
; texts and its options for IT are in Spanish, as LEEME.txt describes them:
;   /S                silent install
;   /TAREA=1|0        create the nightly task (silent default 0, as the Debian package waits for
;                     the settings; the interactive page offers it checked)
;   /CUENTA=NOMBRE    the account that runs the program (default SYSTEM)
;   /CLAVE=CLAVE      that account's password for the task; without it the task stores none (/NP)
;   /D=CARPETA        the program folder (NSIS's own option, always the last)
; The uninstaller (Desinstalar.exe, also in Add/Remove Programs) removes the program, the Start
; menu entries and the task, and keeps the data folder unless asked: a check box, or /BORRARDATOS
; with /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION
  !error "makensis -DVERSION=... -DORIGEN=... -DSALIDA=... LealtadQuirolan.nsi"
!endif
!ifndef ORIGEN
  !error "makensis -DVERSION=... -DORIGEN=... -DSALIDA=... LealtadQuirolan.nsi"
!endif
!ifndef SALIDA
  !error "makensis -DVERSION=... -DORIGEN=... -DSALIDA=... LealtadQuirolan.nsi"
!endif

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define NOMBRE "LealtadQuirolan"
!define TAREA "LealtadQuirolan"
!define DESINSTALA "Software\Microsoft\Windows\CurrentVersion\Uninstall\LealtadQuirolan"

Name "${NOMBRE} ${VERSION}"
OutFile "${SALIDA}"
InstallDir "$PROGRAMFILES64\LealtadQuirolan"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${NOMBRE} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NOMBRE}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalación de ${NOMBRE}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Quirolan"

Var Tarea       ; 1: create the scheduled task
Var Cuenta      ; the account that runs the program
Var Clave       ; its password (never written anywhere but to schtasks)
Var Datos       ; %ProgramData%\LealtadQuirolan
Var Bitacora    ; handle of $INSTDIR\instalacion.log
Var Fallas      ; steps that failed
Var BorraDatos  ; uninstall: 1 removes the data folder too
Var CasillaTarea
Var CampoCuenta
Var CampoClave
Var CasillaDatos

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Este programa instala ${NOMBRE} ${VERSION}, que mantiene los datos de lealtad de Mesaclara Premium al día con la plataforma Quirolan.$\r$\n$\r$\nEl programa queda en Archivos de programa y sus datos (configuración, clave, bitácora) en $Datos, donde sólo entran la cuenta que corre el programa, SYSTEM y los administradores.$\r$\n$\r$\nSe necesitan permisos de administrador."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
Page custom PaginaTarea PaginaTareaSale
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEEME.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Leer LEEME.txt (cómo llenar la configuración)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
UninstPage custom un.PaginaDatos un.PaginaDatosSale
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Spanish"

; A line in the installation's own log (never a password).
!macro Anota texto
  FileWrite $Bitacora `${texto}$\r$\n`
  DetailPrint `${texto}`
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${NOMBRE} necesita Windows de 64 bits." /SD IDOK
    SetErrorLevel 1
    Quit
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
  StrCpy $Datos "$APPDATA\LealtadQuirolan"
  ; Interactive: the task is offered checked. Silent: only when IT asks for it.
  ${If} ${Silent}
    StrCpy $Tarea 0
  ${Else}
    StrCpy $Tarea 1
  ${EndIf}
  StrCpy $Cuenta "SYSTEM"
  StrCpy $Clave ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/TAREA=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "1"
      StrCpy $Tarea 1
    ${ElseIf} $R1 == "0"
      StrCpy $Tarea 0
    ${Else}
      MessageBox MB_ICONSTOP "/TAREA= acepta 1 (crear la tarea programada) o 0 (no crearla)." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CUENTA=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 != ""
    StrCpy $Cuenta $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CLAVE=" $R1
  ${IfNot} ${Errors}
    StrCpy $Clave $R1
  ${EndIf}
  ; An earlier installation's folder, when the command line names none.
  ReadRegStr $R1 HKLM "${DESINSTALA}" "InstallLocation"
  ${If} $R1 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\LealtadQuirolan"
    StrCpy $INSTDIR $R1
  ${EndIf}
FunctionEnd

Function PaginaTarea
  !insertmacro MUI_HEADER_TEXT "Cuenta y tarea programada" "La cuenta que corre el programa y su corrida de cada noche."
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateLabel} 0 0 100% 36u "La carpeta de datos $Datos y sus archivos son de una sola cuenta: la que corre el programa (la tarea programada y la ventana). Con SYSTEM la tarea corre sin contraseña; para usar también la ventana con esos datos, indique la cuenta de Windows de quien la usa."
  Pop $R0
  ${NSD_CreateLabel} 0 40u 40% 12u "Cuenta que corre el programa:"
  Pop $R0
  ${NSD_CreateText} 40% 38u 60% 12u $Cuenta
  Pop $CampoCuenta
  ${NSD_CreateLabel} 0 56u 40% 12u "Contraseña de esa cuenta:"
  Pop $R0
  ${NSD_CreatePassword} 40% 54u 60% 12u $Clave
  Pop $CampoClave
  ${NSD_CreateLabel} 0 70u 100% 20u "No hace falta con SYSTEM. Sin ella, la tarea de otra cuenta corre sin guardar su contraseña: sólo alcanza este equipo y la red, no carpetas compartidas."
  Pop $R0
  ${NSD_CreateCheckBox} 0 96u 100% 12u "Crear la tarea programada: LealtadQuirolan /c /v /p cada noche a las 03:30,"
  Pop $CasillaTarea
  ${NSD_CreateLabel} 12u 108u 95% 12u "haya o no alguien en la sesión (los estados 3 y 4 no son fallas; vea LEEME.txt)."
  Pop $R0
  ${If} $Tarea == 1
    ${NSD_Check} $CasillaTarea
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function PaginaTareaSale
  ${NSD_GetText} $CampoCuenta $Cuenta
  ${NSD_GetText} $CampoClave $Clave
  ${NSD_GetState} $CasillaTarea $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $Tarea 1
  ${Else}
    StrCpy $Tarea 0
  ${EndIf}
  ${If} $Cuenta == ""
    MessageBox MB_ICONEXCLAMATION "Indique la cuenta que corre el programa (SYSTEM, si no hay otra)."
    Abort
  ${EndIf}
FunctionEnd

; Runs a command line, logs it (the text given, never a password) and its exit status; a failure
; is counted and told.
!macro Ejecuta linea mostrada
  !insertmacro Anota `> ${mostrada}`
  nsExec::ExecToStack '${linea}'
  Pop $R8
  Pop $R9
  FileWrite $Bitacora "$R9"
  !insertmacro Anota "  estado de salida: $R8"
  ${If} $R8 != 0
    IntOp $Fallas $Fallas + 1
  ${EndIf}
!macroend

Section "LealtadQuirolan"
  SetRegView 64
  SetShellVarContext all
  StrCpy $Fallas 0
  SetOutPath "$INSTDIR"
  FileOpen $Bitacora "$INSTDIR\instalacion.log" w
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  !insertmacro Anota "Instalación de ${NOMBRE} ${VERSION}, $2-$1-$0 $4:$5:$6, en $INSTDIR"
  !insertmacro Anota "Cuenta que corre el programa: $Cuenta; tarea programada: $Tarea"

  File "${ORIGEN}\LealtadQuirolan.exe"
  File "${ORIGEN}\LealtadQuirolan-consola.exe"
  File "${ORIGEN}\LEEME.txt"
  File "${ORIGEN}\LealtadQuirolan.ini.ejemplo"
  SetOutPath "$INSTDIR\licencias"
  File "${ORIGEN}\licencias\*.txt"
  SetOutPath "$INSTDIR"
  ; The program takes this file for its installation's sign: its data folder is then $Datos.
  FileOpen $R0 "$INSTDIR\LealtadQuirolan.instalado" w
  FileWrite $R0 "Instalado con su programa de instalación: los datos de LealtadQuirolan están en %ProgramData%\LealtadQuirolan.$\r$\n"
  FileClose $R0
  WriteUninstaller "$INSTDIR\Desinstalar.exe"

  ; The data folder: its access list no longer inherited from ProgramData (where every user may
  ; read), full control for SYSTEM, Administrators (by their SIDs: their names depend on the
  ; language) and the account that runs the program. An existing folder keeps its files.
  CreateDirectory "$Datos"
  !insertmacro Anota "Carpeta de datos: $Datos"
  !insertmacro Ejecuta '"$SYSDIR\icacls.exe" "$Datos" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F' 'icacls "$Datos" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F'
  ${If} $Cuenta != "SYSTEM"
    !insertmacro Ejecuta '"$SYSDIR\icacls.exe" "$Datos" /grant:r "$Cuenta:(OI)(CI)F"' 'icacls "$Datos" /grant:r "$Cuenta:(OI)(CI)F"'
  ${EndIf}

  ; The Start menu: the window, and two console entries in a prompt that stays open.
  ReadEnvStr $R0 COMSPEC
  ${If} $R0 == ""
    StrCpy $R0 "$SYSDIR\cmd.exe"
  ${EndIf}
  CreateDirectory "$SMPROGRAMS\LealtadQuirolan"
  CreateShortcut "$SMPROGRAMS\LealtadQuirolan\LealtadQuirolan.lnk" "$INSTDIR\LealtadQuirolan.exe" "" \
    "$INSTDIR\LealtadQuirolan.exe" 0 SW_SHOWNORMAL "" "Programa de Lealtad, Quirolan"
  CreateShortcut "$SMPROGRAMS\LealtadQuirolan\Probar la conexión.lnk" "$R0" \
    '/k ""$INSTDIR\LealtadQuirolan-consola.exe" --probar-conexion"' "$INSTDIR\LealtadQuirolan.exe" 0 SW_SHOWNORMAL "" \
    "Abre las dos bases de datos con la configuración guardada y dice cómo se conectó"
  CreateShortcut "$SMPROGRAMS\LealtadQuirolan\Estado de la sincronización.lnk" "$R0" \
    '/k ""$INSTDIR\LealtadQuirolan-consola.exe" --estado"' "$INSTDIR\LealtadQuirolan.exe" 0 SW_SHOWNORMAL "" \
    "Dice cómo terminó la última corrida"
  !insertmacro Anota "Menú Inicio: $SMPROGRAMS\LealtadQuirolan"

  ; The nightly run, whether or not anybody is logged on. An existing task is replaced (/F).
  ${If} $Tarea == 1
    StrCpy $R1 '/Create /F /TN "${TAREA}" /SC DAILY /ST 03:30 /TR "\"$INSTDIR\LealtadQuirolan.exe\" /c /v /p"'
    ${If} $Cuenta == "SYSTEM"
      !insertmacro Ejecuta '"$SYSDIR\schtasks.exe" $R1 /RU SYSTEM' 'schtasks $R1 /RU SYSTEM'
    ${ElseIf} $Clave == ""
      !insertmacro Ejecuta '"$SYSDIR\schtasks.exe" $R1 /RU "$Cuenta" /NP' 'schtasks $R1 /RU "$Cuenta" /NP'
    ${Else}
      !insertmacro Ejecuta '"$SYSDIR\schtasks.exe" $R1 /RU "$Cuenta" /RP "$Clave"' 'schtasks $R1 /RU "$Cuenta" /RP (contraseña)'
    ${EndIf}
    WriteRegDWORD HKLM "${DESINSTALA}" "TareaProgramada" 1
  ${EndIf}

  ; Add/Remove Programs.
  WriteRegStr HKLM "${DESINSTALA}" "DisplayName" "${NOMBRE}"
  WriteRegStr HKLM "${DESINSTALA}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${DESINSTALA}" "Publisher" "Quirolan"
  WriteRegStr HKLM "${DESINSTALA}" "DisplayIcon" "$INSTDIR\LealtadQuirolan.exe"
  WriteRegStr HKLM "${DESINSTALA}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${DESINSTALA}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKLM "${DESINSTALA}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegStr HKLM "${DESINSTALA}" "CarpetaDeDatos" "$Datos"
  WriteRegStr HKLM "${DESINSTALA}" "Cuenta" "$Cuenta"
  WriteRegDWORD HKLM "${DESINSTALA}" "NoModify" 1
  WriteRegDWORD HKLM "${DESINSTALA}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD HKLM "${DESINSTALA}" "EstimatedSize" $R0

  ${If} $Fallas != 0
    !insertmacro Anota "Terminó con $Fallas pasos fallidos (vea arriba)."
    FileClose $Bitacora
    SetErrorLevel 2
    MessageBox MB_ICONEXCLAMATION "La instalación terminó, pero $Fallas pasos fallaron; $INSTDIR\instalacion.log dice cuáles." /SD IDOK
  ${Else}
    !insertmacro Anota "Terminó bien."
    FileClose $Bitacora
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $Datos "$APPDATA\LealtadQuirolan"
  ReadRegStr $R1 HKLM "${DESINSTALA}" "CarpetaDeDatos"
  ${If} $R1 != ""
    StrCpy $Datos $R1
  ${EndIf}
  StrCpy $BorraDatos 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/BORRARDATOS" $R1
  ${IfNot} ${Errors}
    StrCpy $BorraDatos 1
  ${EndIf}
FunctionEnd

Function un.PaginaDatos
  !insertmacro MUI_HEADER_TEXT "Carpeta de datos" "La configuración, la clave y la bitácora se conservan."
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateLabel} 0 0 100% 36u "Se quitan el programa, sus entradas del menú Inicio y la tarea programada. La carpeta de datos $Datos (LealtadQuirolan.ini, LealtadQuirolan.key, la bitácora) se conserva para una instalación futura, salvo que marque la casilla."
  Pop $R0
  ${NSD_CreateCheckBox} 0 44u 100% 12u "Borrar también la carpeta de datos $Datos"
  Pop $CasillaDatos
  ${If} $BorraDatos == 1
    ${NSD_Check} $CasillaDatos
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.PaginaDatosSale
  ${NSD_GetState} $CasillaDatos $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $BorraDatos 1
  ${Else}
    StrCpy $BorraDatos 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ReadRegDWORD $R0 HKLM "${DESINSTALA}" "TareaProgramada"
  ${If} $R0 == 1
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${TAREA}" /F'
    Pop $R1
    DetailPrint "schtasks /Delete /TN ${TAREA} /F: estado de salida $R1"
  ${EndIf}
  Delete "$SMPROGRAMS\LealtadQuirolan\LealtadQuirolan.lnk"
  Delete "$SMPROGRAMS\LealtadQuirolan\Probar la conexión.lnk"
  Delete "$SMPROGRAMS\LealtadQuirolan\Estado de la sincronización.lnk"
  RMDir "$SMPROGRAMS\LealtadQuirolan"
  Delete "$INSTDIR\LealtadQuirolan.exe"
  Delete "$INSTDIR\LealtadQuirolan-consola.exe"
  Delete "$INSTDIR\LEEME.txt"
  Delete "$INSTDIR\LealtadQuirolan.ini.ejemplo"
  Delete "$INSTDIR\LealtadQuirolan.instalado"
  Delete "$INSTDIR\instalacion.log"
  Delete "$INSTDIR\licencias\*.txt"
  RMDir "$INSTDIR\licencias"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${DESINSTALA}"
  ${If} $BorraDatos == 1
    RMDir /r "$Datos"
    DetailPrint "Carpeta de datos borrada: $Datos"
  ${Else}
    DetailPrint "Carpeta de datos conservada: $Datos"
  ${EndIf}
SectionEnd
