#include "clsLeerClientes.h"

#include "ApartaRechazos.h"
#include "EnSegundoPlano.h"
#include "NombresDeTrabajos.h"
#include "Reintenta.h"
#include "SesionDeTrabajo.h"
#include "Textos.h"
#include "Transaccion.h"

#include <Error.h>
#include <FilaLeida.h>
#include <Utilerias.h>

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

using hostlib::Valor;

namespace {

const QString kMarcador = QStringLiteral("UCL_Quirolan");
const QString kConfigura = QStringLiteral("configura");
const QString kClientes = QStringLiteral("clientes");
const QStringList kColumnasNuevas = {
    QStringLiteral("Clave"),         QStringLiteral("Nombre"),    QStringLiteral("ClaveAdicional"),
    QStringLiteral("Telefono1"),     QStringLiteral("Calle"),     QStringLiteral("NumExterior"),
    QStringLiteral("NumInterior"),   QStringLiteral("Telefono2"), QStringLiteral("Colonia"),
    QStringLiteral("Localidad"),     QStringLiteral("Estado"),    QStringLiteral("CP"),
    QStringLiteral("FechaRegistro"),
};

// Upper-cased before the cut: a letter whose capital is longer ("ß" -> "SS") must not push the
// text past the column's width.
QString mayusculas(const QString& texto, qsizetype n) {
    static const QLocale espanol(QLocale::Spanish, QLocale::Mexico);
    // Latin-1 letters, nearly all of what comes (accents and ñ included), have a capital of their
    // own 0x20 below, the same in every locale, at a fraction of the cost; ß, µ, ÿ and anything
    // beyond Latin-1 go the long way.
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u >= 0x100 || u == 0xB5 || u == 0xDF || u == 0xFF)
            return primerosCaracteres(espanol.toUpper(texto), n);
    }
    QString r = texto.left(n);
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = QChar(char16_t(u - 0x20));
    }
    return r;
}

// A missing date, or the zero date "0000-00-00" some platforms keep for one, is left to the host's
// default: a column that takes no NULL refuses the zero date as well.
Valor fechaDeRegistro(const Valor& fecha) {
    using T = Valor::Tipo;
    const bool sinFecha = fecha.esNulo() ||
                          ((fecha.tipo() == T::Fecha || fecha.tipo() == T::FechaHora) && !fecha.aFecha().isValid()) ||
                          (fecha.tipo() == T::Texto && fecha.texto().startsWith(QLatin1String("0000-00-00")));
    return sinFecha ? Valor::porOmision() : fecha;
}

qint32 siguiente(qint32 contador) {
    if (contador == std::numeric_limits<qint32>::max())
        throw hostlib::Error(QStringLiteral("El contador de filas se desbordó"));
    return contador + 1;
}

QString textoDeProgreso(qint32 contador, qint64 total, qint32 id, const Valor& nombre) {
    return QString::number(contador) + QStringLiteral(" de ") + QString::number(total) + QStringLiteral("\r\nClave: ") +
           QString::number(id) + QStringLiteral("\r\n") + nombre.texto();
}

// A value the job needs as a 32-bit whole number; a value that is not one stops the job with an
// error naming where it came from, not only the bad value.
qint32 entero32(const Valor& valor, const QString& donde) {
    try {
        return valor.aEntero32();
    } catch (const hostlib::Error& error) {
        throw hostlib::Error(QStringLiteral("%1 vale \"%2\", que no es un número entero de 32 bits (%3)")
                                 .arg(donde, valor.texto(), error.mensaje()));
    }
}

// The platform's id as the host's key and the markers hold it (32 bits); nullopt, with the row
// skipped and named, when it is not one.
std::optional<qint32> idDelCliente(SesionDeTrabajo& s, const hostlib::Recordset& rs) {
    const Valor id = rs.Campo(QStringLiteral("id_cliente"));
    try {
        return id.aEntero32();
    } catch (const hostlib::Error&) {
        s.omite(QStringLiteral("clientes"),
                QStringLiteral("id_cliente ") + (id.esNulo() ? QStringLiteral("NULL") : id.texto()),
                QStringLiteral("id_cliente"), QStringLiteral("no es un número entero de 32 bits"));
        return std::nullopt;
    }
}

// The rows of a walk, for the progress caption: asked only when there is a window to show it.
qint64 cuantos(SesionDeTrabajo& s, const QString& fuente) {
    if (!s.conAvance())
        return -1;
    hostlib::Resultado q = s.remota->consulta(QStringLiteral("SELECT COUNT(*) FROM ") + fuente);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The customers go to the host, close by, where a batch's round trip costs little: a smaller
// batch than the platform's keeps the rows and their load well inside the memory budget, with one
// batch being read while the one before is stored.
constexpr int kLoteDeClientes = 10000;

qsizetype tamanoDeLote(const Entorno& e) {
    return std::clamp(e.iTamanoLote, 1, kLoteDeClientes);
}

} // namespace

