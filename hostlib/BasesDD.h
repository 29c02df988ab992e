#pragma once
#include "Conexion.h"
#include "Objeto.h"
#include "Recordset.h"
#include "Valor.h"

#include <functional>
#include <memory>

namespace hostlib {

// "vxmc5.BasesDD": one database's connection parameters and the operations the jobs use on it.
class BasesDD : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.BasesDD"); }

    QString cRuta;   // server
    QString cMiBase; // database
    QString cUsuario;
    QString cPassword;
    QString cPuerto; // port, as text: empty means 3306; a non-numeric port makes AbrirBdD fail with a reason

    // The link's encryption (Conexion::Parametros tells what each does). Off for the host's
    // database; LeeConfiguracion turns bUsaTLS on for the platform's and reads the other two from
    // the settings file.
    bool bUsaTLS = false;      // TLS when the server offers it
    bool bRequiereTLS = false; // refuse an unencrypted link
    QString cCertificadoCA;    // PEM file the server's certificate chain must verify against

    // Read and write timeout of every connection opened from here (0: the default of Conexion).
    int iSegundosDeEspera = 0;
    // The run lock of this database (Conexion::nombreDeCandado), empty for none: every connection
    // opened from here takes it at once and holds it until it closes, so a job holds it exactly
    // as long as its connection. Another holder makes AbrirBdD raise hostlib::Ocupado naming it.
    QString cCandado;
    // Told about every connection opened from here (the log names server, port, database, TLS).
    std::function<void(const Conexion&)> alConectar;

    // True when open. On False the connection stays empty and ultimoError() says why
    // (server, port, user, database, the server's message; never the password). With cCandado
    // set and held by another connection: hostlib::Ocupado, the connection closed again.
    bool AbrirBdD(std::unique_ptr<Conexion>& cnn, const QString& base);
    QString ultimoError() const { return m_ultimoError; }

    // source is the text after FROM (table, optional where/order by); columns a comma list,
    // all when empty. True when the result has a row. On False the recordset is still open
    // and accepts a new row. The flag is accepted and has no effect.
    bool AbrirTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source, const QString& columns = {},
                    bool flag = false);
    // The same with values bound to '?' placeholders of source, in order.
    bool AbrirTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source, const QString& columns,
                    const QList<Valor>& valores);
    // The same, with the rows fetched as they are walked rather than all at once, so that a table
    // of millions of rows takes no more memory than one: RecordCount is unknown (-1), and the
    // connection serves nothing else until the recordset is closed or reopened.
    bool RecorreTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source, const QString& columns,
                      const QList<Valor>& valores = {});

    // Harmless on what was never opened.
    void CierraTabla(std::unique_ptr<Recordset>& rs);
    void CierraBdD(std::unique_ptr<Conexion>& cnn);

    // The host's named settings (table with Dato, Valor, Tipo, Descripcion). Table and column
    // names given to these operations must be plain identifiers (letters, digits, underscore).
    // LeeDato of a missing key gives an empty text.
    Valor LeeDato(const QString& clave, Conexion& cnn, const QString& tabla);
    // A date is stored as "yyyy-mm-dd"; every other value as its text.
    void GrabaDato(const QString& clave, const Valor& valor, Conexion& cnn, const QString& tabla);
    // Creates the entry only when the key is missing, in one atomic statement.
    void IniciaDato(const QString& clave, const QString& inicial, const QString& tipo, const QString& descripcion,
                    Conexion& cnn, const QString& tabla);

    // The value, or an empty text for NULL.
    Valor NoNull(const Valor& campo) const;

    // Id of the last row this connection added to the table (not the table's maximum, nor the
    // first of a multi-row insert); hostlib::Error when this connection has added none there.
    qint64 LastId(Conexion& cnn, const QString& tabla, const QString& columna);
    qint64 LastRec(Conexion& cnn, const QString& tabla);
    // Sum of column over source; 0 when no row qualifies.
    double Sum(Conexion& cnn, const QString& source, const QString& columna);

private:
    QString m_ultimoError;
};

} // namespace hostlib
