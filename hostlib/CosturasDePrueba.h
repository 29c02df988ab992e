#pragma once
#include <QString>

namespace hostlib {

// The count of statements sent to each database name, and the failures a test schedules: shared
// by every connection of the process, so that a test can break a job at its Nth statement
// whichever connection sends it, then prove that the rerun loses and doubles nothing.
class CosturasDePrueba {
public:
    // Before each of the program's statements to a database of that name: true when a test asked
    // this one to fail (it is then not counted), else counts it.
    static bool cuentaOFalla(const QString& base);

    static qint64 sentenciasEnviadas(const QString& base);
    static void reiniciaCuentas();
    // The n-th statement from now (1 = the next one) sent to a database of that name fails;
    // n <= 0 cancels it.
    static void fallaEnSentencia(const QString& base, int n);
    static void quitaFallas();

    // Rows from which a batch goes to a link that admits it by LOAD DATA LOCAL INFILE rather than
    // as statements: below it, the load's extra round trips cost more than the parsing it saves.
    // A test lowers it to send its few rows that way.
    static qsizetype filasParaCargar();
    static void ponFilasParaCargar(qsizetype filas);
    static constexpr qsizetype kFilasParaCargar = 1000;
};

} // namespace hostlib
