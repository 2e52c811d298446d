#pragma once

// File permissions do not bind the super-user, and CI runs the tests as root. While one of
// these lives, the calling thread runs without the capabilities that pass over file
// permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), so a read-only folder
// or an unreadable file refuses it as it refuses an ordinary user. For anyone else it does
// nothing. The program's file calls in these tests run on the calling (main) thread.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class Unprivileged {
public:
    Unprivileged()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~Unprivileged() { restore(); }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

    // Takes the capabilities back before the object ends (to clean up).
    void restore()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
        m_active = false;
    }
    // True when permissions now bind this thread (always for an ordinary user).
    bool binds() const { return m_active || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};
