/*
 * Fills a table of function pointers from the LDAP shared library at run time, so callers reach
 * the library through the table instead of being linked to it. Get() passes Load to
 * SharedLibrary::Once, and Load looks each function up by its exported name and stores it in the
 * field of the matching type.
 */
#include "platform/LdapLibrary.h"

#include "platform/SharedLibrary.h"

const char* LdapLibrary::fileName = "libldap-2.5.so.0";

namespace {

bool Load(LdapLibrary& l, QString& why)
{
    SharedLibrary library(LdapLibrary::fileName, QStringLiteral("LDAP library"), why);
    // The chain stops at the first name that cannot be resolved, so true means every pointer was
    // found.
    return library.Resolve("ldap_initialize", l.initialize) && library.Resolve("ldap_set_option", l.set_option)
        && library.Resolve("ldap_get_option", l.get_option) && library.Resolve("ldap_connect", l.connect)
        && library.Resolve("ldap_start_tls_s", l.start_tls_s) && library.Resolve("ldap_sasl_bind_s", l.sasl_bind_s)
        && library.Resolve("ldap_sasl_interactive_bind_s", l.sasl_interactive_bind_s)
        && library.Resolve("ldap_search_ext_s", l.search_ext_s) && library.Resolve("ldap_first_entry", l.first_entry)
        && library.Resolve("ldap_next_entry", l.next_entry)
        && library.Resolve("ldap_first_attribute", l.first_attribute)
        && library.Resolve("ldap_next_attribute", l.next_attribute)
        && library.Resolve("ldap_get_values_len", l.get_values_len)
        && library.Resolve("ldap_value_free_len", l.value_free_len) && library.Resolve("ldap_memfree", l.memfree)
        && library.Resolve("ldap_msgfree", l.msgfree) && library.Resolve("ldap_err2string", l.err2string)
        && library.Resolve("ldap_unbind_ext_s", l.unbind_ext_s) && library.Resolve("ber_free", l.ber_free);
}

} // namespace

const LdapLibrary* LdapLibrary::Get(QString* why) { return SharedLibrary::Once<LdapLibrary>(why, Load); }
