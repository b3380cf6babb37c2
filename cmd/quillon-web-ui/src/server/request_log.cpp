/*
 * Masks passwords in a request target by walking its query field by field and copying all else as
 * it was sent.
 */
#include "server/request_log.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "forms/form.h"

namespace webui {

namespace {

// The field's name as the form reads it (percent-decoded), lower case.
bool names_a_password(std::string_view field) {
    // Decoding first catches a name written as p%61ssword, which a search of the raw text would
    // miss.
    const auto fields = parse_urlencoded(std::string(field));
    if (fields.empty()) return false;
    std::string name = fields.begin()->first;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("password") != std::string::npos;
}

}  // namespace

std::string target_for_log(const std::string& target) {
    const std::size_t question = target.find('?');
    if (question == std::string::npos) return target;
    std::string shown = target.substr(0, question + 1);
    const std::string_view query = std::string_view(target).substr(question + 1);
    for (std::size_t start = 0; start <= query.size();) {
        // For the last field min() turns npos into the query's end.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view field = query.substr(start, end - start);
        // Without an equals sign eq is npos and the whole field counts as the name, so a bare
        // password comes out as password=***.
        const std::size_t eq = field.find('=');
        shown += names_a_password(field) ? std::string(field.substr(0, eq)) + "=***"
                                         : std::string(field);
        if (end < query.size()) shown += '&';
        start = end + 1;
    }
    return shown;
}

}  // namespace webui
