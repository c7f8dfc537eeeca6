/*
 * Runs an LDAP session through a library reached by a table of functions: Connect opens it, one of
 * the binds identifies the user, and Search collects entries. The session handle is the state they
 * share; it is null whenever no session is open, and binds and searches then fail at once.
 * Failures go through one helper that stores a readable text and returns false. Calls block, with
 * the time-out given to Connect applied to the network and to waiting for answers.
 */
#include "platform/LdapClient.h"

#include "platform/LdapLibrary.h"

#include <cstring>

#include <sys/time.h>

LdapClient::~LdapClient() { Close(); }

// May be called repeatedly. A handle exists only after the library was loaded, so m_lib needs no
// check of its own.
void LdapClient::Close()
{
    if (m_ld)
        m_lib->unbind_ext_s(m_ld, nullptr, nullptr);
    m_ld = nullptr;
}

// Returns false in every case, so callers can write "return Fail(...)" or put it behind "rc ==
// LDAP_SUCCESS ||". It needs only the library, not the session, and so still works after Close().
bool LdapClient::Fail(const QString& what, int code)
{
    // Without the library (nothing was connected) there is no text for the code.
    m_error = m_lib ? what + QStringLiteral(": ") + QString::fromUtf8(m_lib->err2string(code)) : what;
    return false;
}

