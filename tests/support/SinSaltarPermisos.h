#pragma once
// Root, in this thread, without the two capabilities that let it ignore permissions: it meets a
// read-only folder or an unreadable file as any other account does (the tests that run the
// program use setpriv for the same). Given back at the end of the scope. For another account it
// changes nothing.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class SinSaltarPermisos {
public:
    SinSaltarPermisos() {
        m_cabecera.version = _LINUX_CAPABILITY_VERSION_3;
        if (::geteuid() != 0 || ::syscall(SYS_capget, &m_cabecera, m_antes) != 0)
            return;
        __user_cap_data_struct sin[2] = {m_antes[0], m_antes[1]};
        sin[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_hecho = ::syscall(SYS_capset, &m_cabecera, sin) == 0;
    }
    ~SinSaltarPermisos() {
        if (m_hecho)
            ::syscall(SYS_capset, &m_cabecera, m_antes);
    }
    SinSaltarPermisos(const SinSaltarPermisos&) = delete;
    SinSaltarPermisos& operator=(const SinSaltarPermisos&) = delete;
    // False for root when the capabilities could not be dropped: permissions are not enforced.
    bool respetaPermisos() const { return ::geteuid() != 0 || m_hecho; }

private:
    __user_cap_header_struct m_cabecera{};
    __user_cap_data_struct m_antes[2]{};
    bool m_hecho = false;
};
