// LealtadQuirolan-consola.exe: the console companion of the windowed LealtadQuirolan.exe, as
// Windows programs with a window often ship one (devenv.com beside devenv.exe). A command prompt
// waits for a console program and shows what it prints; it does neither for a windowed one. This
// one starts LealtadQuirolan.exe from its own folder with the same command line, hands it its
// standard input, output and error (the program writes to them when they are real: Consola.cpp),
// waits for it and ends with its exit status.
//
// A file or a pipe is handed over as it is. A console is not: the windowed program is not attached
// to it, and writes its texts in the ANSI code page, not the console's. For a console the program
// gets a pipe, and this companion shows what comes through it as text (WriteConsoleW).
//
// Plain Win32, no Qt and no C++ library: a few kilobytes beside the program.
#include <windows.h>

namespace {

const wchar_t kPrograma[] = L"LealtadQuirolan.exe";

HANDLE g_hijo = nullptr;
HANDLE g_trabajo = nullptr;
LONG g_interrupciones = 0;

// A line of this companion's own on standard error: as wide text on a console, in the ANSI code
// page (as the program writes) on a file or a pipe.
void avisa(const wchar_t* texto) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (!error || error == INVALID_HANDLE_VALUE)
        return;
    DWORD modo = 0, escritos = 0;
    if (GetConsoleMode(error, &modo)) {
        WriteConsoleW(error, texto, lstrlenW(texto), &escritos, nullptr);
        WriteConsoleW(error, L"\r\n", 2, &escritos, nullptr);
        return;
    }
    char bytes[2048];
    const int n = WideCharToMultiByte(CP_ACP, 0, texto, -1, bytes, sizeof bytes - 2, nullptr, nullptr);
    if (n <= 0)
        return;
    bytes[n - 1] = '\r';
    bytes[n] = '\n';
    WriteFile(error, bytes, static_cast<DWORD>(n + 1), &escritos, nullptr);
}

// What follows the program's own name on the command line, untouched (quotes, spaces, accents):
// argv[0] ends at the closing quote when it starts with one, else at the first blank, the rule
// CommandLineToArgvW and the C runtime follow for it.
const wchar_t* restoDeLaLinea(const wchar_t* linea) {
    if (*linea == L'"') {
        ++linea;
        while (*linea && *linea != L'"')
            ++linea;
        if (*linea)
            ++linea;
    } else {
        while (*linea && *linea != L' ' && *linea != L'\t')
            ++linea;
    }
    return linea;
}

// The windowed program's top windows are asked to close, as Alt+F4 would: the program ends when
// its running job ends, and runs no other (the log says so).
BOOL CALLBACK cierraVentana(HWND ventana, LPARAM proceso) {
    DWORD suyo = 0;
    GetWindowThreadProcessId(ventana, &suyo);
    if (suyo == static_cast<DWORD>(proceso) && GetWindow(ventana, GW_OWNER) == nullptr)
        PostMessageW(ventana, WM_CLOSE, 0, 0);
    return TRUE;
}

void pideCerrar() {
    if (g_hijo)
        EnumWindows(cierraVentana, static_cast<LPARAM>(GetProcessId(g_hijo)));
}

// The windowed program is not attached to this console: Ctrl+C reaches only this companion.
BOOL WINAPI alControl(DWORD evento) {
    switch (evento) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (InterlockedIncrement(&g_interrupciones) == 1) {
            avisa(L"LealtadQuirolan-consola: se pidió a LealtadQuirolan que termine; termina al acabar el trabajo "
                  L"en curso. Oprima Ctrl+C otra vez para detenerlo ya.");
            pideCerrar();
        } else {
            avisa(L"LealtadQuirolan-consola: se detiene LealtadQuirolan.");
            if (g_trabajo)
                TerminateJobObject(g_trabajo, 1);
            else if (g_hijo)
                TerminateProcess(g_hijo, 1);
        }
        return TRUE;
    case CTRL_LOGOFF_EVENT:
        // Sent to every console program, those of a scheduled task too: not this one's business.
        return TRUE;
    default:
        // The console is closing, or Windows shuts down: a few seconds to close the window, then
        // this companion ends and its job object takes the program with it.
        pideCerrar();
        if (g_hijo)
            WaitForSingleObject(g_hijo, 4000);
        return FALSE;
    }
}

