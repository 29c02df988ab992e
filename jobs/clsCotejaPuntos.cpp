#include "clsCotejaPuntos.h"

#include "NombresDeTrabajos.h"
#include "SesionDeTrabajo.h"
#include "Textos.h"

#include <ArchivoSeguro.h>
#include <Error.h>
#include <TextoDeColumna.h>
#include <TextoDecimal.h>
#include <Windows1252.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An error of the comparison, named by the job as the log names it.
hostlib::Error errorDeCotejo(const QString& detalle) {
    return hostlib::Error(NombresDeTrabajos::comprobarPuntos + QStringLiteral(": ") + detalle);
}

// Amounts as the currency type of the report: a 64-bit integer in ten-thousandths.
constexpr qint64 kEscala = 10000;

qint64 monedaDeReal(double x, const QString& que) {
    const double escalado = x * kEscala;
    // 2^63 as a double; anything at or beyond it does not fit.
    if (!std::isfinite(escalado) || std::fabs(escalado) >= 9223372036854775808.0)
        throw errorDeCotejo(QStringLiteral("%1 fuera del rango de moneda: %2").arg(que).arg(x));
    return std::llround(escalado); // half away from zero
}

// A DECIMAL's exact text, so that 118.50 does not pass through binary floating point.
qint64 monedaDeTexto(const QString& texto, const QString& que) {
    const QString t = texto.trimmed();
    const std::optional<hostlib::TextoDecimal> numero = hostlib::TextoDecimal::lee(t);
    if (!numero)
        throw errorDeCotejo(QStringLiteral("%1 no es un número: %2").arg(que, texto));
    qint64 entero = 0;
    for (const QChar c : numero->enteros) {
        const int d = c.unicode() - '0';
        constexpr qint64 tope = (std::numeric_limits<qint64>::max() - kEscala) / kEscala;
        if (entero > (tope - d) / 10)
            throw errorDeCotejo(QStringLiteral("%1 fuera del rango de moneda: %2").arg(que, texto));
        entero = entero * 10 + d;
    }
    // Four decimals, the fifth rounding half up in magnitude; the rest do not count.
    qint64 fraccion = 0;
    for (qsizetype k = 0; k < 4; ++k)
        fraccion = fraccion * 10 + (k < numero->fraccion.size() ? numero->fraccion.at(k).unicode() - '0' : 0);
    const bool redondeaArriba = numero->fraccion.size() > 4 && numero->fraccion.at(4) >= u'5';
    const qint64 v = entero * kEscala + fraccion + (redondeaArriba ? 1 : 0);
    return numero->negativo ? -v : v;
}

qint64 monedaDeValor(const hostlib::Valor& v, const QString& que) {
    using T = hostlib::Valor::Tipo;
    switch (v.tipo()) {
    case T::Entero: {
        const qint64 e = v.aEntero();
        if (e > std::numeric_limits<qint64>::max() / kEscala || e < std::numeric_limits<qint64>::min() / kEscala)
            throw errorDeCotejo(QStringLiteral("%1 fuera del rango de moneda: %2").arg(que).arg(e));
        return e * kEscala;
    }
    case T::Real:
        return monedaDeReal(v.aReal(), que);
    default:
        return monedaDeTexto(v.texto(), que);
    }
}

qint64 resta(qint64 a, qint64 b, const QString& que) {
    qint64 r = 0;
    if (qSubOverflow(a, b, &r))
        throw errorDeCotejo(QStringLiteral("desbordamiento al calcular %1").arg(que));
    return r;
}

// Up to four decimals, no trailing zeros, no grouping, "-" when negative.
QString textoDeMoneda(qint64 m) {
    const bool negativo = m < 0;
    // Through unsigned, so that the most negative value has a magnitude too.
    const quint64 magnitud = negativo ? 0 - static_cast<quint64>(m) : static_cast<quint64>(m);
    QString t = QString::number(magnitud / kEscala);
    QString fraccion = QStringLiteral("%1").arg(magnitud % kEscala, 4, 10, QLatin1Char('0'));
    while (fraccion.endsWith(QLatin1Char('0')))
        fraccion.chop(1);
    if (!fraccion.isEmpty())
        t += QLatin1Char('.') + fraccion;
    return negativo ? QLatin1Char('-') + t : t;
}

