/*
 * A blocking client for the account services. It handles sign-up, sign-in, verification and
 * password reset through an identity service, swaps a stored refresh token for a short-lived id
 * token, and reads profiles and sends invitations on the application's own endpoint. The refresh
 * token is loaded from the vault on first use and kept in m_token, with m_loaded recording that
 * the vault has been read. Every authenticated call first runs exchange_token, which rotates the
 * refresh token and saves the new one. send runs each request in a local event loop on the calling
 * thread and turns each failure into an AccountError carrying a message for the writer.
 */
#include "accounts/account_client.h"

#include "accounts/account_error.h"
#include "accounts/account_vault.h"
#include "accounts/credential_protector.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <array>
#include <utility>

namespace ombrine {
namespace {

// Error codes from the identity service, checked before the status table so a specific message
// wins over a generic one.
constexpr std::pair<const char *, const char *> FIREBASE_ERRORS[] = {
    { "EMAIL_EXISTS", "An Ombrine account already exists with this email. Sign in instead or reset your password." },
    { "INVALID_LOGIN_CREDENTIALS", "The email or password is incorrect." },
    { "INVALID_PASSWORD", "The email or password is incorrect." },
    { "EMAIL_NOT_FOUND", "No Ombrine account was found with this email." },
    { "WEAK_PASSWORD", "That password is too weak. Choose a stronger password." },
    { "INVALID_EMAIL", "Enter a valid email address." },
    { "USER_DISABLED", "This Ombrine account has been disabled." },
    { "TOO_MANY_ATTEMPTS_TRY_LATER", "Too many attempts. Please try again later." },
};

constexpr std::pair<int, const char *> STATUS_ERRORS[] = {
    { 400, "Check the information you entered and try again." },
    { 401, "Please sign out and sign in again." },
    { 403, "Verify your email before continuing." },
    { 409, "Account data changed. Please retry." },
    { 429, "Too many attempts. Please try again later." },
};

QString normalised_email(const QString &email)
{
    return email.trimmed().toLower();
}

// A missing, non-string or empty field counts as an unexpected answer, so callers never store an
// empty token.
std::string required_text(const Json &answer, const char *key)
{
    const Json *value = member_or_null(answer, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        throw AccountError(account_text::UNEXPECTED);
    return value->get<std::string>();
}

// What a reply did, gathered while the local event loop runs.
struct Outcome
{
    // Holds at most MAX_ANSWER_BYTES + 1 bytes; the one extra byte is how an oversized answer is
    // detected.
    QByteArray body;
    bool too_large = false;
    bool timed_out = false;
    bool cancelled = false;
};

} // namespace

// The code comes from error.message when error is an object, or from error itself when it is a
// string. A body that is not JSON leaves the code empty.
QString account_error_message(int status, const QByteArray &body)
{
    QString code;
    try {
        const Json answer = Json::parse(body.constBegin(), body.constEnd());
        const Json *error = member_or_null(answer, "error");
        if (error && error->is_object())
            error = member_or_null(*error, "message");
        if (error && error->is_string())
            code = QString::fromStdString(error->get<std::string>());
    } catch (const Json::exception &) {
    }
    // Text after " : " is dropped, so "WEAK_PASSWORD : detail" matches WEAK_PASSWORD.
    const qsizetype separator = code.indexOf(QStringLiteral(" : "));
    if (separator >= 0)
        code.truncate(separator);
    code = code.trimmed();
    for (const auto &[known, message] : FIREBASE_ERRORS)
        if (code == QLatin1String(known))
            return QString::fromUtf8(message);
    // With no known code, the HTTP status picks the message; a non-JSON 429, for example, gives
    // the too-many-attempts text.
    for (const auto &[known, message] : STATUS_ERRORS)
        if (status == known)
            return QString::fromUtf8(message);
    return QString::fromUtf8(account_text::UNAVAILABLE);
}

bool publishing_account_ready(const Json &profile)
{
    // Accepts both the wrapped {"account": …} form that profile() returns and a bare account
    // object.
    const Json *account = member_or_null(profile, "account");
    if (!account)
        account = &profile;
    if (!account->is_object())
        return false;
    const Json *id = member_or_null(*account, "accountId");
    const Json *verified = member_or_null(*account, "emailVerified");
    const Json *debug = member_or_null(*account, "debugOverride");
    const bool has_id = id && ((id->is_string() && !id->get<std::string>().empty()) || id->is_number());
    // A debugOverride that is present blocks readiness unless it is the boolean false.
    const bool debug_set = debug && !(debug->is_boolean() && !debug->get<bool>());
    return has_id && verified && verified->is_boolean() && verified->get<bool>() && !debug_set;
}

OmbrineAccountClient::OmbrineAccountClient(AccountConfig config, std::shared_ptr<AccountVault> vault, Options options)
    : m_config(std::move(config))
    , m_vault(std::move(vault))
    , m_options(std::move(options))
{
}

OmbrineAccountClient::OmbrineAccountClient(AccountConfig config, std::shared_ptr<AccountVault> vault)
    : OmbrineAccountClient(std::move(config), std::move(vault), Options {})
{
}

bool OmbrineAccountClient::signed_in() const
{
    // Until the vault has been read, the answer comes from the vault directly; afterwards the
    // cached token is the answer, including after sign_out.
    return m_loaded ? m_token.has_value() : m_vault->holds_token();
}

std::string OmbrineAccountClient::stored_token()
{
    if (!m_loaded) {
        // The vault is read only once. m_loaded stays true even when no token was found, so a
        // missing token is not looked up again.
        m_token = m_vault->load();
        m_loaded = true;
    }
    if (!m_token)
        throw AccountError(account_text::SIGN_IN_FIRST);
    return *m_token;
}

QUrl OmbrineAccountClient::identity_url(const QString &action) const
{
    // The key is percent-encoded and the URL is built from encoded bytes, so reserved characters
    // in the key cannot change the query.
    const QByteArray key = QUrl::toPercentEncoding(QString::fromStdString(m_config.firebase_api_key));
    return QUrl::fromEncoded(
        (m_config.identity_toolkit_url + QStringLiteral("/v1/accounts:") + action).toUtf8() + "?key=" + key,
        QUrl::StrictMode);
}

QUrl OmbrineAccountClient::service_url(const QString &path) const
{
    return QUrl(m_config.endpoint + path, QUrl::StrictMode);
}

Json OmbrineAccountClient::send(const AccountRequest &request) const
{
    QNetworkRequest http(request.url);
    // Redirects are not followed; a 3xx status or redirect target is rejected further down.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    http.setSslConfiguration(m_config.tls);
    http.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ombrine-Write/0.1"));
    if (!request.bearer.isEmpty())
        http.setRawHeader("Authorization", "Bearer " + request.bearer.toUtf8());
    QByteArray body;
    // A form takes precedence over JSON. With neither, the request is a GET that carries the JSON
    // content type but no body.
    const bool has_body = request.form || request.json;
    if (request.form) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        for (const auto &[name, value] : *request.form) {
            if (!body.isEmpty())
                body += '&';
            body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
    } else {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (request.json)
            body = encoded(*request.json);
    }
    // A positive per-request timeout wins; zero or less falls back to the client's option.
    const std::chrono::milliseconds timeout = request.timeout.count() > 0 ? request.timeout : m_options.timeout;
    http.setTransferTimeout(int(timeout.count()));

    // Loop and manager live on the calling worker and die with the call.
    QEventLoop loop;
    QNetworkAccessManager manager;
    Outcome outcome;
    QNetworkReply *reply = has_body ? manager.post(http, body) : manager.get(http);
    reply->setReadBufferSize(64 * 1024);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Each read asks only for what is left up to the cap plus one byte. For example, with 990
        // bytes held and a 1,000-byte cap, at most 11 more are read.
        outcome.body += reply->read(MAX_ANSWER_BYTES + 1 - outcome.body.size());
        if (outcome.body.size() > MAX_ANSWER_BYTES) {
            outcome.too_large = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout restarts with every byte; a trickling answer must
    // still end within the whole time-out.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        outcome.timed_out = true;
        reply->abort();
    });
    deadline.start(timeout);
    QTimer watch;
    // When a cancel flag is given, it is polled every 50 ms and the transfer is aborted once the
    // flag is set.
    if (m_options.cancelled) {
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (m_options.cancelled->load()) {
                outcome.cancelled = true;
                reply->abort();
            }
        });
        watch.start(50);
    }
    // A reply that has already finished would never emit finished again, and exec would then wait
    // until the deadline.
    if (!reply->isFinished())
        loop.exec();
    // Drains bytes that arrived after the last readyRead, under the same cap.
    if (!outcome.too_large && reply->isOpen())
        outcome.body += reply->read(MAX_ANSWER_BYTES + 1 - outcome.body.size());
    if (outcome.body.size() > MAX_ANSWER_BYTES)
        outcome.too_large = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirected
        = (status >= 300 && status < 400) || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    const QNetworkReply::NetworkError error = reply->error();
    // Status, redirect and error are read first because the reply is deleted before any exception
    // is thrown.
    delete reply;

    // The order of checks sets which message wins: cancellation, then size, then timeout, then
    // redirect, then the service's own error text, then network failure or a non-2xx status, and
    // last a body that is not JSON.
    if (outcome.cancelled)
        throw AccountError("The account request was cancelled.");
    if (outcome.too_large)
        throw AccountError(account_text::UNEXPECTED);
    if (outcome.timed_out)
        throw AccountError(account_text::UNREACHABLE);
    if (redirected)
        throw AccountError(account_text::REDIRECT);
    if (status >= 400)
        throw AccountError(account_error_message(status, outcome.body));
    if (error != QNetworkReply::NoError || status < 200 || status >= 300)
        throw AccountError(account_text::UNREACHABLE);
    try {
        return Json::parse(outcome.body.constBegin(), outcome.body.constEnd());
    } catch (const Json::exception &) {
        throw AccountError(account_text::UNREACHABLE);
    }
}