// An inheritable copy of one of this process's standard handles, or null when it has none.
HANDLE heredable(DWORD cual) {
    const HANDLE propio = GetStdHandle(cual);
    HANDLE copia = nullptr;
    if (!propio || propio == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), propio, GetCurrentProcess(), &copia, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copia;
}

bool esConsola(HANDLE h) {
    DWORD modo = 0;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &modo);
}

// What the program writes on a pipe, shown on this companion's console as text.
struct Relevo {
    HANDLE lectura = nullptr;
    HANDLE consola = nullptr;
    HANDLE hilo = nullptr;
};

DWORD WINAPI releva(void* p) {
    Relevo* r = static_cast<Relevo*>(p);
    static_assert(sizeof(wchar_t) == 2);
    char bytes[4096];
    wchar_t texto[4096];
    DWORD guardados = 0, leidos = 0, escritos = 0;
    while (ReadFile(r->lectura, bytes + guardados, sizeof bytes - guardados, &leidos, nullptr) && leidos > 0) {
        const DWORD total = guardados + leidos;
        // A character cut at the end (double-byte code pages, UTF-8) waits for the rest.
        DWORD completos = 0;
        if (GetACP() == CP_UTF8) {
            completos = total;
            DWORD atras = 0;
            while (atras < 3 && atras < total && (static_cast<BYTE>(bytes[total - 1 - atras]) & 0xC0) == 0x80)
                ++atras;
            const BYTE guia = atras < total ? static_cast<BYTE>(bytes[total - 1 - atras]) : 0;
            const DWORD largo = guia >= 0xF0 ? 4 : guia >= 0xE0 ? 3 : guia >= 0xC0 ? 2 : 1;
            if (largo > atras + 1)
                completos = total - atras - 1;
        } else {
            while (completos < total)
                completos += IsDBCSLeadByte(static_cast<BYTE>(bytes[completos])) ? 2 : 1;
            if (completos > total)
                completos -= 2;
        }
        const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(completos), texto, 4096);
        if (n > 0)
            WriteConsoleW(r->consola, texto, static_cast<DWORD>(n), &escritos, nullptr);
        guardados = total - completos;
        for (DWORD i = 0; i < guardados; ++i)
            bytes[i] = bytes[completos + i];
    }
    return 0;
}

// The handle the program gets for one of this companion's outputs: the same file or pipe, or a
// pipe relayed to the console.
HANDLE salidaParaElPrograma(DWORD cual, Relevo& relevo) {
    const HANDLE propia = GetStdHandle(cual);
    if (!esConsola(propia))
        return heredable(cual);
    SECURITY_ATTRIBUTES heredar{sizeof heredar, nullptr, TRUE};
    HANDLE escritura = nullptr;
    if (!CreatePipe(&relevo.lectura, &escritura, &heredar, 0)) {
        relevo.lectura = nullptr;
        return heredable(cual);
    }
    SetHandleInformation(relevo.lectura, HANDLE_FLAG_INHERIT, 0);
    relevo.consola = propia;
    return escritura;
}

