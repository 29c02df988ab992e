#include "CandadoEnElServidor.h"

#include "Enlace.h"
#include "Error.h"
#include "Literales.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>

namespace hostlib {

CandadoEnElServidor::Estado CandadoEnElServidor::toma(const Enlace& enlace, const QString& nombre, int segundos,
                                                      QString* quien) {
    // Not one of the program's statements: neither counted nor made to fail by the test seam.
    QSqlQuery q(enlace.bd());
    const QString sql = QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(Literales::literal(Valor(nombre))).arg(segundos);
    QElapsedTimer reloj;
    reloj.start();
    if (!q.exec(sql) || !q.next())
        enlace.falla(QStringLiteral("apartar la base de datos para esta corrida"), sql,
                     enlace.motivoDe(q.lastError(), reloj));
    if (q.value(0).toLongLong() == 1)
        return Estado::Tomado;
    q.finish();
    // Let go just after the wait ran out: taken now, or by a third run, which then names itself.
    if (!q.exec(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(Literales::literal(Valor(nombre)))) || !q.next())
        enlace.falla(QStringLiteral("apartar la base de datos para esta corrida"), sql,
                     enlace.motivoDe(q.lastError(), reloj));
    if (q.value(0).toLongLong() == 1)
        return Estado::Tomado;
    if (q.isNull(0))
        throw Error(QStringLiteral("Error al apartar la base de datos %1 para esta corrida: el servidor no dio el "
                                   "candado %2")
                        .arg(enlace.descripcion(), nombre));
    q.finish();
    if (quien) {
        // Who holds it, as far as this user may see: another program folder, another machine.
        const QString sobre =
            QStringLiteral("SELECT l.id, p.HOST, p.USER, p.TIME FROM (SELECT IS_USED_LOCK(%1) AS id) l "
                           "LEFT JOIN information_schema.PROCESSLIST p ON p.ID = l.id")
                .arg(Literales::literal(Valor(nombre)));
        QSqlQuery r(enlace.bd());
        if (r.exec(sobre) && r.next() && !r.isNull(0)) {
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
