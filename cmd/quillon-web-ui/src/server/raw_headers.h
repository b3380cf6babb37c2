#pragma once

#include <httplib.h>

#include <string>

namespace webui {

// The header fields of a request head (request line, header lines, blank line)
// with their values as sent: the HTTP library percent-decodes header values,
// which would let "Host: 127.0.0.1%00evil" pass for a loopback address. A
// line without a colon, or without its CRLF, is no header field.
httplib::Headers headers_as_sent(const std::string& head);

// The first value of a header field, whole: the library's own getter hands it
// through a C string, which ends at a NUL byte. Empty when absent.
std::string first_header_value(const httplib::Request& req, const std::string& name);

}  // namespace webui
