#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QIODevice;

namespace ombrine::reader {

inline constexpr std::size_t MAX_REQUEST = 9'000'000;
inline constexpr std::size_t MAX_HEADER_BYTES = 16 * 1024;
inline constexpr int MAX_HEADER_LINES = 100;

struct HttpRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    QByteArray body;

    // The value of the one header of that lower-case name; empty when absent.
    std::string header(const std::string &name) const;
};

// Reads one bridge request from a socket as its bytes arrive. The header
// section is bounded before it is taken off the socket, and the body is never
// read past its declared length, so a hostile client costs at most those bytes.
class HttpRequestReader
{
public:
    enum class Progress { NeedMore, Complete, Rejected };

    Progress advance(QIODevice &socket);
    // 400 for a malformed request, 501 for a method other than POST.
    int rejection() const { return m_rejection; }
    const HttpRequest &request() const { return m_request; }

private:
    Progress reject(int status);
    Progress take_header(const QByteArray &header);

    HttpRequest m_request;
    bool m_in_body = false;
    std::size_t m_length = 0;
    int m_rejection = 0;
};

} // namespace ombrine::reader
