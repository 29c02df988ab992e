# The console companion and the setup program under Wine; sourced by windows-prueba.sh, whose
# $wine, $WINEPREFIX, $c (drive C:), $salida, $version, bien, falla, escribe_ini and the private
# MariaDB it uses.
#  - LealtadQuirolan-consola.exe of the zip prints the help and the version on its standard output
#    and on a console, passes a quoted folder whole, ends with the program's exit status (a windowed
#    program started from a prompt with `start /wait` prints nothing under Wine), and on Ctrl+C
#    closes the program's window;
#  - a silent install (/S /TAREA=1) puts the files under C:\Program Files\LealtadQuirolan, the data
#    folder C:\ProgramData\LealtadQuirolan, three Start menu entries and an Add/Remove Programs
#    entry; the program run from the Start menu's entries answers and uses the data folder under
#    ProgramData;
#  - Wine's icacls is a dummy and its schtasks knows no /SC: both are replaced, for the installer
#    only, by a stand-in that writes its command line in C:\llamadas.txt, whose lines are checked;
#  - a silent uninstall removes the program, the entries and the task and keeps the data folder;
#    /BORRARDATOS removes it too.

# por_cmd LINE...: the lines as a batch file run by Wine's cmd, as a person at a prompt types them;
# its standard output and error on ours, its exit status the last command's.
por_cmd() {
    { echo '@echo off'; printf '%s\n' "$@"; echo 'exit /b %errorlevel%'; } | sed 's/$/\r/' > "$c/lq-prueba.bat"
    "$wine" cmd /c 'C:\lq-prueba.bat'
}

# lnk FILE: the Windows shortcut's target, arguments and working folder, one per line.
lnk() {
    python3 - "$1" <<'EOF_LNK'
import struct, sys
d = open(sys.argv[1], 'rb').read()
banderas = struct.unpack_from('<I', d, 0x14)[0]
p, r = 0x4C, {'destino': '', 'argumentos': '', 'carpeta': ''}
if banderas & 1:                                    # LinkTargetIDList
    p += 2 + struct.unpack_from('<H', d, p)[0]
if banderas & 2:                                    # LinkInfo: LocalBasePath, or its Unicode form
    tam, cab, fl, _, local = struct.unpack_from('<5I', d, p)
    if fl & 1 and local:
        r['destino'] = d[p + local:d.index(b'\0', p + local)].decode('cp1252')
    if cab >= 0x24 and struct.unpack_from('<I', d, p + 28)[0]:
        i = e = p + struct.unpack_from('<I', d, p + 28)[0]
        while d[e:e + 2] != b'\0\0':
            e += 2
        r['destino'] = d[i:e].decode('utf-16-le')
    p += tam
for bit, nombre in ((4, None), (8, None), (0x10, 'carpeta'), (0x20, 'argumentos'), (0x40, None)):
    if banderas & bit:                              # StringData, Unicode when IsUnicode (0x80)
        n = struct.unpack_from('<H', d, p)[0]
        largo = 2 * n if banderas & 0x80 else n
        texto = d[p + 2:p + 2 + largo].decode('utf-16-le' if banderas & 0x80 else 'cp1252')
        if nombre:
            r[nombre] = texto.rstrip('\0')
        p += 2 + largo
print(r['destino']); print(r['argumentos']); print(r['carpeta'])
EOF_LNK
}

