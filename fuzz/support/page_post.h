#pragma once

// A URL-encoded POST handed to a page handler as the server hands it over:
// the body read by the web UI's form reader, then the handler called.

#include <string>

#include "forms/form.h"
#include "pages/pages.h"

namespace fuzz {

// False (the handler not called) when the form reader refused the body.
bool post_urlencoded(webui::PageHandler handler, const std::string& path, const std::string& body,
                     webui::Form& form);

}  // namespace fuzz
