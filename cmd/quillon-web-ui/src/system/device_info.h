#pragma once

#include "render/template_arguments.h"

namespace webui {

// Rewrites the about settings file for readers outside the web UI from a fresh
// network status and the device getters.
void about();

// Rewrites the device information file from the page data's network status.
void info(const TemplateArguments& targs);

}  // namespace webui
