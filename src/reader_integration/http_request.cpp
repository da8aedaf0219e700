/*
 * Parses one HTTP/1.1 request from a socket across several calls: advance peeks until the blank
 * line ending the header, consumes exactly the header, has take_header check it, then reads only
 * as many body bytes as Content-Length names. Only a POST with one Content-Length, no
 * Transfer-Encoding and a JSON content type passes; any broken rule stores a status, and every
 * later call returns Rejected.
 */
#include "reader_integration/http_request.h"

#include <QIODevice>

#include <algorithm>
#include <cctype>

namespace ombrine::reader {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trim(const QByteArray &bytes)
{
    return bytes.trimmed().toStdString();
}

// Accepts a method or header name only if it is non-empty and has no byte at or below space, none
// at or above 127, and no colon.
bool token(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (c <= ' ' || c >= 127 || c == ':')
            return false;
    return true;
}

} // namespace

// Names are stored lower-cased, so callers must ask in lower case; the first match wins and a
// missing header gives an empty string.
std::string HttpRequest::header(const std::string &name) const
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return {};
}

HttpRequestReader::Progress HttpRequestReader::reject(int status)
{
    m_rejection = status;
    return Progress::Rejected;
}

HttpRequestReader::Progress HttpRequestReader::advance(QIODevice &socket)
{
    if (m_rejection)
        return Progress::Rejected;
    if (!m_in_body) {
        // Peeking leaves the bytes in the socket, so a header that arrives in pieces is searched
        // again in full on the next call.
        const QByteArray seen = socket.peek(qint64(MAX_HEADER_BYTES));
        const qsizetype end = seen.indexOf("\r\n\r\n");
        // Until the blank line arrives, the request is rejected once the peek limit is filled or
        // too many lines are seen, and otherwise waits for more.
        if (end < 0)
            return seen.size() >= qsizetype(MAX_HEADER_BYTES) || seen.count('\n') > MAX_HEADER_LINES + 1
                ? reject(400)
                : Progress::NeedMore;
        // Consumes the header and its blank line only, leaving any body bytes in the socket.
        const QByteArray header = socket.read(end + 4);
        if (const Progress progress = take_header(header.left(end)); progress != Progress::NeedMore)
            return progress;
        m_in_body = true;
    }
    // Reading at most the missing count leaves any bytes after the body unread.
    const std::size_t missing = m_length - std::size_t(m_request.body.size());
    if (missing > 0)
        m_request.body += socket.read(qint64(missing));
    return std::size_t(m_request.body.size()) == m_length ? Progress::Complete : Progress::NeedMore;
}

HttpRequestReader::Progress HttpRequestReader::take_header(const QByteArray &header)
{
    // The blank line was cut off before this call, so every line but the last must end in CR,
    // which is then dropped.
    const QList<QByteArray> lines = header.split('\n');
    if (lines.size() > MAX_HEADER_LINES + 1)
        return reject(400);
    QByteArray start = lines.front();
    if (!start.endsWith('\r') && lines.size() > 1)
        return reject(400);
    start.chop(start.endsWith('\r') ? 1 : 0);
    const QList<QByteArray> parts = start.split(' ');
    // "POST /reader HTTP/1.1" splits into three valid parts; a doubled space or a missing version
    // gives a different count and 400.
    if (parts.size() != 3 || !token(parts[0]) || !parts[1].startsWith('/') || !parts[2].startsWith("HTTP/1."))
        return reject(400);
    m_request.method = parts[0].toStdString();
    m_request.path = parts[1].toStdString();

    int lengths = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r') && i + 1 < lines.size())
            return reject(400);
        line.chop(line.endsWith('\r') ? 1 : 0);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !token(line.left(colon)))
            return reject(400);
        std::string name = lower(line.left(colon).toStdString());
        if (name == "content-length")
            ++lengths;
        m_request.headers.emplace_back(std::move(name), trim(line.mid(colon + 1)));
    }
    // The method is checked only after the header lines parse, so a malformed header gives 400
    // whatever the method, and a well-formed one with another method gives 501.
    if (m_request.method != "POST")
        return reject(501);
    if (lengths != 1 || std::any_of(m_request.headers.begin(), m_request.headers.end(), [](const auto &header) {
            return header.first == "transfer-encoding";
        }))
        return reject(400);
    const std::string length = m_request.header("content-length");
    // At most 7 digits keeps stoul far from overflow, so it cannot throw; the value must then lie
    // between 1 and MAX_REQUEST.
    if (length.empty() || length.size() > 7
        || !std::all_of(length.begin(), length.end(), [](unsigned char c) { return std::isdigit(c); }))
        return reject(400);
    m_length = std::stoul(length);
    if (m_length < 1 || m_length > MAX_REQUEST)
        return reject(400);
    // Parameters and trailing blanks are dropped, so "Application/JSON; charset=utf-8" becomes
    // "application/json"; a missing header stays empty and fails.
    std::string type = lower(m_request.header("content-type"));
    type = type.substr(0, type.find(';'));
    type.erase(type.find_last_not_of(" \t") + 1);
    if (type != "application/json")
        return reject(400);
    return Progress::NeedMore;
}

} // namespace ombrine::reader
