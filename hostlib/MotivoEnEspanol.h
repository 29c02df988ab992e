#pragma once
#include <QString>

namespace hostlib {

// The client library and the server speak English. For the errors an administrator meets when a
// database does not open or a link drops, a reason in Spanish goes first, with what to look at;
// the library's own text follows, as it is what a search or a database administrator knows.
class MotivoEnEspanol {
public:
    // "<razón>: <texto>" for a known error number (the text also tells a timeout apart), else
    // texto unchanged.
    static QString de(int codigo, const QString& texto);
};

} // namespace hostlib
