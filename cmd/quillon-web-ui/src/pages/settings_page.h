#pragma once

#include "render/template_arguments.h"

namespace webui {

// Fills what the settings page shows: network status and hardware version when
// not filled yet, then the stored display name, brightness and NDI settings.
void fill_settings_page(TemplateArguments& d);

}  // namespace webui
