#pragma once

#include <QByteArray>

#include <cstddef>
#include <string_view>

struct evp_md_ctx_st;

namespace ombrine {

// Lower-case hexadecimal SHA-256, the form every stored checksum uses.
QByteArray sha256_hex(const QByteArray &bytes);

// Compares secrets in time that depends only on their lengths, so a guesser
// learns nothing from how long a wrong guess takes.
bool same_secret(std::string_view a, std::string_view b);

// The same over bytes given piece by piece, for long sequences that are never
// held in memory whole.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, std::size_t size);
    void add(const QByteArray &bytes) { add(bytes.constData(), std::size_t(bytes.size())); }
    // Ends the hash; nothing may be added afterwards.
    QByteArray hex();

private:
    ::evp_md_ctx_st *m_context;
};

} // namespace ombrine
