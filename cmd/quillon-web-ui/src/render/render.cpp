/*
 * Turns page data into text by way of ctemplate. Two tables pair template names with member
 * pointers, and fill_dictionary walks them, so one call can fill the page's dictionary and the
 * next a layout piece's. render_page loads the templates into a cache of its own, freezes it,
 * fills the dictionaries and expands; no state is kept between calls. render_text_template takes
 * the same load, freeze and expand path for a single file, with a dictionary its caller has
 * filled.
 */
#include "render/render.h"

#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "render/json_text.h"
#include "render/video_form.h"

namespace webui {

namespace {

// Both names end in "html", so the loading loop in render_page picks these files up along with the
// pages.
constexpr const char* kLayoutTop = "layout-top.html";
constexpr const char* kLayoutBottom = "layout-bottom.html";

using TextField = std::pair<const char*, std::string TemplateArguments::*>;
// The string is the variable name in the templates and also the tail of its Has_ section. A new
// text field of TemplateArguments needs a row here, or templates that name it get nothing.
const TextField kTextFields[] = {
    {"Name", &TemplateArguments::Name},
    {"Shortname", &TemplateArguments::Shortname},
    {"Serial", &TemplateArguments::Serial},
    {"VideoInput", &TemplateArguments::VideoInput},
    {"Status", &TemplateArguments::Status},
    {"Version", &TemplateArguments::Version},
    {"Message", &TemplateArguments::Message},
    {"HWVersion", &TemplateArguments::HWVersion},
    {"Brightness", &TemplateArguments::Brightness},
    {"Mode", &TemplateArguments::Mode},
    {"Txpm", &TemplateArguments::Txpm},
    {"Txnetprefix", &TemplateArguments::Txnetprefix},
    {"Txnetmask", &TemplateArguments::Txnetmask},
    {"Txmcttl", &TemplateArguments::Txmcttl},
    {"Rxpm", &TemplateArguments::Rxpm},
    {"Ndidisserv", &TemplateArguments::Ndidisserv},
    {"Ndidisservip", &TemplateArguments::Ndidisservip},
    {"AnalogAudioInGain", &TemplateArguments::AnalogAudioInGain},
    {"AnalogAudioOutGain", &TemplateArguments::AnalogAudioOutGain},
    {"AnalogAudiooutputselect", &TemplateArguments::AnalogAudiooutputselect},
    {"Oled", &TemplateArguments::Oled},
    {"VideoInputSel", &TemplateArguments::VideoInputSel},
    {"Osd", &TemplateArguments::Osd},
    {"HdmiTimeout", &TemplateArguments::HdmiTimeout},
    {"Vid12g_loop_if", &TemplateArguments::Vid12g_loop_if},
    {"Hdmi1SourceName", &TemplateArguments::Hdmi1SourceName},
    {"Hdmi1SourceIp", &TemplateArguments::Hdmi1SourceIp},
    {"FosourceName", &TemplateArguments::FosourceName},
    {"FosourceIp", &TemplateArguments::FosourceIp},
    {"GlowMode", &TemplateArguments::GlowMode},
    {"Hdmi1csc", &TemplateArguments::Hdmi1csc},
    {"NDIAudio", &TemplateArguments::NDIAudio},
    {"Delfs", &TemplateArguments::Delfs},
    {"NDISource", &TemplateArguments::NDISource},
    {"Contstat", &TemplateArguments::Contstat},
    {"Vidres", &TemplateArguments::Vidres},
    {"Vidfr", &TemplateArguments::Vidfr},
    {"Vidsra", &TemplateArguments::Vidsra},
    {"Audch", &TemplateArguments::Audch},
    {"Audsr", &TemplateArguments::Audsr},
    {"Avbr", &TemplateArguments::Avbr},
    {"Hdmi2SourceName", &TemplateArguments::Hdmi2SourceName},
    {"Hdmi2SourceIp", &TemplateArguments::Hdmi2SourceIp},
    {"Hdmi2FosourceName", &TemplateArguments::Hdmi2FosourceName},
    {"Hdmi2FosourceIp", &TemplateArguments::Hdmi2FosourceIp},
    {"Hdmi2GlowMode", &TemplateArguments::Hdmi2GlowMode},
    {"Hdmi2csc", &TemplateArguments::Hdmi2csc},
    {"Hdmi2NDIAudio", &TemplateArguments::Hdmi2NDIAudio},
    {"Hdmi2Delfs", &TemplateArguments::Hdmi2Delfs},
};

using NetField = std::pair<const char*, std::string NetworkStatus::*>;
// Each row yields two variables, the plain name and the name with "Value" added, such as Addr and
// AddrValue.
const NetField kNetFields[] = {
    {"Iface", &NetworkStatus::Iface},   {"Method", &NetworkStatus::Method},
    {"Addr", &NetworkStatus::Addr},     {"Mask", &NetworkStatus::Mask},
    {"Gate", &NetworkStatus::Gate},     {"Timeout", &NetworkStatus::Timeout},
    {"AddrFb", &NetworkStatus::AddrFb}, {"MaskFb", &NetworkStatus::MaskFb},
    {"Mac", &NetworkStatus::Mac},       {"AvahiName", &NetworkStatus::AvahiName},
};

// ctemplate hides a section until it is shown, so an empty value needs no call to keep Has_
// hidden.
void set_text(ctemplate::TemplateDictionary* dict, const std::string& name,
              const std::string& value) {
    dict->SetValue(name, value);
    if (!value.empty()) dict->ShowSection("Has_" + name);
}

// Adding the section dictionary already makes the section appear, even with both addresses empty;
// inside it, Has_Primary and Has_Backup tell whether there is one.
void fill_ws(const char* name, const WSServers& ws, ctemplate::TemplateDictionary* dict) {
    ctemplate::TemplateDictionary* section = dict->AddSectionDictionary(name);
    set_text(section, "Primary", ws.Primary);
    set_text(section, "Backup", ws.Backup);
}

// Bytes from 0x80 up belong to UTF-8 sequences and count as word characters, so the letter after
// an accented one is not taken for a word start.
bool is_word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

}  // namespace

std::string page_title(const std::string& template_name) {
    // Without ".html" find gives npos, and substr then keeps the whole name.
    std::string title = template_name.substr(0, template_name.find(".html"));
    bool word_start = true;
    for (char& c : title) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (word_start && u < 0x80) c = static_cast<char>(std::toupper(u));
        // An underscore or a digit continues a word: "dec_cap.html" gives "Dec_cap", while
        // "dec-cap.html" gives "Dec Cap".
        word_start = !is_word_char(u);
    }
    for (char& c : title)
        if (c == '-') c = ' ';
    return title;
}

