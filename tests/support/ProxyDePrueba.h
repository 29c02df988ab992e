#pragma once
// The benchmark's TCP relay (lq_proxy) between the program and one database, to count the bytes a
// run sends to the server and to cut the link in the middle of a job. Started in the constructor,
// ended (only this process) in the destructor.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

class ProxyDePrueba {
public:
    // cortaTrasBytes 0: never cuts on its own. Otherwise it delivers exactly that many bytes
    // towards the server, then resets every connection and refuses new ones until sigue().
    // congela: at that count it hangs instead (as congela()), until corta() or sigue().
    // retardo: every packet is delivered that many milliseconds late, each way.
    ProxyDePrueba(const QString& programa, int puertoDestino, quint64 cortaTrasBytes = 0, bool congela = false,
                  int retardo = 0) {
        if (!m_carpeta.isValid())
            throw std::runtime_error("ProxyDePrueba: no temporary folder");
        escribeControl("sigue");
        QStringList argumentos = {QStringLiteral("--escucha"), QStringLiteral("0"),
                                  QStringLiteral("--destino"), QStringLiteral("127.0.0.1:%1").arg(puertoDestino),
                                  QStringLiteral("--control"), control(),
                                  QStringLiteral("--cuenta"),  cuenta()};
        if (cortaTrasBytes > 0)
            argumentos << (congela ? QStringLiteral("--congela-tras-bytes") : QStringLiteral("--corta-tras-bytes"))
                       << QString::number(cortaTrasBytes);
        if (retardo > 0)
            argumentos << QStringLiteral("--retardo") << QString::number(retardo);
        m_proceso.start(programa, argumentos);
        if (!m_proceso.waitForStarted(10000))
            throw std::runtime_error("ProxyDePrueba: lq_proxy did not start: " + m_proceso.errorString().toStdString());
        QByteArray salida;
        const QDeadlineTimer plazo(10000);
        while (!salida.contains('\n') && !plazo.hasExpired() && m_proceso.waitForReadyRead(int(plazo.remainingTime())))
            salida += m_proceso.readAllStandardOutput();
        const QByteArray linea = salida.trimmed();
        if (!linea.startsWith("escuchando "))
            throw std::runtime_error("ProxyDePrueba: unexpected output of lq_proxy: " + linea.toStdString() + " / " +
                                     m_proceso.readAllStandardError().toStdString());
        m_puerto = linea.mid(11).toInt();
    }

    ~ProxyDePrueba() {
        if (m_proceso.state() != QProcess::NotRunning) {
            m_proceso.kill();
            m_proceso.waitForFinished(5000);
        }
    }

    ProxyDePrueba(const ProxyDePrueba&) = delete;
    ProxyDePrueba& operator=(const ProxyDePrueba&) = delete;

    int puerto() const { return m_puerto; }

    // True once the link was cut (by byte count or corta()) and sigue() has not been called since.
    bool cortado() const {
        QFile f(control());
        return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "corta";
    }

    // True once the relay hangs (by byte count or congela()) and sigue() or corta() has not been
    // called since.
    bool congelado() const {
        QFile f(control());
        return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "congela";
    }

    // The proxy notes a cut in its control file just after resetting the connections, so the
    // program may see the reset (and end) a moment before the note is there.
    bool esperaCorte(int milisegundos = 5000) const {
        const QDeadlineTimer plazo(milisegundos);
        while (!cortado() && !plazo.hasExpired())
            QThread::msleep(20);
        return cortado();
    }

    // Resets every open connection and refuses new ones until sigue().
    void corta() {
        const qsizetype antes = veces("cortadas");
        escribeControl("corta");
        espera("cortadas", antes + 1);
    }

    // Stops relaying without closing anything, as a relay that hangs: what either side sends waits,
    // new connections get no answer. Returns once the relay has read it.
    void congela() {
        const qsizetype antes = veces("lq_proxy: congelado");
        escribeControl("congela");
        espera("lq_proxy: congelado", antes + 1);
    }

    // Lets connections through again; returns once the relay has read it.
    void sigue() {
        const bool estaba = cortado() || congelado();
        const qsizetype antes = veces("lq_proxy: sigue");
        escribeControl("sigue");
        if (estaba)
            espera("lq_proxy: sigue", antes + 1);
    }

    // Bytes delivered to the server so far, once the count has settled (the relay rewrites its
    // count file every few tens of milliseconds).
    quint64 bytesAlServidor() const {
        quint64 anterior = ~quint64(0);
        for (int intento = 0; intento < 100; ++intento) {
            QThread::msleep(60);
            const quint64 ahora = leeBytes();
            if (ahora == anterior)
                return ahora;
            anterior = ahora;
        }
        return anterior;
    }

    // What the relay reported (its cuts), for failure messages.
    QString errores() {
        m_errores += m_proceso.readAllStandardError();
        return QString::fromLocal8Bit(m_errores);
    }

private:
    QString control() const { return m_carpeta.filePath(QStringLiteral("control")); }
    QString cuenta() const { return m_carpeta.filePath(QStringLiteral("cuenta")); }

    void escribeControl(const char* texto) const {
        QFile f(control());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(texto) < 0)
            throw std::runtime_error("ProxyDePrueba: cannot write the control file");
    }

    qsizetype veces(const char* texto) { return errores().count(QString::fromLatin1(texto)); }

    // Until the relay's standard error holds texto that many times.
    void espera(const char* texto, qsizetype cuantas) {
        const QDeadlineTimer plazo(5000);
        while (veces(texto) < cuantas && !plazo.hasExpired())
            m_proceso.waitForReadyRead(100);
    }

    quint64 leeBytes() const {
        QFile f(cuenta());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& linea : f.readAll().split('\n'))
            if (linea.startsWith("bytes_al_servidor "))
                return linea.mid(18).trimmed().toULongLong();
        return 0;
    }

    QTemporaryDir m_carpeta;
    QProcess m_proceso;
    int m_puerto = 0;
    QByteArray m_errores;
};
