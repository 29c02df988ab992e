#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

namespace hostlib {

// A value read from or written to a column. It keeps its kind, so that a DECIMAL never goes
// through binary floating point and a NULL is never mistaken for an empty text.
//
// A zero date or date-time read from the database ("0000-00-00") is a Fecha (or FechaHora)
// whose QDate is invalid: tipo() still says it is a date, aFecha().isValid() is false, texto()
// gives "0000-00-00" (or "0000-00-00 00:00:00"), and it binds as NULL, so that writing it back
// never stores a date the server may reject.
//
// A date-time is the date and time as the database shows them, never taken through the machine's
// time zone: aFechaHora() gives them in a UTC QDateTime, which exists for every value (a local
// time in the hour that daylight saving skips does not).
class Valor {
public:
    enum class Tipo { Nulo, Entero, Decimal, Real, Texto, Fecha, Hora, FechaHora, PorOmision };

    Valor() = default; // NULL
    Valor(const QString& texto);
    Valor(const char* texto);
    Valor(qint64 entero);
    Valor(int entero);
    Valor(double real);
    Valor(const QDate& fecha);
    Valor(const QTime& hora);
    Valor(const QDateTime& fechaHora);
    static Valor decimal(const QString& textoExacto); // "118.50", "-0.1"
    // For Conexion::insertaFilas: the column takes the table's default, as if it were left out of
    // the INSERT. Its text is empty and it converts to nothing else.
    static Valor porOmision();

    Tipo tipo() const { return m_tipo; }
    bool esNulo() const { return m_tipo == Tipo::Nulo; }

    // Text form: NULL is empty; decimals exactly as stored; dates "yyyy-MM-dd"; times "hh:mm:ss";
    // date-times "yyyy-MM-dd hh:mm:ss"; reals in the shortest exact-looking decimal form.
    QString texto() const;

    // Conversions that raise hostlib::Error (with the value in the message) when the value
    // is not of a fitting kind: NULL, or a text that is not a whole number, and so on.
    qint64 aEntero() const;
    qint32 aEntero32() const; // also an error when outside the 32-bit range
    double aReal() const;
    QDate aFecha() const;
    QTime aHora() const;
    QDateTime aFechaHora() const;

    // For binding into a statement.
    QVariant aVariant() const;
    static Valor desdeVariant(const QVariant& v);

    bool operator==(const Valor& otro) const;

private:
    Tipo m_tipo = Tipo::Nulo;
    QVariant m_dato;
};

} // namespace hostlib
