#include "CandadoEnElServidor.h"

#include "Enlace.h"
#include "Error.h"
#include "Literales.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QVariant>

namespace hostlib {

CandadoEnElServidor::Estado CandadoEnElServidor::toma(const Enlace& enlace, const QString& nombre, int segundos,
                                                      QString* quien) {
    // Not one of the program's statements: neither counted nor made to fail by the test seam.
    const QString que = QStringLiteral("apartar la base de datos para esta corrida");
    const QString sql = QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(Literales::literal(Valor(nombre))).arg(segundos);
    Resultado q = enlace.pregunta(que, sql);
    if (!q.next())
        enlace.falla(que, sql, QStringLiteral("el servidor no dio ninguna fila"));
    if (q.value(0).toLongLong() == 1)
        return Estado::Tomado;
    // Let go just after the wait ran out: taken now, or by a third run, which then names itself.
    q = enlace.pregunta(que, QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(Literales::literal(Valor(nombre))));
    if (!q.next())
        enlace.falla(que, sql, QStringLiteral("el servidor no dio ninguna fila"));
    if (q.value(0).toLongLong() == 1)
        return Estado::Tomado;
    if (q.isNull(0))
        throw Error(QStringLiteral("Error al apartar la base de datos %1 para esta corrida: el servidor no dio el "
                                   "candado %2")
                        .arg(enlace.descripcion(), nombre));
    if (quien) {
        // Who holds it, as far as this user may see: another program folder, another machine.
        const QString sobre =
            QStringLiteral("SELECT l.id, p.HOST, p.USER, p.TIME FROM (SELECT IS_USED_LOCK(%1) AS id) l "
                           "LEFT JOIN information_schema.PROCESSLIST p ON p.ID = l.id")
                .arg(Literales::literal(Valor(nombre)));
        Resultado r;
        if (enlace.envia(sobre.toUtf8(), &r) && r.next() && !r.isNull(0)) {
            *quien = r.isNull(1) ? QStringLiteral("la conexión %1").arg(r.value(0).toString())
                                 : QStringLiteral("la conexión %1 desde %2, usuario %3, abierta hace %4 s")
                                       .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                            r.value(3).toString());
        } else {
            quien->clear();
        }
    }
    return Estado::Ocupado;
}

QString CandadoEnElServidor::nombre(const QString& base) {
    const QString completo = QStringLiteral("LealtadQuirolan.") + base;
    // The server takes names of up to 64 characters.
    if (completo.size() <= 64)
        return completo;
    return QStringLiteral("LealtadQuirolan.") +
           QString::fromLatin1(QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(40));
}

} // namespace hostlib