// Windows-1252, the code page the report is read with on the restaurant's machine. The control
// characters 0x80-0x9F, five of which a latin1 column keeps, go as "?" like any character the page
// lacks: a reader would show them as nothing, or as whatever its font puts there.
QByteArray aWindows1252(const QString& texto) {
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        r.append(u >= 0x80 && u <= 0x9F ? '?' : hostlib::Windows1252::byte(u).value_or('?'));
    }
    return r;
}

// Writes lines whose fields go to fixed columns (1-based); a field whose column the line has
// already passed starts a new line at that column. Each field is first turned into what the code
// page holds, one "?" per character it lacks (an emoji is one character, not two UTF-16 units),
// so that the line's length counts characters and the columns fall where they should.
class Listado {
public:
    explicit Listado(QFile& archivo) : m_archivo(archivo) {}

    Listado& en(int columna, const QString& campo) {
        if (m_linea.size() > columna - 1)
            termina();
        m_linea += QString(columna - 1 - m_linea.size(), QLatin1Char(' ')) + enCodigoDePagina(campo);
        return *this;
    }
    void linea(const QString& texto) {
        m_linea += enCodigoDePagina(texto);
        termina();
    }
    void termina() {
        const QByteArray bytes = aWindows1252(m_linea) + "\r\n";
        if (m_archivo.write(bytes) != bytes.size())
            throw hostlib::Error(
                QStringLiteral("No se pudo escribir %1: %2").arg(m_archivo.fileName(), m_archivo.errorString()));
        m_linea.clear();
    }

private:
    // The server's latin1 is Windows-1252: what a latin1 column holds is what the report can hold.
    static QString enCodigoDePagina(const QString& texto) {
        return hostlib::textoQueCabe(texto, QStringLiteral("latin1"), 0);
    }

    QFile& m_archivo;
    QString m_linea;
};

// A platform customer read and waiting for its batch's lookups.
struct ClienteRemoto {
    qint32 id;
    QString nombre;
};

struct Movimientos {
    double cargos = 0;
    double abonos = 0;
};

// The charges and the credits of a batch's customers in one query: each sum over the same rows,
// compared with the same collation, as the two Sum lookups per customer took them. A customer
// without movements is missing from the result: 0 and 0.
QHash<qint32, Movimientos> movimientosDe(Entorno& e, SesionDeTrabajo& s, const QList<ClienteRemoto>& lote) {
    QList<hostlib::Valor> ids;
    ids.reserve(lote.size());
    for (const ClienteRemoto& c : lote)
        ids << hostlib::Valor(c.id);
    QHash<qint32, Movimientos> porCliente;
    if (!e.oBdDRemota->AbrirTabla(
            s.rs3, *s.remota,
            QStringLiteral("log_saldos where Cancelado=0 and operacion in ('cargo','abono') and id_cliente in ") +
                hostlib::Conexion::lista(ids) + QStringLiteral(" group by id_cliente"),
            QStringLiteral("id_cliente, coalesce(sum(case when operacion='cargo' then puntos end), 0) as cargos, "
                           "coalesce(sum(case when operacion='abono' then puntos end), 0) as abonos")))
        return porCliente;
    for (; !s.rs3->Eof(); s.rs3->MoveNext())
        porCliente.insert(
            s.rs3->Campo(QStringLiteral("id_cliente")).aEntero32(),
            {s.rs3->Campo(QStringLiteral("cargos")).aReal(), s.rs3->Campo(QStringLiteral("abonos")).aReal()});
    return porCliente;
}

struct ClienteLocal {
    hostlib::Valor puntos;
    hostlib::Valor nombre;
};