prueba_de_la_consola() {
    echo "== 6. La consola: LealtadQuirolan-consola.exe, de la carpeta del zip"
    local r estado
    r=$(por_cmd 'C:\LealtadQuirolan\LealtadQuirolan-consola.exe --help' 2>&1 | tr -d '\r') || true
    if grep -q '^Uso: LealtadQuirolan' <<< "$r" && grep -q 'LealtadQuirolan-consola' <<< "$r"; then
        bien "LealtadQuirolan-consola.exe --help from a prompt: $(grep -c '' <<< "$r") lines, \"$(head -1 <<< "$r")\""
    else
        falla "LealtadQuirolan-consola.exe --help printed: $(head -5 <<< "$r")"
    fi
    r=$(por_cmd 'C:\LealtadQuirolan\LealtadQuirolan-consola.exe --version' 2> /dev/null | tr -d '\r') || true
    [ "$r" = "LealtadQuirolan $version" ] && bien "LealtadQuirolan-consola.exe --version on standard output: $r" \
        || falla "LealtadQuirolan-consola.exe --version printed on standard output: $r"
    # On a console (a terminal: Wine gives the companion a console of its own) the program's text,
    # written in the ANSI code page on a pipe, is shown as text: accents and all.
    r=$(script -qec "'$wine' 'C:\\LealtadQuirolan\\LealtadQuirolan-consola.exe' --help" /dev/null < /dev/null 2>&1 \
        | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g') || true
    grep -q '^Uso: LealtadQuirolan' <<< "$r" && grep -q 'muestra la versión' <<< "$r" \
        && bien "on a console (a terminal) the help reads right: \"$(grep -m1 'muestra la versión' <<< "$r" | sed 's/^ *//')\"" \
        || falla "on a console the help printed: $(head -3 <<< "$r")"
    # As LEEME used to advise: the window program through start /wait prints nothing here.
    r=$(por_cmd 'start /wait "" C:\LealtadQuirolan\LealtadQuirolan.exe --version' 2>&1 | tr -d '\r') || true
    echo "   (start /wait \"\" LealtadQuirolan.exe --version printed: \"$r\")"
    # The command line goes over as it was typed: a quoted folder with spaces stays one argument.
    estado=0
    r=$(por_cmd 'C:\LealtadQuirolan\LealtadQuirolan-consola.exe --probar-conexion --carpeta "C:\Otra carpeta  con espacios"' \
        2>&1 | tr -d '\r') || estado=$?
    [ "$estado" -eq 1 ] && grep -qF 'no existe la carpeta de datos C:\Otra carpeta  con espacios.' <<< "$r" \
        && bien "a quoted folder with spaces reaches the program whole: \"$r\"" \
        || falla "a quoted folder through the companion: status $estado, \"$r\""
    estado=0
    r=$("$wine" 'C:\LealtadQuirolan\LealtadQuirolan-consola.exe' --opcion-que-no-hay 2>&1 | tr -d '\r') || estado=$?
    [ "$estado" -eq 2 ] && grep -q 'desconocida' <<< "$r" \
        && bien "a wrong command line: exit status 2 through the companion, \"$r\"" \
        || falla "a wrong command line through the companion: status $estado, \"$r\""
    # Ctrl+C at the prompt (Wine turns SIGINT into it): the companion asks the window to close, as
    # Alt+F4 would, and ends with the program's status.
    "$wine" 'C:\LealtadQuirolan\LealtadQuirolan-consola.exe' > "$salida/consola-ctrl-c.log" 2>&1 &
    local companero=$! abierta=no
    for _ in $(seq 120); do
        xwininfo -root -tree 2> /dev/null | grep -qF '"Programa de Lealtad, Quirolan' && { abierta=yes; break; }
        sleep 0.5
    done
    kill -INT "$companero" 2> /dev/null || true
    for _ in $(seq 60); do kill -0 "$companero" 2> /dev/null || break; sleep 0.5; done
    if kill -0 "$companero" 2> /dev/null; then
        falla "Ctrl+C: the companion still runs 30 s later (window open: $abierta)"
        kill -KILL "$companero" 2> /dev/null || true
    else
        estado=0
        wait "$companero" || estado=$?
        r=$(tr -d '\r' < "$salida/consola-ctrl-c.log" | iconv -f cp1252 -t utf-8 2> /dev/null || true)
        [ "$abierta" = yes ] && [ "$estado" -eq 0 ] && grep -q 'que termine' <<< "$r" \
            && bien "Ctrl+C closed the window: exit status 0, \"$(head -1 <<< "$r" | cut -c1-80)...\"" \
            || falla "Ctrl+C: window open $abierta, status $estado, \"$r\""
    fi
}

prueba_del_instalador() {
    local setup=$salida/LealtadQuirolan-$version-setup.exe
    echo "== 7. El programa de instalación: $(basename "$setup"), silencioso"
    local pf="$c/Program Files/LealtadQuirolan" datos="$c/ProgramData/LealtadQuirolan"
    local menu="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/LealtadQuirolan"
    local clave_de_desinstalar='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LealtadQuirolan'
    local sys32=$c/windows/system32 r estado
    # Stand-ins for Wine's icacls (a dummy) and schtasks (no /SC), kept apart from Wine's own.
    cat > "$salida/sustituto.c" <<'EOF_C'
#include <windows.h>
int main(void) {
    HANDLE f = CreateFileW(L"C:\\llamadas.txt", FILE_APPEND_DATA, FILE_SHARE_READ, 0, OPEN_ALWAYS, 0, 0);
    static char bytes[32768];
    DWORD n;
    int k = WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, bytes, sizeof bytes - 1, 0, 0);
    if (k > 0) { bytes[k - 1] = '\n'; WriteFile(f, bytes, k, &n, 0); }
    CloseHandle(f);
    return 0;
}
EOF_C
    x86_64-w64-mingw32-gcc-posix -O2 -s -o "$salida/sustituto.exe" "$salida/sustituto.c"
    local p
    for p in icacls schtasks; do
        [ -f "$sys32/$p.exe.wine" ] || cp "$sys32/$p.exe" "$sys32/$p.exe.wine"
        cp "$salida/sustituto.exe" "$sys32/$p.exe"
    done
    local sustitutos="$WINEDLLOVERRIDES;icacls.exe,schtasks.exe=n"
    # A clean machine: no earlier installation.
    "$wine" reg delete "$clave_de_desinstalar" /f > /dev/null 2>&1 || true
    rm -rf "$pf" "$datos" "$menu" "$c/llamadas.txt" "$c/LealtadQuirolan-setup.exe"
    cp "$setup" "$c/LealtadQuirolan-setup.exe"

    estado=0
    WINEDLLOVERRIDES=$sustitutos por_cmd 'C:\LealtadQuirolan-setup.exe /S /TAREA=1' || estado=$?
    "$(dirname "$wine")/wineserver" -w
    [ "$estado" -eq 0 ] && bien "silent install (/S /TAREA=1): exit status 0" \
        || falla "silent install: exit status $estado ($pf/instalacion.log: $(tr -d '\r' < "$pf/instalacion.log" 2> /dev/null | tail -3))"
    local faltan=()
    for p in LealtadQuirolan.exe LealtadQuirolan-consola.exe LEEME.txt LealtadQuirolan.ini.ejemplo \
             LealtadQuirolan.instalado Desinstalar.exe instalacion.log licencias; do
        [ -e "$pf/$p" ] || faltan+=("$p")
    done
    [ ${#faltan[@]} -eq 0 ] && bien "installed in C:\\Program Files\\LealtadQuirolan: $(ls "$pf" | tr '\n' ' ')" \
        || falla "missing in C:\\Program Files\\LealtadQuirolan: ${faltan[*]}"
    cmp -s "$pf/LealtadQuirolan.exe" "$c/LealtadQuirolan/LealtadQuirolan.exe" \
        && cmp -s "$pf/LealtadQuirolan-consola.exe" "$c/LealtadQuirolan/LealtadQuirolan-consola.exe" \
        && bien "the installed executables are the zip's" || falla "the installed executables are not the zip's"
    [ -d "$datos" ] && bien "data folder C:\\ProgramData\\LealtadQuirolan made" || falla "no data folder $datos"
    echo "   llamadas de la instalación (C:\\llamadas.txt):"
    tr -d '\r' < "$c/llamadas.txt" | sed 's/^/   /'
    local icacls='"C:\windows\system32\icacls.exe" "C:\ProgramData\LealtadQuirolan" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F'
    local tarea='"C:\windows\system32\schtasks.exe" /Create /F /TN "LealtadQuirolan" /SC DAILY /ST 03:30 /TR "\"C:\Program Files\LealtadQuirolan\LealtadQuirolan.exe\" /c /v /p" /RU SYSTEM'
    grep -qxF "$icacls" "$c/llamadas.txt" && bien "icacls called on the data folder: no inheritance, SYSTEM and Administrators" \
        || falla "icacls not called as expected"
    grep -qxF "$tarea" "$c/llamadas.txt" && bien "schtasks called: nightly at 03:30, /c /v /p, as SYSTEM" \
        || falla "schtasks not called as expected"
    r=$("$wine" reg query "$clave_de_desinstalar" /v UninstallString 2> /dev/null | tr -d '\r' | grep UninstallString) || true
    grep -qF 'C:\Program Files\LealtadQuirolan\Desinstalar.exe' <<< "$r" \
        && bien "Add/Remove Programs entry: $(sed 's/^ *//' <<< "$r")" || falla "no Add/Remove Programs entry: $r"

    # The Start menu's entries, and the program run as they run it.
    local ventana prueba estadoDeSinc
    mapfile -t ventana < <(lnk "$menu/LealtadQuirolan.lnk" 2> /dev/null)
    mapfile -t prueba < <(lnk "$menu/Probar la conexión.lnk" 2> /dev/null)
    mapfile -t estadoDeSinc < <(lnk "$menu/Estado de la sincronización.lnk" 2> /dev/null)
    [ "${ventana[0]:-}" = 'C:\Program Files\LealtadQuirolan\LealtadQuirolan.exe' ] \
        && bien "Start menu \"LealtadQuirolan\": ${ventana[0]}" || falla "Start menu \"LealtadQuirolan\": ${ventana[*]:-none}"
    [ "${prueba[1]:-}" = '/k ""C:\Program Files\LealtadQuirolan\LealtadQuirolan-consola.exe" --probar-conexion"' ] \
        && bien "Start menu \"Probar la conexión\": ${prueba[0]} ${prueba[1]}" \
        || falla "Start menu \"Probar la conexión\": ${prueba[*]:-none}"
    [ "${estadoDeSinc[1]:-}" = '/k ""C:\Program Files\LealtadQuirolan\LealtadQuirolan-consola.exe" --estado"' ] \
        && bien "Start menu \"Estado de la sincronización\": ${estadoDeSinc[0]} ${estadoDeSinc[1]}" \
        || falla "Start menu \"Estado de la sincronización\": ${estadoDeSinc[*]:-none}"
    # The window's target, answering through the companion beside it.
    r=$(por_cmd "\"${ventana[0]%\\*}\\LealtadQuirolan-consola.exe\" --version" 2> /dev/null | tr -d '\r') || true
    [ "$r" = "LealtadQuirolan $version" ] && bien "the Start menu's program answers: $r" \
        || falla "the Start menu's program answered: $r"
    # "Probar la conexión" as its shortcut runs it (/c in place of /k, which keeps the prompt open),
    # with the test's settings in the installed program's data folder.
    (umask 077; escribe_ini "$datos/LealtadQuirolan.ini" lq_win_host lq_win_plat)
    estado=0
    r=$(cd "$c" && por_cmd "cd /d \"${prueba[2]}\"" "\"${prueba[0]}\" ${prueba[1]/#\/k /\/c }" 2>&1 | tr -d '\r') || estado=$?
    if [ "$estado" -eq 0 ] && grep -qi '^Carpeta de datos: C:.ProgramData.LealtadQuirolan$' <<< "$r"; then
        bien "\"Probar la conexión\" from the Start menu: exit status 0, $(grep -c '' <<< "$r") lines"
        sed 's/^/   /' <<< "$r"
    else
        falla "\"Probar la conexión\" from the Start menu: status $estado: $r"
    fi

    echo "== 8. Desinstalación silenciosa"
    : > "$c/llamadas.txt"
    estado=0
    WINEDLLOVERRIDES=$sustitutos "$wine" 'C:\Program Files\LealtadQuirolan\Desinstalar.exe' /S || estado=$?
    "$(dirname "$wine")/wineserver" -w
    [ "$estado" -eq 0 ] && [ ! -e "$pf" ] && [ ! -e "$menu" ] && bien "uninstalled: program folder and Start menu entries gone" \
        || falla "uninstall: status $estado, left: $(ls "$pf" "$menu" 2>&1 | tr '\n' ' ')"
    [ -f "$datos/LealtadQuirolan.ini" ] && bien "data folder kept: $(ls "$datos" | tr '\n' ' ')" \
        || falla "the data folder went with the program"
    grep -qxF '"C:\windows\system32\schtasks.exe" /Delete /TN "LealtadQuirolan" /F' "$c/llamadas.txt" \
        && bien "schtasks /Delete of the task called" || falla "the task was not deleted: $(cat "$c/llamadas.txt")"
    "$wine" reg query "$clave_de_desinstalar" > /dev/null 2>&1 && falla "Add/Remove Programs entry left" \
        || bien "Add/Remove Programs entry removed"

    echo "== 9. Otra cuenta, y desinstalar con /BORRARDATOS"
    : > "$c/llamadas.txt"
    estado=0
    WINEDLLOVERRIDES=$sustitutos por_cmd 'C:\LealtadQuirolan-setup.exe /S /TAREA=1 /CUENTA="EQUIPO\Caja 1" /CLAVE="NoDebeVerse77"' \
        || estado=$?
    "$(dirname "$wine")/wineserver" -w
    grep -qxF '"C:\windows\system32\icacls.exe" "C:\ProgramData\LealtadQuirolan" /grant:r "EQUIPO\Caja 1:(OI)(CI)F"' "$c/llamadas.txt" \
        && grep -qF '/RU "EQUIPO\Caja 1" /RP "NoDebeVerse77"' "$c/llamadas.txt" \
        && bien "/CUENTA and /CLAVE: the account given full control and the task's account" \
        || falla "/CUENTA and /CLAVE: status $estado, calls: $(cat "$c/llamadas.txt")"
    grep -q NoDebeVerse77 "$pf/instalacion.log" && falla "the password is in instalacion.log" \
        || bien "instalacion.log does not hold the password"
    WINEDLLOVERRIDES=$sustitutos "$wine" 'C:\Program Files\LealtadQuirolan\Desinstalar.exe' /S /BORRARDATOS || true
    "$(dirname "$wine")/wineserver" -w
    [ ! -e "$datos" ] && [ ! -e "$pf" ] && bien "/BORRARDATOS: the data folder removed too" \
        || falla "/BORRARDATOS left: $(ls "$datos" "$pf" 2>&1 | tr '\n' ' ')"

    for p in icacls schtasks; do mv -f "$sys32/$p.exe.wine" "$sys32/$p.exe"; done
    rm -f "$c/LealtadQuirolan-setup.exe" "$c/lq-prueba.bat" "$c/llamadas.txt"
}