void clsLeerClientes::LeerClientes() {
    SesionDeTrabajo s(m_e, NombresDeTrabajos::leerClientes);
    if (!s.abreRemota() || !s.abreLocal())
        return;
    s.ocupa();

    auto& remota = *m_e.oBdDRemota;
    auto& local = *m_e.oBdDLocal;
    const qint32 marcador = entero32(local.LeeDato(kMarcador, *s.local, kConfigura),
                                     QStringLiteral("El marcador %1 de la tabla %2").arg(kMarcador, kConfigura));

    qint32 contador = 0;
    qint32 insertados = 0;
    qint32 existentes = 0;
    // The platform's own order; whatever comes last becomes the marker. Fetched as walked: the
    // customers above the marker can be millions.
    const QString fuente = QStringLiteral("clientes where id_cliente>") + QString::number(marcador);
    const qint64 total = cuantos(s, fuente);
    if (remota.RecorreTabla(s.rs, *s.remota, fuente, {})) {
        // A run whose rows are all skipped leaves the marker where it was, never behind it.
        qint32 ultimo = marcador;
        // The smallest id of a customer the host refused: the marker stays below it, so that the
        // next run reads it again.
        std::optional<qint32> menorOmitido;
        // Each batch goes to the host while the next is read from the platform; the counts and
        // menorOmitido belong to the batch being stored until espera().
        EnSegundoPlano plano([&](const hostlib::Error& error) {
            m_e.registraFalla(NombresDeTrabajos::leerClientes + QStringLiteral(": ") + error.mensaje());
        });
        while (!s.rs->Eof()) {
            QStringList claves;
            QList<hostlib::FilaLeida> leidas;
            while (!s.rs->Eof() && claves.size() < tamanoDeLote(m_e)) {
                contador = siguiente(contador);
                const std::optional<qint32> id = idDelCliente(s, *s.rs);
                if (id) {
                    ultimo = *id;
                    s.progreso(
                        [&] { return textoDeProgreso(contador, total, *id, s.rs->Campo(QStringLiteral("Nombre"))); });
                    claves << QString::number(*id);
                    leidas << s.rs->filaActual();
                }
                s.rs->MoveNext();
            }
            // While the host has none of the keys, the rows are made here as the batch before is
            // stored. Otherwise the batch's own task first looks the keys up, where only they travel,
            // and makes the rows of those the host lacks: reading again a million customers the host
            // has (the rerun after a failure) then costs little more than their keys.
            std::optional<Nuevos> hechos;
            if (!m_buscaEnHost) {
                hechos = nuevos(claves, leidas, {});
                leidas.clear();
            }
            plano.lanza([&, claves = std::move(claves), leidas = std::move(leidas),
                         hechos = std::move(hechos)] {
                reintentaLote([&] {
                    if (hechos) {
                        guardaClientes(s, *hechos, insertados, existentes, menorOmitido);
                        return;
                    }
                    const QHash<QString, Valor> enHost = buscaEnHost(s, claves);
                    if (enHost.isEmpty())
                        m_buscaEnHost = false;
                    guardaClientes(s, nuevos(claves, leidas, enHost), insertados, existentes, menorOmitido);
                });
            });
        }
        plano.espera();
        if (menorOmitido && *menorOmitido - 1 < ultimo) {
            m_e.registra(QStringLiteral("%1: el cliente %2 espera; el marcador %3 no pasa de %4")
                             .arg(NombresDeTrabajos::leerClientes)
                             .arg(*menorOmitido)
                             .arg(kMarcador)
                             .arg(std::max(marcador, *menorOmitido - 1)));
            ultimo = std::max(marcador, *menorOmitido - 1);
        }
        // Only once everything read is stored: the rows may come out of key order, so a marker
        // written per batch could pass over customers a failed later batch never stored.
        local.GrabaDato(kMarcador, Valor(ultimo), *s.local, kConfigura);
    }

    s.resumen(NombresDeTrabajos::leerClientes, QStringLiteral("insertados"), {contador, insertados, existentes},
              s.omitidas());
    s.libera();
}

