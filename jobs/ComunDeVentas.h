#pragma once
#include <Valor.h>

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

class SesionDeTrabajo;
namespace hostlib {
class Conexion;
}

// What the three phases of the sales upload share: the job's names, how the host's times and the
// databases' texts are read and compared, the progress lines, and the batch that gathers rows
// until it is full.
namespace comunDeVentas {

extern const QString& kTrabajo;
// The date marker: the tickets' day up to which the platform has them.
extern const QString kMarcador;
extern const QString kLogSaldos;
// The platform's reasons are cut to this many characters in the host's statement.
constexpr int kLargoConcepto = 70;
// Between the parts of a key built in memory.
extern const QChar kSeparador;
// To the second: a platform that keeps fractions of a second still matches what was written.
extern const QString kFormatoMomento;

// The statement's Hora is free text in the host; a time that cannot be read is reported, not
// guessed.
std::optional<QTime> horaDe(const hostlib::Valor& v);
QString fechaHora(const QDate& fecha, const QTime& hora);
// The text as the databases' case- and accent-insensitive collation compares it, trailing blanks
// ignored, so that rows matched in memory match as the database's own lookup would match them.
QString comparable(const QString& texto);

// The rows of a walk, for the progress caption: asked only when there is a window to show it.
qint64 cuantos(SesionDeTrabajo& s, hostlib::Conexion& cnn, const QString& fuente, const QString& desde);
QString lineaDeAvance(qint32 fila, qint64 total, const QString& identificacion);

} // namespace comunDeVentas
