#include "ArchivoSeguro.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <aclapi.h>

#include <memory>

namespace hostlib {

namespace {

std::wstring nativa(const QString& ruta) {
    return QDir::toNativeSeparators(ruta).toStdWString();
}

QString causa(DWORD numero) {
    wchar_t* texto = nullptr;
    const DWORD largo =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, numero, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    QString r = largo ? QString::fromWCharArray(texto, int(largo)).trimmed()
                      : QStringLiteral("error %1 de Windows").arg(numero);
    LocalFree(texto);
    return r;
}

void pon(QString* error, const QString& texto) {
    if (error)
        *error = texto;
}

struct Cierra {
    void operator()(HANDLE h) const {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
using Manija = std::unique_ptr<void, Cierra>;

// A symbolic link or a junction: Windows' own way of pointing a name elsewhere.
bool esReparacion(DWORD atributos) {
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The account this program runs as.
std::unique_ptr<char[]> cuentaPropia() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD largo = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &largo);
    auto datos = std::make_unique<char[]>(largo);
    const bool bien = GetTokenInformation(token, TokenUser, datos.get(), largo, &largo);
    CloseHandle(token);
    return bien ? std::move(datos) : nullptr;
}

// The equivalent of mode 0600: an access list, not inherited from the folder, whose one entry
// gives the running account full control.
DWORD dejaSoloAlDueno(HANDLE h) {
    const auto cuenta = cuentaPropia();
    if (!cuenta)
        return GetLastError();
    EXPLICIT_ACCESSW acceso{};
    acceso.grfAccessPermissions = GENERIC_ALL;
    acceso.grfAccessMode = SET_ACCESS;
    acceso.grfInheritance = NO_INHERITANCE;
    acceso.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    acceso.Trustee.TrusteeType = TRUSTEE_IS_USER;
    acceso.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(cuenta.get())->User.Sid);
    PACL lista = nullptr;
    DWORD r = SetEntriesInAclW(1, &acceso, nullptr, &lista);
    if (r != ERROR_SUCCESS)
        return r;
    r = SetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, lista, nullptr);
    LocalFree(lista);
    return r;
}

// Whether the file's access list already is the owner-only one.
bool yaEsSoloDelDueno(HANDLE h) {
    PACL lista = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &lista, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    bool solo = lista && (control & SE_DACL_PROTECTED) && lista->AceCount == 1;
    if (solo) {
        void* entrada = nullptr;
        const auto cuenta = cuentaPropia();
        solo = cuenta && GetAce(lista, 0, &entrada) &&
               static_cast<ACE_HEADER*>(entrada)->AceType == ACCESS_ALLOWED_ACE_TYPE &&
               EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entrada)->SidStart,
                        reinterpret_cast<TOKEN_USER*>(cuenta.get())->User.Sid);
    }
    LocalFree(descriptor);
    return solo;
}

// A drive that keeps no access lists (FAT, some network shares): there the file keeps what the
// folder gives, and saying so is all that can be done.
bool guardaListas(HANDLE h) {
    DWORD banderas = 0;
    return GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &banderas, nullptr, 0) &&
           (banderas & FS_PERSISTENT_ACLS);
}

bool escribeTodo(HANDLE h, const QByteArray& datos) {
    const char* p = datos.constData();
    qsizetype falta = datos.size();
    while (falta > 0) {
        DWORD escritos = 0;
        const DWORD pedazo = DWORD(std::min<qsizetype>(falta, 1 << 30));
        if (!WriteFile(h, p, pedazo, &escritos, nullptr) || escritos == 0)
            return false;
        p += escritos;
        falta -= escritos;
    }
    return true;
}

// escribeTemporal's names: a dot and eight lower-case hexadecimal digits.
bool esTemporalSegunNombre(const QString& propio, const QString& nombre) {
    static const QRegularExpression sufijo(QStringLiteral("^\\.[0-9a-f]{8}$"));
    return nombre.startsWith(propio, Qt::CaseInsensitive) &&
           sufijo.match(QStringView(nombre).mid(propio.size())).hasMatch();
}

// A new file beside `ruta`, created exclusively and written through; its name, or empty with the
// cause in *error. Its access list is the folder's unless `soloDueno`.
QString escribeTemporal(const QString& ruta, const QByteArray& datos, bool soloDueno, QString* error) {
    for (int intento = 0; intento < 16; ++intento) {
        const QString temporal =
            ruta + QStringLiteral(".%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        Manija h(CreateFileW(nativa(temporal).c_str(), GENERIC_WRITE | WRITE_DAC | READ_CONTROL, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.get() == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            pon(error, causa(GetLastError()));
            return {};
        }
        DWORD r = ERROR_SUCCESS;
        if (soloDueno && guardaListas(h.get()))
            r = dejaSoloAlDueno(h.get());
        if (r == ERROR_SUCCESS && !(escribeTodo(h.get(), datos) && FlushFileBuffers(h.get())))
            r = GetLastError();
        h.reset();
        if (r == ERROR_SUCCESS)
            return temporal;
        DeleteFileW(nativa(temporal).c_str());
        pon(error, causa(r));
        return {};
    }
    pon(error, QStringLiteral("no se pudo crear un archivo nuevo junto a %1").arg(ruta));
    return {};
}

} // namespace

