#pragma once
// An environment variable set for one scope and put back as it was, for the time zone (TZ) or
// the locale (LC_ALL) a machine would have: the test process reads it at once, and the program
// a test starts inherits it.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class VariableDeEntorno {
public:
    VariableDeEntorno(const char* nombre, const QByteArray& valor)
        : m_nombre(nombre), m_habia(qEnvironmentVariableIsSet(nombre)), m_antes(qgetenv(nombre)) {
        qputenv(m_nombre, valor);
        tzset(); // local time is worked out from TZ as it is now
    }
    ~VariableDeEntorno() {
        if (m_habia)
            qputenv(m_nombre, m_antes);
        else
            qunsetenv(m_nombre);
        tzset();
    }
    VariableDeEntorno(const VariableDeEntorno&) = delete;
    VariableDeEntorno& operator=(const VariableDeEntorno&) = delete;

private:
    const char* m_nombre;
    bool m_habia;
    QByteArray m_antes;
};
