#pragma once
#include <QString>

// Whose data folder this is. Root running the program in a folder another account owns (the
// service's, /var/lib/lealtadquirolan) would leave the key, the log and the settings root's and
// owner-only, and that account's next run could no longer read them: such a run is refused.
class CuentaDeLaCarpeta {
public:
    // Empty when this process may work in the folder; else the refusal, naming the account and
    // the command to use.
    static QString rechazo(const QString& carpeta);
};
