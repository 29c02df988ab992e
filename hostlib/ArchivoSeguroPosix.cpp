/*
 * The POSIX side of ArchivoSeguro, built on open with O_NOFOLLOW, mkstemp, rename and link.
 * reemplaza writes a whole copy beside the file and renames it over the target. creaSiNoExiste
 * writes a copy and links it under the target's name, so a file already there is kept.
 * abreDescriptor and restringeAlDueno open the path itself, refusing a link, and remove the
 * group's and others' bits through the descriptor.
 */
#include "ArchivoSeguro.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostlib {

namespace {

QString causa(int numero) {
    return QString::fromLocal8Bit(std::strerror(numero));
}

// error may be null, and the cause is then dropped.
void pon(QString* error, const QString& texto) {
    if (error)
        *error = texto;
}

bool escribeTodo(int fd, const char* datos, qsizetype largo) {
    while (largo > 0) {
        const ssize_t n = ::write(fd, datos, size_t(largo));
        // A write interrupted by a signal is retried, and a short write carries on with the bytes
        // that are left.
        if (n < 0 && errno == EINTR)
            continue;
        // Writing 0 bytes also counts as a failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        datos += n;
        largo -= n;
    }
    return true;
}

// Maps each Qt permission flag to its mode bit: ReadOwner|WriteOwner gives 0600, and adding
// ReadGroup gives 0640.
mode_t comoModo(QFileDevice::Permissions p) {
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner)
        m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner)
        m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner)
        m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        m |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        m |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        m |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        m |= S_IXOTH;
    return m;
}

// Every bit of the group and of others, 0077, the bits the owner-only rule takes away.
constexpr mode_t kAjenos = S_IRWXG | S_IRWXO;

} // namespace

