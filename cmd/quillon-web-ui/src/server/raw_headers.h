#pragma once

#include <httplib.h>

#include <string>

namespace webui {

// The header fields of a request head (request line, header lines, blank line)
// with their values as sent: the HTTP library percent-decodes header values,
// which would let "Host: 127.0.0.1%00evil" pass for a loopback address. A
// line without a colon, or without its CRLF, is no header field.
httplib::Headers headers_as_sent(const std::string& head);

}  // namespace webui
