// LdapLibrary: the LDAP client library, opened the first time a directory
// session needs it. Most starts import nothing from a directory, and loading
// it with the program (it brings its TLS, SASL and Kerberos libraries along)
// costs every start time before main(). ber_free belongs to the BER library,
// which the LDAP library loads and which is searched with it.
#pragma once

#include <ldap.h>

#include <QString>

struct LdapLibrary {
    decltype(&::ldap_initialize) initialize = nullptr;
    decltype(&::ldap_set_option) set_option = nullptr;
    decltype(&::ldap_get_option) get_option = nullptr;
    decltype(&::ldap_connect) connect = nullptr;
    decltype(&::ldap_start_tls_s) start_tls_s = nullptr;
    decltype(&::ldap_sasl_bind_s) sasl_bind_s = nullptr;
    decltype(&::ldap_sasl_interactive_bind_s) sasl_interactive_bind_s = nullptr;
    decltype(&::ldap_search_ext_s) search_ext_s = nullptr;
    decltype(&::ldap_first_entry) first_entry = nullptr;
    decltype(&::ldap_next_entry) next_entry = nullptr;
    decltype(&::ldap_first_attribute) first_attribute = nullptr;
    decltype(&::ldap_next_attribute) next_attribute = nullptr;
    decltype(&::ldap_get_values_len) get_values_len = nullptr;
    decltype(&::ldap_value_free_len) value_free_len = nullptr;
    decltype(&::ldap_memfree) memfree = nullptr;
    decltype(&::ldap_msgfree) msgfree = nullptr;
    decltype(&::ldap_err2string) err2string = nullptr;
    decltype(&::ldap_unbind_ext_s) unbind_ext_s = nullptr;
    decltype(&::ber_free) ber_free = nullptr;

    // Loaded once for the whole process; null when the library or one of
    // its functions is missing, with the reason in *why.
    static const LdapLibrary* Get(QString* why);
    // The file the first Get() opens; a test may name another before it.
    static const char* fileName;
};
