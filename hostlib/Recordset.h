#pragma once
#include "FilaLeida.h"
#include "Resultado.h"
#include "Valor.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace hostlib {

class Conexion;

// The rows of one query over one table, walked forward, and the place where a new row of that
// table is built and stored. Handed back by BasesDD::AbrirTabla.
class Recordset {
public:
    // The rows all read (Conexion::consulta), or read from the server as they are walked
    // (Conexion::flujo): RecordCount is then unknown (-1).
    Recordset(Conexion& cnn, const QString& tabla, Resultado filas);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    qint64 RecordCount() const { return m_total; }
    bool Eof() const { return m_eof; }
    // The current row's field; the name is matched without regard to case. An unknown name,
    // or no current row, raises hostlib::Error naming the column and the table.
    Valor Campo(const QString& nombre) const;
    void MoveNext();
    // The current row, kept to be read after MoveNext.
    FilaLeida filaActual() const;

    // Starts a new row of the table; only the fields assigned before Update are inserted, so
    // the table's defaults fill the rest. An empty text for a numeric or date column stores NULL.
    void AddNew();
    void Asigna(const QString& nombre, const Valor& valor);
    void Update();

    const QString& tabla() const { return m_tabla; }

private:
    Conexion* m_cnn;
    QString m_tabla;
    Resultado m_filas;
    std::shared_ptr<const FilaLeida::Forma> m_forma;
    mutable qsizetype m_pista = 0; // where indice looks first
    qint64 m_total = 0;
    bool m_eof = true;
    bool m_agregando = false;
    QList<QPair<QString, Valor>> m_nuevos;
};

} // namespace hostlib