bool ArchivoSeguro::esTemporalDe(const QString& ruta, const QString& nombre) {
    return esTemporalSegunNombre(QFileInfo(ruta).fileName(), nombre);
}

bool ArchivoSeguro::esEnlace(const QString& ruta) {
    return esReparacion(GetFileAttributesW(nativa(ruta).c_str()));
}

bool ArchivoSeguro::reemplaza(const QString& ruta, const QByteArray& datos, QFileDevice::Permissions nuevoModo,
                              QString* error) {
    const DWORD atributos = GetFileAttributesW(nativa(ruta).c_str());
    const bool existia = atributos != INVALID_FILE_ATTRIBUTES;
    if (esReparacion(atributos)) {
        pon(error, mensajeEnlace(ruta));
        return false;
    }
    if (existia && (atributos & FILE_ATTRIBUTE_DIRECTORY)) {
        pon(error, QStringLiteral("%1 no es un archivo").arg(ruta));
        return false;
    }
    if (existia && (atributos & FILE_ATTRIBUTE_READONLY)) {
        pon(error, causa(ERROR_ACCESS_DENIED));
        return false;
    }
    // A new file with no rights for others is owner-only; an existing one keeps its access list,
    // which the rename below carries over from the old file.
    const bool soloDueno = !existia && !(nuevoModo & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                     QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QString temporal = escribeTemporal(ruta, datos, soloDueno, error);
    if (temporal.isEmpty())
        return false;
    // ReplaceFile keeps the old file's access list, owner and attributes on the new contents.
    const bool bien = existia ? ReplaceFileW(nativa(ruta).c_str(), nativa(temporal).c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : MoveFileExW(nativa(temporal).c_str(), nativa(ruta).c_str(), MOVEFILE_WRITE_THROUGH);
    if (bien)
        return true;
    pon(error, causa(GetLastError()));
    DeleteFileW(nativa(temporal).c_str());
    return false;
}

int ArchivoSeguro::abreDescriptor(const QString& ruta, bool agrega, QString* error) {
    if (esEnlace(ruta)) {
        pon(error, mensajeEnlace(ruta));
        return -1;
    }
    // The log stays readable by an editor while the program writes it.
    Manija h(CreateFileW(nativa(ruta).c_str(),
                         (agrega ? FILE_APPEND_DATA : GENERIC_WRITE) | WRITE_DAC | READ_CONTROL | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         agrega ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        pon(error, causa(GetLastError()));
        return -1;
    }
    // Made a link between the check and the open: the link itself was opened, not its target.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info) || esReparacion(info.dwFileAttributes)) {
        pon(error, mensajeEnlace(ruta));
        return -1;
    }
    if (guardaListas(h.get()) && !yaEsSoloDelDueno(h.get()))
        (void)dejaSoloAlDueno(h.get());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), agrega ? _O_APPEND : 0);
    if (fd < 0) {
        pon(error, causa(ERROR_TOO_MANY_OPEN_FILES));
        return -1;
    }
    h.release();
    return fd;
}

bool ArchivoSeguro::restringeAlDueno(const QString& ruta, bool* cambio, QString* error) {
    if (cambio)
        *cambio = false;
    if (esEnlace(ruta)) {
        pon(error, mensajeEnlace(ruta));
        return false;
    }
    Manija h(CreateFileW(nativa(ruta).c_str(), READ_CONTROL | WRITE_DAC,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
        const DWORD r = GetLastError();
        if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND)
            return true;
        pon(error, causa(r));
        return false;
    }
    if (!guardaListas(h.get()) || yaEsSoloDelDueno(h.get()))
        return true;
    const DWORD r = dejaSoloAlDueno(h.get());
    if (r != ERROR_SUCCESS) {
        pon(error, causa(r));
        return false;
    }
    if (cambio)
        *cambio = true;
    return true;
}

// The file gets the access list its folder gives new files, as the host's own file beside it
// has: whoever reads the one reads the other. A rename without replacing never overwrites a file
// another program made meanwhile.
bool ArchivoSeguro::creaSiNoExiste(const QString& ruta, const QByteArray& datos, const QString&, QString* error) {
    const QString temporal = escribeTemporal(ruta, datos, false, error);
    if (temporal.isEmpty())
        return false;
    if (MoveFileExW(nativa(temporal).c_str(), nativa(ruta).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD r = GetLastError();
    DeleteFileW(nativa(temporal).c_str());
    if (r == ERROR_ALREADY_EXISTS || r == ERROR_FILE_EXISTS)
        return true;
    pon(error, causa(r));
    return false;
}

} // namespace hostlib