int ejecuta() {
    // This executable's folder, however long its path.
    DWORD tam = MAX_PATH;
    wchar_t* ruta = nullptr;
    for (;;) {
        ruta = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (tam + 1) * sizeof(wchar_t)));
        if (!ruta)
            return 1;
        const DWORD n = GetModuleFileNameW(nullptr, ruta, tam);
        if (n == 0) {
            avisa(L"LealtadQuirolan-consola: no se pudo saber la carpeta de este programa.");
            return 1;
        }
        if (n < tam)
            break;
        HeapFree(GetProcessHeap(), 0, ruta);
        tam *= 2;
    }
    wchar_t* barra = ruta;
    for (wchar_t* c = ruta; *c; ++c)
        if (*c == L'\\' || *c == L'/')
            barra = c + 1;
    *barra = 0;

    const int largoCarpeta = lstrlenW(ruta);
    wchar_t* programa = static_cast<wchar_t*>(
        HeapAlloc(GetProcessHeap(), 0, (largoCarpeta + sizeof kPrograma / sizeof(wchar_t)) * sizeof(wchar_t)));
    if (!programa)
        return 1;
    lstrcpyW(programa, ruta);
    lstrcatW(programa, kPrograma);
    const DWORD atributos = GetFileAttributesW(programa);
    if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY)) {
        const wchar_t inicio[] = L"LealtadQuirolan-consola: no se encontró ";
        const wchar_t fin[] = L"; este programa sólo abre LealtadQuirolan.exe de su misma carpeta.";
        wchar_t* aviso = static_cast<wchar_t*>(HeapAlloc(
            GetProcessHeap(), 0, (lstrlenW(inicio) + lstrlenW(programa) + lstrlenW(fin) + 1) * sizeof(wchar_t)));
        if (aviso) {
            lstrcpyW(aviso, inicio);
            lstrcatW(aviso, programa);
            lstrcatW(aviso, fin);
            avisa(aviso);
        }
        return 1;
    }

    // The same command line, the program's own name in place of this one's.
    const wchar_t* resto = restoDeLaLinea(GetCommandLineW());
    const int largo = 1 + lstrlenW(programa) + 2 + lstrlenW(resto) + 1;
    wchar_t* linea = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, largo * sizeof(wchar_t)));
    if (!linea)
        return 1;
    lstrcpyW(linea, L"\"");
    lstrcatW(linea, programa);
    lstrcatW(linea, L"\"");
    // ("consola.exe"--help is two arguments for this one, one for the program: a blank between.)
    if (*resto && *resto != L' ' && *resto != L'\t')
        lstrcatW(linea, L" ");
    lstrcatW(linea, resto);

    // The program ends with this companion: closing the console, or killing the companion, does
    // not leave it running unseen.
    g_trabajo = CreateJobObjectW(nullptr, nullptr);
    if (g_trabajo) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites{};
        limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(g_trabajo, JobObjectExtendedLimitInformation, &limites, sizeof limites)) {
            CloseHandle(g_trabajo);
            g_trabajo = nullptr;
        }
    }

    Relevo relevos[2];
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = heredable(STD_INPUT_HANDLE);
    inicio.hStdOutput = salidaParaElPrograma(STD_OUTPUT_HANDLE, relevos[0]);
    inicio.hStdError = salidaParaElPrograma(STD_ERROR_HANDLE, relevos[1]);
    SetConsoleCtrlHandler(alControl, TRUE);

    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(programa, linea, nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &inicio, &proceso)) {
        avisa(L"LealtadQuirolan-consola: no se pudo iniciar LealtadQuirolan.exe.");
        return 1;
    }
    // A companion already inside a job that allows no other (older Windows) runs it without one.
    if (g_trabajo && !AssignProcessToJobObject(g_trabajo, proceso.hProcess)) {
        CloseHandle(g_trabajo);
        g_trabajo = nullptr;
    }
    g_hijo = proceso.hProcess;
    ResumeThread(proceso.hThread);
    CloseHandle(proceso.hThread);
    // Only the program keeps the writing ends: its end is the pipes' end.
    const HANDLE copias[] = {inicio.hStdInput, inicio.hStdOutput, inicio.hStdError};
    for (HANDLE h : copias)
        if (h)
            CloseHandle(h);
    for (Relevo& r : relevos)
        if (r.lectura)
            r.hilo = CreateThread(nullptr, 0, releva, &r, 0, nullptr);

    WaitForSingleObject(proceso.hProcess, INFINITE);
    DWORD estado = 1;
    GetExitCodeProcess(proceso.hProcess, &estado);
    for (Relevo& r : relevos)
        if (r.hilo)
            WaitForSingleObject(r.hilo, 5000);
    return static_cast<int>(estado);
}

} // namespace

int main() {
    ExitProcess(static_cast<UINT>(ejecuta()));
}