// The host customers of a batch's keys in one query. FIELD names the key a row matched, comparing
// as the IN list does, with the column's own collation: a key is found exactly when
// "Clave='XXX'" finds it (trailing blanks included), and the first row is the one taken.
QHash<QString, ClienteLocal> clientesEnHost(Entorno& e, SesionDeTrabajo& s, const QList<ClienteRemoto>& lote) {
    QStringList claves;
    for (const ClienteRemoto& c : lote)
        claves << QString::number(c.id);
    claves.removeDuplicates();
    QList<hostlib::Valor> valores;
    valores.reserve(claves.size());
    for (const QString& clave : claves)
        valores << hostlib::Valor(clave);
    const QString lista = hostlib::Conexion::lista(valores);

    QHash<QString, ClienteLocal> halladas;
    if (!e.oBdDLocal->AbrirTabla(s.rs2, *s.local, QStringLiteral("clientes where Clave in ") + lista,
                                 QStringLiteral("field(Clave, ") + lista.mid(1) +
                                     QStringLiteral(" as Posicion, Puntos, Nombre")))
        return halladas;
    for (; !s.rs2->Eof(); s.rs2->MoveNext()) {
        const qint64 posicion = s.rs2->Campo(QStringLiteral("Posicion")).aEntero();
        if (posicion < 1 || posicion > claves.size())
            continue;
        const QString& clave = claves.at(posicion - 1);
        if (!halladas.contains(clave))
            halladas.insert(clave, {s.rs2->Campo(QStringLiteral("Puntos")), s.rs2->Campo(QStringLiteral("Nombre"))});
    }
    return halladas;
}

} // namespace

void clsCotejaPuntos::Cotejar() {
    SesionDeTrabajo s(m_e, NombresDeTrabajos::comprobarPuntos);
    if (!s.abreRemota() || !s.abreLocal())
        return;

    if (m_e.pantalla)
        m_e.pantalla->cursorEspera(true);
    const QString ruta =
        QDir::toNativeSeparators(QDir(m_e.carpeta).filePath(QStringLiteral("DiferenciasEnSaldos.txt")));
    // Names and balances of customers: their owner's only, and never written through a link.
    QString error;
    QFile archivo;
    if (!hostlib::ArchivoSeguro::abreSoloDelDueno(archivo, ruta, false, &error))
        throw hostlib::Error(QStringLiteral("No se pudo crear %1: %2").arg(ruta, error));
    Listado listado(archivo);
    listado.en(4, QStringLiteral("Listado de diferencias en saldos de puntos")).termina();
    listado.linea(QString(106, QLatin1Char('-')));
    listado.en(4, QStringLiteral("Cliente"))
        .en(60, QStringLiteral("Puntos,"))
        .en(68, QStringLiteral("MCPremium"))
        .en(81, QStringLiteral("Quirolan"))
        .en(94, QStringLiteral("Diferencia"))
        .termina();
    listado.linea(QString(106, QLatin1Char('=')));

    s.ocupa();

    bool bDiferencias = false;
    qint32 i = 0;
    int faltantes = 0;
    int diferentes = 0;
    int sinPuntos = 0;
    auto& remota = *m_e.oBdDRemota;
    qint64 total = 0;

    // Across the internet a round trip per customer takes hours on a large platform: the sums and
    // the host lookups are asked for a batch of customers at a time, and the batch is then walked
    // customer by customer as before.
    const auto coteja = [&](const QList<ClienteRemoto>& lote) {
        const QHash<qint32, Movimientos> movimientos = movimientosDe(m_e, s, lote);
        const QHash<QString, ClienteLocal> enHost = clientesEnHost(m_e, s, lote);
        for (const ClienteRemoto& c : lote) {
            ++i;
            const QString clave = QString::number(c.id);
            s.progreso(QStringLiteral("%1 de %2\r\nClave: %3\r\n%4").arg(i).arg(total).arg(clave, c.nombre));

            const Movimientos m = movimientos.value(c.id);
            const qint64 saldoRemoto = monedaDeReal(m.abonos - m.cargos, QStringLiteral("el saldo de ") + clave);

            const auto hallado = enHost.constFind(clave);
            if (hallado == enHost.constEnd()) {
                ++faltantes;
                continue;
            }
            // A host balance never set counts as none at all, rather than stopping the comparison.
            const hostlib::Valor& puntos = hallado->puntos;
            if (puntos.esNulo())
                ++sinPuntos;
            const qint64 saldoLocal =
                puntos.esNulo() ? 0 : monedaDeValor(puntos, QStringLiteral("los puntos del cliente ") + clave);
            const qint64 diferencia = resta(saldoLocal, saldoRemoto, QStringLiteral("la diferencia de ") + clave);
            if (diferencia >= 1000 || diferencia <= -1000) {
                listado.en(4, clave)
                    .en(17, primerosCaracteres(m_e.oBdDLocal->NoNull(hallado->nombre).texto(), 50))
                    .en(68, puntos.esNulo() ? QStringLiteral("0") : puntos.texto())
                    .en(81, textoDeMoneda(saldoRemoto))
                    .en(94, textoDeMoneda(diferencia))
                    .termina();
                bDiferencias = true;
                ++diferentes;
            }
        }
    };

    // The platform's whole customer list comes before the first customer can be counted: on a large
    // platform that alone takes a while, and the window is to say what it waits for.
    s.progreso(QStringLiteral("Leyendo los clientes de la plataforma..."));
    if (remota.AbrirTabla(s.rs, *s.remota, QStringLiteral("clientes order by id_cliente"))) {
        total = s.rs->RecordCount();
        const qsizetype tamanoLote = std::max(1, m_e.iTamanoLote);
        QList<ClienteRemoto> lote;
        qint64 leidos = 0;
        while (!s.rs->Eof()) {
            if (leidos == std::numeric_limits<qint32>::max())
                throw errorDeCotejo(QStringLiteral("el contador de clientes se desbordó"));
            ++leidos;
            lote.append({s.rs->Campo(QStringLiteral("id_cliente")).aEntero32(),
                         remota.NoNull(s.rs->Campo(QStringLiteral("Nombre"))).texto()});
            s.rs->MoveNext();
            if (lote.size() >= tamanoLote) {
                coteja(lote);
                lote.clear();
            }
        }
        if (!lote.isEmpty())
            coteja(lote);
    }

    archivo.close();
    s.resumen(QStringLiteral("%1: clientes %2, no están en el punto de venta %3, con diferencias %4, sin puntos en el "
                             "punto de venta %5")
                  .arg(NombresDeTrabajos::comprobarPuntos)
                  .arg(i)
                  .arg(faltantes)
                  .arg(diferentes)
                  .arg(sinPuntos),
              {i, 0, 0});
    s.libera();

    if (bDiferencias) {
        if (!m_e.bAutomatico &&
            m_e.Confirma(QStringLiteral("Se detectaron diferencias en los saldos de puntos\r\nEn el archivo \"%1\"\r\n"
                                        "podrá ver estas diferencias\r\n\r\n¿Desea abrir el archivo ahora?")
                             .arg(ruta),
                         QStringLiteral("Alerta"), false))
            m_e.oDeArchivos->AbreDocumento(ruta, 0);
    } else {
        QFile::remove(ruta);
    }
}

