#include "Consola.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#endif

namespace Consola {

#ifdef Q_OS_WIN

namespace {
UINT s_paginaAnterior = 0;
void restauraPagina() {
    SetConsoleOutputCP(s_paginaAnterior);
}
} // namespace

void prepara() {
    // Output redirected to a file or a pipe (a scheduler, Wine) is used as it is.
    const HANDLE salida = GetStdHandle(STD_OUTPUT_HANDLE);
    if (salida && salida != INVALID_HANDLE_VALUE && GetFileType(salida) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    (void)!std::freopen("CONOUT$", "w", stdout);
    (void)!std::freopen("CONOUT$", "w", stderr);
    // Texts go out in the ANSI code page; the prompt gets its own page back on leaving.
    s_paginaAnterior = GetConsoleOutputCP();
    SetConsoleOutputCP(GetACP());
    std::atexit(restauraPagina);
}

QStringList argumentos(int, char**) {
    // The ANSI argv would lose what the code page cannot hold.
    int n = 0;
    wchar_t** lista = CommandLineToArgvW(GetCommandLineW(), &n);
    QStringList r;
    for (int i = 1; i < n; ++i)
        r << QString::fromWCharArray(lista[i]);
    LocalFree(lista);
    return r;
}

#else

void prepara() {}

QStringList argumentos(int argc, char** argv) {
    QStringList lista;
    for (int i = 1; i < argc; ++i)
        lista << QString::fromLocal8Bit(argv[i]);
    return lista;
}

#endif

void escribe(FILE* salida, const QString& texto) {
    std::fputs(texto.toLocal8Bit().constData(), salida);
    if (!texto.endsWith(QLatin1Char('\n')))
        std::fputc('\n', salida);
}

} // namespace Consola
