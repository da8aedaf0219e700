/*
 * Produces the bridge's TLS identity: an RSA key and a self-signed certificate are built in memory
 * with OpenSSL, written out as PEM, and then parsed into Qt's SSL types. load_or_create_identity
 * reuses the PEM pair already in the folder when both files parse, and otherwise makes a new pair
 * with make_pem, writes both files and parses the bytes it just wrote. Every OpenSSL failure goes
 * through check, so callers only ever see a UserError with one fixed message.
 */
#include "reader_integration/bridge_identity.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/hashing.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <memory>

namespace ombrine::reader {

namespace {

constexpr const char *CERTIFICATE_FILE = "lan-cert.pem";
constexpr const char *KEY_FILE = "lan-key.pem";
constexpr const char *COMMON_NAME = "Calderine development bridge";
constexpr const char *UNAVAILABLE = "The connection certificate could not be created.";
constexpr long DAY = 24 * 60 * 60;

// Deleter that calls the matching OpenSSL free function. Holding each OpenSSL object in a
// unique_ptr means a throw from check part way through still frees everything made so far.
template <class T, void (*Free)(T *)> struct Freer
{
    void operator()(T *pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;

// Turns any failed OpenSSL step into the same UserError, so the message never tells which step
// failed.
void check(bool ok)
{
    if (!ok)
        throw UserError(UNAVAILABLE);
}

// Copies the memory BIO's contents into an array that owns its bytes, so the result stays valid
// after the BIO is freed.
QByteArray bio_bytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// Makes a 2048-bit RSA key and a version 3 certificate (field value 2) with subject and issuer set
// to the same name, signed with SHA-256 by its own key. Returns the certificate PEM first and the
// unencrypted PKCS#8 key PEM second.
std::pair<QByteArray, QByteArray> make_pem()
{
    Key key(EVP_RSA_gen(2048));
    check(bool(key));
    Certificate certificate(X509_new());
    check(bool(certificate));
    check(X509_set_version(certificate.get(), 2) == 1);
    Number serial(BN_new());
    // A random number of at most 127 bits is non-negative and fits in 16 bytes.
    check(serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1);
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr);
    // The certificate is valid from one day before now until 3650 days after, so a peer whose
    // clock runs a little behind still accepts it.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -DAY) != nullptr);
    check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3650 * DAY) != nullptr);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    check(X509_NAME_add_entry_by_txt(
              name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(COMMON_NAME), -1, -1, 0)
        == 1);
    check(X509_set_issuer_name(certificate.get(), name) == 1);
    check(X509_set_pubkey(certificate.get(), key.get()) == 1);
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0);

    Bio certificate_pem(BIO_new(BIO_s_mem()));
    Bio key_pem(BIO_new(BIO_s_mem()));
    check(certificate_pem && key_pem);
    check(PEM_write_bio_X509(certificate_pem.get(), certificate.get()) == 1);
    check(PEM_write_bio_PKCS8PrivateKey(key_pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
    return { bio_bytes(certificate_pem.get()), bio_bytes(key_pem.get()) };
}

// Nothing is reported here when parsing fails: Qt yields null objects, which the callers test with
// isNull.
BridgeIdentity parse(const QByteArray &certificate_pem, const QByteArray &key_pem)
{
    BridgeIdentity identity;
    identity.certificate = QSslCertificate(certificate_pem, QSsl::Pem);
    identity.key = QSslKey(key_pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    identity.fingerprint = certificate_fingerprint(identity.certificate);
    return identity;
}

} // namespace

// A connection without a client certificate gets an empty fingerprint.
std::string certificate_fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

BridgeIdentity load_or_create_identity(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // mkdir makes the folder with mode 0700; mkpath is only the fallback when that fails, for
    // instance when parent folders are missing, and then the default mode applies.
    if (!QDir(folder).exists() && ::mkdir(native.constData(), 0700) != 0 && !QDir().mkpath(folder))
        throw UserError(UNAVAILABLE);
    const QString certificate_path = QDir(folder).filePath(CERTIFICATE_FILE);
    const QString key_path = QDir(folder).filePath(KEY_FILE);
    // With only one of the two files present, the pair is made anew.
    if (QFile::exists(certificate_path) && QFile::exists(key_path)) {
        try {
            BridgeIdentity identity = parse(read_whole_file(certificate_path), read_whole_file(key_path));
            if (!identity.certificate.isNull() && !identity.key.isNull())
                return identity;
        } catch (const UserError &) {
            // An unreadable pair is replaced like a missing one.
        }
    }
    // Both files are replaced by a fresh pair, so certificate and key on disk always belong
    // together.
    const auto [certificate_pem, key_pem] = make_pem();
    write_file_atomically(key_path, key_pem, true);
    write_file_atomically(certificate_path, certificate_pem);
    // Parsing the bytes just written hands the caller what is now on disk; a null result here
    // throws.
    BridgeIdentity identity = parse(certificate_pem, key_pem);
    check(!identity.certificate.isNull() && !identity.key.isNull());
    return identity;
}

} // namespace ombrine::reader