QString OmbrineAccountClient::exchange_token()
{
    // Throws SIGN_IN_FIRST when no refresh token is stored.
    const std::string refresh = stored_token();
    const QByteArray key = QUrl::toPercentEncoding(QString::fromStdString(m_config.firebase_api_key));
    AccountRequest request;
    request.url = QUrl::fromEncoded(
        (m_config.secure_token_url + QStringLiteral("/v1/token")).toUtf8() + "?key=" + key, QUrl::StrictMode);
    request.form = { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
        { QStringLiteral("refresh_token"), QString::fromStdString(refresh) } };
    const Json answer = send(request);
    const std::string rotated = required_text(answer, "refresh_token");
    const std::string id_token = required_text(answer, "id_token");
    // The rotated token replaces the old one in memory and in the vault only after both fields
    // have been read; a failed exchange leaves the stored token as it was.
    m_token = rotated;
    m_vault->save(rotated);
    return QString::fromStdString(id_token);
}

Json OmbrineAccountClient::sign_in(const QString &email, const QString &password, bool create)
{
    AccountRequest request;
    request.url = identity_url(create ? QStringLiteral("signUp") : QStringLiteral("signInWithPassword"));
    request.json = Json {
        { "email", normalised_email(email).toStdString() },
        { "password", password.toStdString() },
        { "returnSecureToken", true },
    };
    const Json answer = send(request);
    // This service names the field refreshToken, while the token exchange uses refresh_token.
    const std::string refresh = required_text(answer, "refreshToken");
    m_token = refresh;
    // Marking the vault as read keeps a later stored_token from reloading over the token just
    // saved.
    m_loaded = true;
    m_vault->save(refresh);
    // A new account also gets a verification email, which needs its own token exchange. Sign-up
    // therefore makes five requests: sign-up, exchange, verification, exchange and profile.
    if (create)
        send_verification();
    return profile();
}