bool LdapClient::Connect(const QString& uri, bool startTls, int timeoutSeconds)
{
    Close();
    m_error.clear();
    m_lib = LdapLibrary::Get(&m_error);
    if (!m_lib)
        return false;
    int rc = m_lib->initialize(&m_ld, uri.toUtf8().constData());
    if (rc != LDAP_SUCCESS || !m_ld) {
        m_ld = nullptr;
        return Fail(QStringLiteral("Cannot open a session for ") + uri, rc);
    }
    // StartTLS and SASL binds both need protocol version 3.
    const int version = LDAP_VERSION3;
    m_lib->set_option(m_ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    timeval timeout{timeoutSeconds, 0};
    m_lib->set_option(m_ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    m_lib->set_option(m_ld, LDAP_OPT_TIMEOUT, &timeout);
    // Referrals to other servers are not followed.
    m_lib->set_option(m_ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // initialize only prepares the handle; connecting here reports an unreachable server now
    // instead of at the first bind.
    rc = m_lib->connect(m_ld);
    if (rc != LDAP_SUCCESS) {
        Close();
        return Fail(QStringLiteral("Cannot connect to ") + uri, rc);
    }
    if (startTls) {
        rc = m_lib->start_tls_s(m_ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS) {
            // A caller who asked for TLS is left with no session rather than an unencrypted one.
            Close();
            return Fail(QStringLiteral("StartTLS failed"), rc);
        }
    }
    return true;
}

bool LdapClient::SimpleBind(const QString& dn, const QString& password)
{
    if (!m_ld)
        return Fail(QStringLiteral("No session"), LDAP_SERVER_DOWN);
    // Servers may answer a bind with a name but no password with success, as an anonymous one,
    // which would look like a correct password.
    if (password.isEmpty())
        return Fail(QStringLiteral("No password for ") + dn, LDAP_INAPPROPRIATE_AUTH);
    QByteArray secret = password.toUtf8();
    berval credentials{static_cast<ber_len_t>(secret.size()), secret.data()};
    const int rc = m_lib->sasl_bind_s(m_ld, dn.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                                      nullptr, nullptr);
    // The credentials point into this buffer, so it is wiped only once the synchronous bind has
    // returned.
    secret.fill('\0');
    return rc == LDAP_SUCCESS || Fail(QStringLiteral("Bind refused"), rc);
}

bool LdapClient::AnonymousBind()
{
    if (!m_ld)
        return Fail(QStringLiteral("No session"), LDAP_SERVER_DOWN);
    berval none{0, nullptr};
    const int rc = m_lib->sasl_bind_s(m_ld, "", LDAP_SASL_SIMPLE, &none, nullptr, nullptr, nullptr);
    return rc == LDAP_SUCCESS || Fail(QStringLiteral("Anonymous bind refused"), rc);
}

namespace {

// One question of a SASL exchange, as the SASL library hands it to libldap's
// interaction callback (its sasl_interact_t; the list ends with id 0).
struct SaslPrompt {
    // The order and types of the fields must match the library's own structure, since the callback
    // steps through its array with ++p.
    unsigned long id;
    const char* challenge;
    const char* prompt;
    const char* defresult;
    const void* result;
    unsigned len;
};

// Answers every question of the SASL exchange with its default (the
// mechanisms used here ask at most for an authorisation name, left empty).
int saslDefaults(LDAP*, unsigned, void*, void* prompts)
{
    for (auto* p = static_cast<SaslPrompt*>(prompts); p && p->id != 0; ++p) {
        // The result points at the library's default or at a literal, so there is nothing to free.
        p->result = p->defresult ? p->defresult : "";
        p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
    }
    return LDAP_SUCCESS;
}

} // namespace

bool LdapClient::NegotiatedBind()
{
    if (!m_ld)
        return Fail(QStringLiteral("No session"), LDAP_SERVER_DOWN);
    char* uri = nullptr;
    // The option hands out an allocated copy of the URI, which memfree releases below.
    m_lib->get_option(m_ld, LDAP_OPT_URI, &uri);
    const bool local = uri && QByteArray(uri).startsWith("ldapi://");
    if (uri)
        m_lib->memfree(uri);
    // Over a local socket the server can take the identity from the connecting process (EXTERNAL);
    // elsewhere the user's Kerberos ticket is used (GSSAPI).
    const char* mechanism = local ? "EXTERNAL" : "GSSAPI";
    const int rc = m_lib->sasl_interactive_bind_s(m_ld, nullptr, mechanism, nullptr, nullptr, LDAP_SASL_QUIET,
                                                  saslDefaults, nullptr);
    return rc == LDAP_SUCCESS || Fail(QStringLiteral("Negotiated bind (") + QLatin1String(mechanism) +
                                          QStringLiteral(") refused"),
                                      rc);
}

// A search that matches nothing returns true with an empty list; any result code other than
// success returns false with no entries.
bool LdapClient::Search(const QString& base, const QString& filter, const QStringList& attributes,
                        QList<Entry>& entries)
{
    entries.clear();
    if (!m_ld)
        return Fail(QStringLiteral("No session"), LDAP_SERVER_DOWN);
    // Owns the bytes that the pointers in list refer to, so it must stay unchanged until the
    // search has returned.
    QList<QByteArray> names;
    for (const QString& a : attributes)
        names << a.toUtf8();
    std::vector<char*> list;
    for (QByteArray& n : names)
        list.push_back(n.data());
    list.push_back(nullptr);
    LDAPMessage* result = nullptr;
    // A null attribute list asks for all user attributes, and the 0 after it for values as well as
    // names.
    const int rc = m_lib->search_ext_s(m_ld, base.toUtf8().constData(), LDAP_SCOPE_SUBTREE,
                                       filter.toUtf8().constData(), attributes.isEmpty() ? nullptr : list.data(), 0,
                                       nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &result);
    if (rc != LDAP_SUCCESS) {
        // A failed search can still deliver a result message, which has to be freed too.
        if (result)
            m_lib->msgfree(result);
        return Fail(QStringLiteral("Search failed"), rc);
    }
    for (LDAPMessage* e = m_lib->first_entry(m_ld, result); e; e = m_lib->next_entry(m_ld, e)) {
        Entry entry;
        BerElement* ber = nullptr;
        for (char* a = m_lib->first_attribute(m_ld, e, &ber); a; a = m_lib->next_attribute(m_ld, e, ber)) {
            // Lower-cased so that lookups do not depend on the server's spelling:
            // "telephoneNumber" is stored as "telephonenumber".
            const QString name = QString::fromUtf8(a).toLower();
            if (berval** values = m_lib->get_values_len(m_ld, e, a)) {
                // The array ends with a null pointer, while each value carries its own length. An
                // attribute without values gets no key in the entry.
                for (int i = 0; values[i]; ++i)
                    entry[name] << QString::fromUtf8(values[i]->bv_val, int(values[i]->bv_len));
                m_lib->value_free_len(values);
            }
            m_lib->memfree(a);
        }
        // The 0 frees only the cursor; the data it walked belongs to the result message.
        if (ber)
            m_lib->ber_free(ber, 0);
        entries << entry;
    }
    // Frees the whole chain of entries, which is possible because their texts have been copied
    // into QStrings.
    m_lib->msgfree(result);
    return true;
}
