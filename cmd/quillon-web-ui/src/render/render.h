#pragma once

#include <ctemplate/template.h>

#include <string>

#include "render/template_arguments.h"

namespace webui {

// The page title from a template file name: cut at the first ".html", the
// first letter of every word upper-cased, "-" turned into blanks
// ("update-progress.html" gives "Update Progress").
std::string page_title(const std::string& template_name);

// Puts the page data into a dictionary under the field names. Every text field
// X is a variable X and a section Has_X shown when X is not empty; Net,
// WSStatus and WSUpdate are sections holding their own fields; HideMenu is a
// section shown when it is set, ShowMenu one shown when it is not.
void fill_dictionary(const TemplateArguments& args, ctemplate::TemplateDictionary* dict);
// The network fields, plus the sections IsStatic or IsDhcp after the method.
void fill_network_dictionary(const NetworkStatus& net, ctemplate::TemplateDictionary* dict);

enum class RenderResult { ok, parse_error, execute_error };

// Loads every file of the working directory whose name ends in "html" anew
// (an edited template counts on the next request) and expands the one named
// template_name with the page data; each page includes the shared layout
// pieces LAYOUT_TOP and LAYOUT_BOTTOM. error says what went wrong.
RenderResult render_page(const std::string& template_name, const TemplateArguments& args,
                         std::string* out, std::string* error);

// Expands one template file, read anew, with the dictionary, without any
// escaping beyond what the template itself asks for.
RenderResult render_text_template(const std::string& file,
                                  const ctemplate::TemplateDictionary& dict, std::string* out);

}  // namespace webui
