// LealtadQuirolan-consola.exe: the console companion of the windowed LealtadQuirolan.exe, as
// Windows programs with a window often ship one (devenv.com beside devenv.exe). A command prompt
// waits for a console program and shows what it prints; it does neither for a windowed one. This
// one starts LealtadQuirolan.exe from its own folder with the same command line, hands it its
// standard input, output and error (the program writes to them when they are real: Consola.cpp),
// waits for it and ends with its exit status.
//
// Plain Win32, no Qt and no C++ library: a few kilobytes beside the program.
#include <windows.h>

namespace {

const wchar_t kPrograma[] = L"LealtadQuirolan.exe";

HANDLE g_hijo = nullptr;
HANDLE g_trabajo = nullptr;
LONG g_interrupciones = 0;
UINT g_paginaAnterior = 0;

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

void restauraPagina() {
    if (g_paginaAnterior)
        SetConsoleOutputCP(g_paginaAnterior);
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
        restauraPagina();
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
    const int largo = 1 + lstrlenW(programa) + 1 + lstrlenW(resto) + 1;
    wchar_t* linea = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, largo * sizeof(wchar_t)));
    if (!linea)
        return 1;
    lstrcpyW(linea, L"\"");
    lstrcatW(linea, programa);
    lstrcatW(linea, L"\"");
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

    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = heredable(STD_INPUT_HANDLE);
    inicio.hStdOutput = heredable(STD_OUTPUT_HANDLE);
    inicio.hStdError = heredable(STD_ERROR_HANDLE);

    // On a console the program's texts (in the ANSI code page, as on a file) are shown in that
    // page while it runs; the prompt gets its own page back at the end.
    DWORD modo = 0;
    if (inicio.hStdOutput && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &modo)) {
        g_paginaAnterior = GetConsoleOutputCP();
        SetConsoleOutputCP(GetACP());
    }
    SetConsoleCtrlHandler(alControl, TRUE);

    PROCESS_INFORMATION proceso{};
    if (!CreateProcessW(programa, linea, nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, nullptr, &inicio, &proceso)) {
        restauraPagina();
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
    const HANDLE copias[] = {inicio.hStdInput, inicio.hStdOutput, inicio.hStdError};
    for (HANDLE h : copias)
        if (h)
            CloseHandle(h);

    WaitForSingleObject(proceso.hProcess, INFINITE);
    DWORD estado = 1;
    GetExitCodeProcess(proceso.hProcess, &estado);
    restauraPagina();
    return static_cast<int>(estado);
}

} // namespace

int main() {
    ExitProcess(static_cast<UINT>(ejecuta()));
}