Json OmbrineAccountClient::profile()
{
    AccountRequest request;
    request.bearer = exchange_token();
    request.url = service_url(QStringLiteral("/v1/account"));
    const Json account = send(request);
    if (!account.is_object())
        throw AccountError(account_text::UNEXPECTED);
    // Wrapped under "account", the form publishing_account_ready unwraps.
    return Json { { "account", account } };
}

void OmbrineAccountClient::send_verification()
{
    const QString id_token = exchange_token();
    AccountRequest request;
    request.url = identity_url(QStringLiteral("sendOobCode"));
    request.json = Json { { "requestType", "VERIFY_EMAIL" }, { "idToken", id_token.toStdString() } };
    send(request);
}

void OmbrineAccountClient::reset_password(const QString &email)
{
    // Password reset needs only the email, so it works while signed out.
    AccountRequest request;
    request.url = identity_url(QStringLiteral("sendOobCode"));
    request.json = Json { { "requestType", "PASSWORD_RESET" }, { "email", normalised_email(email).toStdString() } };
    send(request);
}

Json OmbrineAccountClient::invite(
    const QString &reader_email, const std::string &document_id, const QString &document_title)
{
    AccountRequest request;
    // The exchange comes first, so an invitation also rotates the stored refresh token.
    request.bearer = exchange_token();
    request.url = service_url(QStringLiteral("/v1/invitations"));
    request.json = Json {
        { "email", normalised_email(reader_email).toStdString() },
        { "documentId", document_id },
        { "documentTitle", document_title.toStdString() },
    };
    const Json answer = send(request);
    if (!answer.is_object())
        throw AccountError(account_text::UNEXPECTED);
    return answer;
}

void OmbrineAccountClient::sign_out()
{
    m_token.reset();
    // Setting m_loaded keeps signed_in and stored_token from consulting the vault again after
    // sign-out.
    m_loaded = true;
    m_vault->save(std::nullopt);
}

std::shared_ptr<OmbrineAccountClient> make_account_client(const QString &root, const QString &data_location,
    OmbrineAccountClient::Options options, std::shared_ptr<CredentialProtector> protector)
{
    AccountConfig config = read_account_config(root);
    const QString path = vault_path(data_location, config.firebase_project_id);
    // A caller-supplied protector is used as given; otherwise the platform protector is keyed by
    // the identity project id, like the vault path.
    if (!protector)
        protector = platform_protector(vault_key(config.firebase_project_id));
    auto vault = std::make_shared<AccountVault>(path, std::move(protector));
    return std::make_shared<OmbrineAccountClient>(std::move(config), std::move(vault), std::move(options));
}

} // namespace ombrine
