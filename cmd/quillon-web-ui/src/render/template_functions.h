#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace webui {

// Helpers with which a page walks a value tree while its dictionary is built
// (the video parameters form). They read and write the shared video form state.

// True when the value is present and is a map.
bool isMap(const nlohmann::json& value);
// {"Name": n, "FullName": f + "-" + n, "Data": i, "FormPath": the current form path}.
nlohmann::json wrapMap(const std::string& f, const std::string& n, const nlohmann::json& i);
// The text with every blank replaced by "-".
std::string stringify(std::string text);
// Remembers value for name when nothing is remembered yet (true); otherwise
// whether the remembered value contains value.
bool staticEnabled(const std::string& name, const std::string& value);
// Whether the form part div/id is hidden by the current form path.
bool formHidden(const std::string& div, const std::string& id);

}  // namespace webui