void clsCotejaPuntos::PorcentajeDePuntos() {
    if (!m_e.pantalla)
        return;
    const QLocale c = QLocale::c();
    for (;;) {
        const QString texto =
            m_e.pantalla
                ->pideTexto(QStringLiteral("Teclee el porcentaje en puntos, para cada producto (CERO para salir):"),
                            QStringLiteral("Indique el porcentaje"), QStringLiteral("0"))
                .value_or(QString());
        const double p = m_e.oLibVXRT->vxVal(texto);
        // Also ends on anything that is not a finite number.
        if (!(p > 0) || !std::isfinite(p)) {
            m_e.registra(NombresDeTrabajos::porcentajeDePuntos + QStringLiteral(": sin cambios"));
            return;
        }
        const QString numero = c.toString(p, 'f', QLocale::FloatingPointShortest);
        if (!m_e.Confirma(
                QStringLiteral("Porcentaje definido: %1 %\r\n¿Desea aplicarlo a todos los productos?").arg(numero),
                QStringLiteral("Aplicar porcentaje"), true))
            continue;

        SesionDeTrabajo s(m_e, NombresDeTrabajos::porcentajeDePuntos);
        if (!s.abreLocal())
            return;
        // Bound, so the decimal separator is the database's whatever the locale.
        const qint64 productos = s.local->Execute(QStringLiteral("Update productos set Puntos=?"), {hostlib::Valor(p)});
        m_e.registra(QStringLiteral("%1: %2 % en %3 productos")
                         .arg(NombresDeTrabajos::porcentajeDePuntos, numero)
                         .arg(productos));
        m_e.pantalla->avisa(QStringLiteral("Porcentaje de puntos aplicado"), QStringLiteral("Fin"),
                            Pantalla::Icono::Informacion);
        return;
    }
}
