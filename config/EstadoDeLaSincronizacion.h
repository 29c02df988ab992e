#pragma once
#include "RegistroDeCorridas.h"
#include "UmbralesDeEstado.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The verdict on the synchronisation drawn from the record of runs: how long since each routine
// job last ran to its end, the runs that failed since, the rows waiting. Its level is the exit
// status monitoring plugins use.
class EstadoDeLaSincronizacion {
public:
    enum class Nivel { Bien = 0, Aviso = 1, Critico = 2, Desconocido = 3 };

    struct DeTrabajo {
        QString interruptor, nombre;
        QDateTime ultimaCompleta; // invalid: none in the record
        qint64 segundos = 0;      // since then, or since the record's first run when none
        qint64 filas = 0;         // waiting after its last complete run
        QDateTime filasDesde;     // the first of the complete runs, back from it, that left rows
    };
    struct Falla {
        QDateTime fin;
        int estado = 0;
        QString interruptores, motivo;
    };

    static EstadoDeLaSincronizacion evalua(const RegistroDeCorridas::Lectura& lectura, const UmbralesDeEstado& u,
                                           const QDateTime& ahora);
    // From the data folder's record and settings file; reads nothing else and writes nothing.
    static EstadoDeLaSincronizacion deLaCarpeta(const QString& carpeta, const QDateTime& ahora);

    Nivel nivel = Nivel::Desconocido;
    QString resumen;           // one line: "Última sincronización completa hace 5 días; 3 filas esperan"
    QStringList razones;       // the lines that back it, in Spanish
    QList<DeTrabajo> trabajos; // the routine jobs, in the order /c, /v, /p
    QList<Falla> fallas;       // failed runs since the last complete one, oldest first
    int ocupadas = 0;          // runs refused since then because another was running
    qint64 filasEnEspera = 0;
    QDateTime filasDesde;
    int ilegibles = 0;

    int codigo() const { return static_cast<int>(nivel); }
    // "BIEN", "AVISO", "CRÍTICO", "DESCONOCIDO"; and as monitoring tools name them, "OK"...
    static QString nombre(Nivel n);
    static QString nombreParaHerramientas(Nivel n);
    // The first line, the verdict and its summary, then the reasons.
    QString texto() const;
    QJsonObject aJson() const;

    // "hace 5 días", "hace 3 h", "hace 20 min".
    static QString hace(qint64 segundos);
};
