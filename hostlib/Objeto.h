#pragma once
#include <QString>
#include <memory>

namespace hostlib {

// Base of the host component objects, which the program creates by their ProgID
// ("vxmc5.BasesDD", ...) as the host's automation objects are.
class Objeto {
public:
    virtual ~Objeto() = default;
    virtual QString progId() const = 0;
};

// Creates the object registered under progId; an unknown ProgID raises hostlib::Error naming it.
std::shared_ptr<Objeto> CreateObject(const QString& progId);

template <class T> std::shared_ptr<T> CreaObjeto(const QString& progId) {
    auto o = std::dynamic_pointer_cast<T>(CreateObject(progId));
    if (!o)
        throw std::logic_error("ProgID of another class: " + progId.toStdString());
    return o;
}

// The three objects the program creates and never calls.
class DeAyudaMC : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.DeAyudaMC"); }
};
class DeEquipo : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.DeEquipo"); }
};
class DeMonedas : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.DeMonedas"); }
};

} // namespace hostlib