// mkstemp fills "XXXXXX" with six letters and digits.
bool ArchivoSeguro::esTemporalDe(const QString& ruta, const QString& nombre) {
    // For "/x/a.ini", "a.ini.Ab12Cd" matches, while "a.ini.1" and "a.ini.Ab12Cd.bak" do not.
    static const QRegularExpression sufijo(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QString propio = QFileInfo(ruta).fileName();
    return nombre.startsWith(propio) && sufijo.match(QStringView(nombre).mid(propio.size())).hasMatch();
}

bool ArchivoSeguro::esEnlace(const QString& ruta) {
    struct stat st {};
    return ::lstat(QFile::encodeName(ruta).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ArchivoSeguro::reemplaza(const QString& ruta, const QByteArray& datos, QFileDevice::Permissions nuevoModo,
                              QString* error) {
    const QByteArray destino = QFile::encodeName(ruta);
    struct stat anterior {};
    // lstat looks at the name itself, so a link at the path is seen as a link and refused.
    const bool existia = ::lstat(destino.constData(), &anterior) == 0;
    if (existia && S_ISLNK(anterior.st_mode)) {
        pon(error, mensajeEnlace(ruta));
        return false;
    }
    if (existia && !S_ISREG(anterior.st_mode)) {
        pon(error, QStringLiteral("%1 no es un archivo").arg(ruta));
        return false;
    }
    // A read-only target is refused here, because the rename would otherwise replace it whenever
    // the folder is writable.
    if (existia && ::access(destino.constData(), W_OK) != 0) {
        pon(error, causa(errno));
        return false;
    }

    // mkstemp creates the new file exclusively (never through a link) and owner-only.
    QByteArray temporal = destino + ".XXXXXX";
    const int fd = ::mkstemp(temporal.data());
    if (fd < 0) {
        pon(error, causa(errno));
        return false;
    }
    // Only the permission bits (07777) of the old mode are kept, without the file-type bits. A new
    // file gets nuevoModo converted to a mode.
    const mode_t modo = existia ? (anterior.st_mode & 07777) : comoModo(nuevoModo);
    bool bien = escribeTodo(fd, datos.constData(), datos.size()) && ::fchmod(fd, modo) == 0;
    // Another account's file (a root-run schedule editing the host's file) stays that account's;
    // an ordinary account cannot give files away, and then it simply stays its own.
    if (bien && existia && (anterior.st_uid != ::geteuid() || anterior.st_gid != ::getegid()))
        (void)!::fchown(fd, anterior.st_uid, anterior.st_gid);
    // fsync runs before the rename, so the new contents reach the disk before the name points at
    // them.
    bien = bien && ::fsync(fd) == 0;
    // errno is saved before close can change it.
    const int errorEscritura = errno;
    ::close(fd);
    // rename replaces the name itself: had a link appeared there meanwhile, the link is replaced.
    if (bien && ::rename(temporal.constData(), destino.constData()) == 0)
        return true;
    // A failed rename reports rename's errno, and a failed write, fchmod or fsync reports the
    // saved one. The temporary copy is unlinked in either case.
    pon(error, causa(bien ? errno : errorEscritura));
    ::unlink(temporal.constData());
    return false;
}

int ArchivoSeguro::abreDescriptor(const QString& ruta, bool agrega, QString* error) {
    // O_NOFOLLOW makes a link at the path fail with ELOOP, which becomes the link message. Mode
    // 0600 applies only when the file is created.
    const int banderas = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (agrega ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(ruta).constData(), banderas, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        pon(error, errno == ELOOP ? mensajeEnlace(ruta) : causa(errno));
        return -1;
    }
    struct stat st {};
    // An existing file with group or other bits loses them through fd. A failing fchmod is
    // ignored, and the descriptor is returned anyway.
    if (::fstat(fd, &st) == 0 && (st.st_mode & kAjenos))
        (void)::fchmod(fd, st.st_mode & 07777 & ~kAjenos);
    return fd;
}

bool ArchivoSeguro::restringeAlDueno(const QString& ruta, bool* cambio, QString* error) {
    if (cambio)
        *cambio = false;
    // O_NONBLOCK keeps the open from waiting on a FIFO or a device found at the path. A missing
    // file means there is nothing to do.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        pon(error, errno == ELOOP ? mensajeEnlace(ruta) : causa(errno));
        return false;
    }
    struct stat st {};
    bool bien = ::fstat(fd, &st) == 0;
    // numero keeps the errno of the last call that decided bien, for the message below.
    int numero = errno;
    if (bien && (st.st_mode & kAjenos)) {
        bien = ::fchmod(fd, st.st_mode & 07777 & ~kAjenos) == 0;
        numero = errno;
        if (bien && cambio)
            *cambio = true;
    }
    ::close(fd);
    if (!bien)
        pon(error, causa(numero));
    return bien;
}

// The new file is written privately under a temporary name and then linked under its own: link()
// never replaces an existing file (nor follows a link put there).
bool ArchivoSeguro::creaSiNoExiste(const QString& ruta, const QByteArray& datos, const QString& modelo,
                                   QString* error) {
    const QByteArray destino = QFile::encodeName(ruta);
    QByteArray temporal = destino + ".XXXXXX";
    const int fd = ::mkstemp(temporal.data()); // mode 0600
    if (fd < 0) {
        pon(error, causa(errno));
        return false;
    }
    struct stat delModelo {};
    // Without a modelo, or when modelo cannot be stat'ed, the file stays 0600. Otherwise it gets
    // the model's group and other read bits, never write bits: a model at 0644 gives 0644, and one
    // at 0660 gives 0640.
    if (!modelo.isEmpty() && ::stat(QFile::encodeName(modelo).constData(), &delModelo) == 0) {
        (void)::fchmod(fd, S_IRUSR | S_IWUSR | (delModelo.st_mode & (S_IRGRP | S_IROTH)));
        if (delModelo.st_uid != ::geteuid() || delModelo.st_gid != ::getegid())
            (void)!::fchown(fd, delModelo.st_uid, delModelo.st_gid);
    }
    const bool escrito = escribeTodo(fd, datos.constData(), datos.size()) && ::fsync(fd) == 0;
    const int errorEscritura = errno;
    ::close(fd);
    if (!escrito) {
        ::unlink(temporal.constData());
        pon(error, causa(errorEscritura));
        return false;
    }
    // link fails with EEXIST when the name is already taken. That counts as success: the file
    // already there is kept, and this copy is dropped.
    const int enlazado = ::link(temporal.constData(), destino.constData());
    const int errorEnlace = errno;
    ::unlink(temporal.constData());
    // The temporary name was unlinked in every case. After a successful link, the data stays under
    // ruta only.
    if (enlazado != 0 && errorEnlace != EEXIST) {
        pon(error, causa(errorEnlace));
        return false;
    }
    return true;
}

} // namespace hostlib
