/*
 * Seals tokens with a random key kept in the desktop secret store, one key per vault name `h`.
 * Each protect or unprotect opens a new Store. key() searches for items tagged with the program
 * name and `h`, and returns the first secret that decodes to SEAL_KEY_BYTES. protect creates and
 * stores a key when none exists, and unprotect throws Unreadable when none exists, which makes the
 * vault delete its file. Any trouble reaching the store, or a locked item or collection, throws
 * Unavailable instead of prompting.
 */
#include "accounts/secret_service_protector.h"

#include "accounts/token_seal.h"

// GLib uses "signals" as a name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

#include <optional>

namespace ombrine {
namespace {

// This is stored as an attribute on each key item, so changing it would make earlier keys
// unfindable.
constexpr const char *PROGRAM = "Ombrine Write";

const SecretSchema *key_schema()
{
    // SECRET_SCHEMA_DONT_MATCH_NAME makes searches match on the attributes alone, not on the
    // schema name.
    static const SecretSchema schema = { "app.narvex.ombrine.AccountKey", SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            { "program", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "h", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
    return &schema;
}

// Frees its pointer through Free on destruction. The pointer is public so GLib out-parameters such
// as &error.pointer can fill it directly.
template <class T, void (*Free)(T *)> struct Owned
{
    T *pointer = nullptr;
    ~Owned()
    {
        if (pointer)
            Free(pointer);
    }
    T *operator->() const { return pointer; }
    T *get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

void free_error(GError *error)
{
    g_error_free(error);
}
void free_items(GList *items)
{
    g_list_free_full(items, g_object_unref);
}
void unref_table(GHashTable *table)
{
    g_hash_table_unref(table);
}

[[noreturn]] void unavailable()
{
    throw CredentialProtector::Unavailable("No secure store is available on this computer.");
}

class Store
{
public:
    // m_h is kept as UTF-8 bytes because attribute_table stores a pointer into it rather than a
    // copy.
    explicit Store(const QString &h)
        : m_h(h.toUtf8())
    {
        // Without a session bus GLib would try to launch one through X11.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            unavailable();
        Owned<GError, free_error> error;
        // SECRET_SERVICE_OPEN_SESSION opens the session needed to transfer secret values.
        m_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.pointer);
        if (!m_service)
            unavailable();
    }
    ~Store()
    {
        if (m_service)
            g_object_unref(m_service);
    }

    // The key, or nothing when the store holds none for this vault.
    std::optional<QByteArray> key()
    {
        Owned<GHashTable, unref_table> attributes { attribute_table() };
        Owned<GError, free_error> error;
        Owned<GList, free_items> items { secret_service_search_sync(m_service, key_schema(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error.pointer) };
        if (error)
            unavailable();
        for (GList *each = items.get(); each; each = each->next) {
            auto *item = static_cast<SecretItem *>(each->data);
            // A locked item throws rather than being unlocked, since unlocking would need a
            // prompt.
            if (secret_item_get_locked(item))
                unavailable();
            SecretValue *value = secret_item_get_secret(item);
            if (!value)
                continue;
            gsize length = 0;
            const gchar *text = secret_value_get(value, &length);
            const QByteArray key = QByteArray::fromHex(QByteArray(text, qsizetype(length)));
            secret_value_unref(value);
            // Secrets of the wrong length are skipped, and the search moves on to the next
            // matching item.
            if (key.size() == SEAL_KEY_BYTES)
                return key;
        }
        return std::nullopt;
    }

    void store(const QByteArray &key)
    {
        Owned<GError, free_error> error;
        SecretCollection *collection = secret_collection_for_alias_sync(
            m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error.pointer);
        if (!collection)
            unavailable();
        // A locked default collection would need a prompt to store into, so it counts as
        // unavailable.
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        if (locked)
            unavailable();
        Owned<GHashTable, unref_table> attributes { attribute_table() };
        // The key is stored as hex text, which key() reverses with fromHex.
        QByteArray hex = key.toHex();
        SecretValue *value = secret_value_new(hex.constData(), hex.size(), "text/plain");
        // Wipes the local hex copy once the value has been built.
        hex.fill('\0');
        const gboolean stored = secret_service_store_sync(m_service, key_schema(), attributes.get(),
            SECRET_COLLECTION_DEFAULT, "Ombrine account key", value, nullptr, &error.pointer);
        secret_value_unref(value);
        if (!stored)
            unavailable();
    }

private:
    GHashTable *attribute_table() const
    {
        // The table has no destroy functions, so it owns neither string. PROGRAM is static and m_h
        // outlives the table.
        GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char *>("program"), const_cast<char *>(PROGRAM));
        g_hash_table_insert(table, const_cast<char *>("h"), const_cast<char *>(m_h.constData()));
        return table;
    }

    QByteArray m_h;
    SecretService *m_service = nullptr;
};

QByteArray context_for(const QString &h)
{
    // Used as the context of both seal_token and open_token, so both directions give the same
    // bytes for the same `h`.
    return QByteArrayLiteral("Ombrine account vault ") + h.toUtf8();
}

} // namespace

SecretServiceProtector::SecretServiceProtector(const QString &h)
    : m_h(h)
{
}

QByteArray SecretServiceProtector::protect(const QByteArray &secret)
{
    Store store(m_h);
    std::optional<QByteArray> key = store.key();
    // The first protect for a vault creates its key, and later calls reuse the stored one.
    if (!key) {
        key = random_seal_key();
        store.store(*key);
    }
    return seal_token(*key, secret, context_for(m_h));
}

QByteArray SecretServiceProtector::unprotect(const QByteArray &sealed)
{
    Store store(m_h);
    const std::optional<QByteArray> key = store.key();
    // With no key, the sealed bytes can never be opened, so this reports Unreadable rather than
    // Unavailable.
    if (!key)
        throw Unreadable("The key of the saved account is gone.");
    return open_token(*key, sealed, context_for(m_h));
}

} // namespace ombrine