void fill_network_dictionary(const NetworkStatus& net, ctemplate::TemplateDictionary* dict) {
    for (const auto& [name, field] : kNetFields) {
        // An unknown "-" is not empty, so Has_Addr is shown for it although AddrValue is blank.
        set_text(dict, name, net.*field);
        // For a form input: "-" (unknown) is only a placeholder, never a value.
        dict->SetValue(std::string(name) + "Value", net.*field == "-" ? "" : net.*field);
    }
    // Only the exact word "static" selects IsStatic; an empty or unknown method shows IsDhcp.
    dict->ShowSection(net.Method == "static" ? "IsStatic" : "IsDhcp");
}

void fill_dictionary(const TemplateArguments& args, ctemplate::TemplateDictionary* dict) {
    for (const auto& [name, field] : kTextFields) set_text(dict, name, args.*field);
    // The source list comes from the network: a page script takes it only as
    // one JSON string (HTML-safe, so it cannot end the script) to parse itself.
    dict->SetValue("NDISource_JSON", json_quote(args.NDISource));
    fill_network_dictionary(args.Net, dict->AddSectionDictionary("Net"));
    // A default-constructed json is null, not an object, so pages that set no VideoConfig leave
    // this section hidden.
    if (args.VideoConfig.is_object())
        fill_video_config(args.VideoConfig, dict->AddSectionDictionary("VideoConfig"));
    fill_ws("WSStatus", args.WSStatus, dict);
    fill_ws("WSUpdate", args.WSUpdate, dict);
    // ctemplate sections have no else branch, so a pair of opposite sections stands in for one.
    dict->ShowSection(args.HideMenu ? "HideMenu" : "ShowMenu");
    dict->ShowSection(args.MessageIsError ? "MessageIsError" : "MessageIsNews");
}

// Every matching file is parsed before the wanted one is looked up, so one broken template makes
// all pages fail with parse_error. A name that was not among the files gives execute_error.
RenderResult render_page(const std::string& template_name, const TemplateArguments& args,
                         std::string* out, std::string* error) {
    ctemplate::TemplateCache cache;
    cache.SetTemplateRootDirectory(".");
    bool found = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        const std::string name = entry.path().filename().string();
        // The size test comes first because name.size() - 4 would wrap round for a shorter name
        // and compare would throw. No dot is asked for, so "page.xhtml" is loaded too.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, "html") != 0) continue;
        // The cache keys a template by file name and strip mode together, so the expansion below
        // must pass the same mode to find it.
        if (!cache.LoadTemplate(name, ctemplate::STRIP_BLANK_LINES)) {
            *error = "template: " + name + ": cannot be parsed";
            return RenderResult::parse_error;
        }
        found = found || name == template_name;
    }
    // A directory that cannot be opened gives a loop of no rounds and sets ec. Testing it before
    // found keeps that from being reported as a missing template.
    if (ec) {
        *error = "template: cannot list the data directory: " + ec.message();
        return RenderResult::parse_error;
    }
    if (!found) {
        *error = "template: no template \"" + template_name + "\"";
        return RenderResult::execute_error;
    }
    // ExpandNoLoad works on a frozen cache only, and nothing can be loaded after this, so the
    // layout pieces must be in it by now.
    cache.Freeze();
    ctemplate::TemplateDictionary dict("page");
    fill_dictionary(args, &dict);
    for (const auto& [include, file] :
         {std::pair{"LAYOUT_TOP", kLayoutTop}, std::pair{"LAYOUT_BOTTOM", kLayoutBottom}}) {
        // Included templates see only their own dictionary.
        ctemplate::TemplateDictionary* piece = dict.AddIncludeDictionary(include);
        // The templates include by marker name; this ties the marker to the cached file.
        piece->SetFilename(file);
        fill_dictionary(args, piece);
    }
    if (!cache.ExpandNoLoad(template_name, ctemplate::STRIP_BLANK_LINES, &dict, nullptr, out)) {
        *error = "template: " + template_name + ": cannot be executed";
        return RenderResult::execute_error;
    }
    return RenderResult::ok;
}

// Whitespace and blank lines are kept, as they may matter in plain text. There is no error text
// here, only the result code: parse_error when the file cannot be loaded, execute_error when
// expansion fails.
RenderResult render_text_template(const std::string& file,
                                  const ctemplate::TemplateDictionary& dict, std::string* out) {
    ctemplate::TemplateCache cache;
    if (!cache.LoadTemplate(file, ctemplate::DO_NOT_STRIP)) return RenderResult::parse_error;
    cache.Freeze();
    if (!cache.ExpandNoLoad(file, ctemplate::DO_NOT_STRIP, &dict, nullptr, out))
        return RenderResult::execute_error;
    return RenderResult::ok;
}

}  // namespace webui