QList<Valor> clsLeerClientes::filaDelCliente(const hostlib::FilaLeida& remoto, const QString& clave) {
    auto& remota = *m_e.oBdDRemota;
    const auto texto = [&](const QString& columna) { return remota.NoNull(remoto.Campo(columna)).texto(); };

    // In the order of kColumnasNuevas. QStringLiteral: no text built for each name of each row.
    return {
        clave,
        mayusculas(texto(QStringLiteral("Nombre")) + QLatin1Char(' ') + texto(QStringLiteral("Apellidos")), 120),
        primerosCaracteres(texto(QStringLiteral("Tarjeta")), 20),
        mayusculas(texto(QStringLiteral("tel_casa")), 25),
        mayusculas(texto(QStringLiteral("Calle")), 100),
        mayusculas(texto(QStringLiteral("numero_ext")), 40),
        mayusculas(texto(QStringLiteral("numero_int")), 40),
        mayusculas(texto(QStringLiteral("sms_cel")), 25),
        mayusculas(texto(QStringLiteral("Colonia")), 100),
        mayusculas(texto(QStringLiteral("Localidad")), 30),
        mayusculas(texto(QStringLiteral("Estado")), 30),
        mayusculas(texto(QStringLiteral("CP")), 10),
        // Passed on as it comes; a missing date is left to the host's default (which may be the
        // day of the insert, in a column that takes no NULL).
        fechaDeRegistro(remoto.Campo(QStringLiteral("fecha_registro"))),
    };
}

clsLeerClientes::Nuevos clsLeerClientes::nuevos(const QStringList& claves, const QList<hostlib::FilaLeida>& leidas,
                                                const QHash<QString, Valor>& enHost) {
    // A key the batch repeats is stored once, from its first row: the rows of one statement do not
    // see each other.
    Nuevos r;
    QSet<QString> vistas(enHost.keyBegin(), enHost.keyEnd());
    vistas.reserve(claves.size() + enHost.size());
    for (qsizetype i = 0; i < claves.size(); ++i) {
        if (vistas.contains(claves.at(i))) {
            ++r.repetidas;
            continue;
        }
        vistas.insert(claves.at(i));
        r.claves << claves.at(i);
        r.filas << filaDelCliente(leidas.at(i), claves.at(i));
    }
    return r;
}

void clsLeerClientes::guardaClientes(SesionDeTrabajo& s, const Nuevos& lote, qint32& insertados, qint32& existentes,
                                     std::optional<qint32>& menorOmitido) {
    const QStringList& claves = lote.claves;
    const QList<QList<Valor>>& filas = lote.filas;
    // Counted once the batch is stored: a batch the server undoes is sent again whole.
    if (claves.isEmpty()) {
        existentes += lote.repetidas;
        return;
    }
    s.antesDeEscribir();

    // Conditional on the key not being there, whether the lookup ran or not: a customer the host
    // has is left as it is, and a run beside this one cannot store it twice (where Clave is the
    // table's key, the key itself keeps them out). A row without a registration date goes without
    // that column (a derived table has no DEFAULT), so the batch goes in runs of rows alike, in
    // order.
    auto& local = *s.local;
    const QString existe = local.condicionDeLlave(kClientes, QStringLiteral("Clave"));
    const auto sinFecha = [&](qsizetype i) { return filas.at(i).last().tipo() == Valor::Tipo::PorOmision; };
    const qsizetype n = claves.size();
    // A batch goes in whole or not at all, whatever statements it takes.
    Transaccion t(local);
    qint32 insertadosDelLote = 0, existentesDelLote = 0;
    QList<QPair<QString, QString>> omitidas; // key, reason: logged once the batch is stored
    qsizetype inicio = 0;
    while (inicio < n) {
        const bool conFecha = !sinFecha(inicio);
        qsizetype fin = inicio + 1;
        while (fin < n && !sinFecha(fin) == conFecha)
            ++fin;
        const QStringList columnas = conFecha ? kColumnasNuevas : kColumnasNuevas.mid(0, kColumnasNuevas.size() - 1);
        qint64 guardadas = 0;
        const QList<ApartaRechazos::Rechazo> rechazos = ApartaRechazos::insertaFaltantes(
            local, kClientes, columnas, existe, fin - inicio,
            [&](qsizetype i) {
                const QList<Valor>& fila = filas.at(inicio + i);
                return conFecha ? fila : fila.mid(0, fila.size() - 1);
            },
            guardadas);
        for (const ApartaRechazos::Rechazo& r : rechazos)
            omitidas.append({claves.at(inicio + r.indice), r.motivo});
        insertadosDelLote += guardadas;
        existentesDelLote += (fin - inicio) - rechazos.size() - guardadas;
        inicio = fin;
    }
    t.confirma();
    if (existentesDelLote > 0)
        m_buscaEnHost = true;
    insertados += insertadosDelLote;
    existentes += existentesDelLote + lote.repetidas;
    for (const auto& [clave, motivo] : omitidas)
        if (s.omite(kClientes, QStringLiteral("Clave ") + clave, QStringLiteral("(la fila)"),
                    QStringLiteral("el host no la guardó: ") + motivo)) {
            const qint32 id = clave.toInt();
            menorOmitido = menorOmitido ? std::min(*menorOmitido, id) : id;
        }
}

QHash<QString, Valor> clsLeerClientes::buscaEnHost(SesionDeTrabajo& s, const QStringList& claves) {
    QStringList distintas = claves;
    distintas.removeDuplicates();
    QList<QList<Valor>> valores;
    valores.reserve(distintas.size());
    for (qsizetype i = 0; i < distintas.size(); ++i)
        valores.append({Valor(qint64(i + 1)), Valor(distintas.at(i))});
    // Joined on the column with its own collation, row by row through the key: a key counts as
    // found exactly when the single-row lookup "Clave='XXX'" would find it (trailing blanks
    // included), and the position says which key it was. Only the keys travel, so that reading
    // again a million customers the host has costs little more than their keys.
    const QString fuente = s.local->tablaDeValores({QStringLiteral("Posicion"), QStringLiteral("Clave")}, valores) +
                           QStringLiteral(" AS v STRAIGHT_JOIN clientes c ON c.Clave = v.Clave");

    QHash<QString, Valor> halladas;
    if (m_e.oBdDLocal->AbrirTabla(s.rs2, *s.local, fuente, QStringLiteral("v.Posicion, c.ClaveAdicional"))) {
        for (; !s.rs2->Eof(); s.rs2->MoveNext()) {
            const qint64 posicion = s.rs2->Campo(QStringLiteral("Posicion")).aEntero();
            if (posicion < 1 || posicion > distintas.size())
                continue;
            // The first row, as the single-row lookup took it.
            const QString& clave = distintas.at(posicion - 1);
            if (!halladas.contains(clave))
                halladas.insert(clave, s.rs2->Campo(QStringLiteral("ClaveAdicional")));
        }
    }
    return halladas;
}

void clsLeerClientes::ActualizarTarjetas() {
    SesionDeTrabajo s(m_e, NombresDeTrabajos::tarjetas);
    if (!s.abreRemota() || !s.abreLocal())
        return;
    s.ocupa();

    auto& remota = *m_e.oBdDRemota;
    qint32 contador = 0;
    qint32 actualizadas = 0;
    const qint64 total = cuantos(s, QStringLiteral("clientes"));
    if (remota.RecorreTabla(s.rs, *s.remota, QStringLiteral("clientes order by id_cliente"), {})) {
        while (!s.rs->Eof()) {
            QStringList claves;
            QStringList tarjetas;
            while (!s.rs->Eof() && claves.size() < tamanoDeLote(m_e)) {
                contador = siguiente(contador);
                const std::optional<qint32> id = idDelCliente(s, *s.rs);
                if (!id) {
                    s.rs->MoveNext();
                    continue;
                }
                s.progreso([&] { return textoDeProgreso(contador, total, *id, s.rs->Campo(QStringLiteral("Nombre"))); });
                claves << QString::number(*id);
                // As the host's column keeps it, so that a card it cannot hold whole is not
                // "changed" again on every run.
                tarjetas << s.local->comoLoGuarda(
                    kClientes, QStringLiteral("ClaveAdicional"),
                    primerosCaracteres(remota.NoNull(s.rs->Campo(QStringLiteral("Tarjeta"))).texto(), 20));
                s.rs->MoveNext();
            }

            // Few cards change: each change stays a statement of its own, so the cards updated
            // before a refused one stay updated.
            QHash<QString, Valor> enHost = buscaEnHost(s, claves);
            for (qsizetype i = 0; i < claves.size(); ++i) {
                const auto actual = enHost.find(claves.at(i));
                // A host customer without a card is left alone.
                if (actual == enHost.end() || actual->esNulo() || tarjetas.at(i) == actual->texto())
                    continue;
                s.antesDeEscribir();
                try {
                    s.local->Execute(QStringLiteral("Update clientes set ClaveAdicional='") +
                                     hostlib::escapaLiteral(tarjetas.at(i)) +
                                     m_e.oUtilerias->CambXXX(QStringLiteral("' where Clave='XXX'"), claves.at(i)));
                } catch (const hostlib::Error& error) {
                    // A card the host refuses (a rule of its table) is named and left for the next
                    // run, which compares every card again.
                    if (!error.rechazadaPorElServidor())
                        throw;
                    s.omite(kClientes, QStringLiteral("Clave ") + claves.at(i), QStringLiteral("ClaveAdicional"),
                            QStringLiteral("el host no la guardó: ") + error.mensaje().section(u'\n', 0, 0));
                    continue;
                }
                ++actualizadas;
                // A later row of the batch with the same id compares with what is stored now.
                *actual = Valor(tarjetas.at(i));
            }
        }
    }

    s.resumen(QStringLiteral("%1: leídos %2, tarjetas actualizadas %3, omitidos %4")
                  .arg(NombresDeTrabajos::tarjetas)
                  .arg(contador)
                  .arg(actualizadas)
                  .arg(s.omitidas()),
              {contador, actualizadas, 0});
    s.libera();
}
