#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace webui {

// The longest word a page stores in a settings file: option words are short.
inline constexpr std::size_t kMaxSettingsWord = 64;

// Why value cannot be stored under key in a settings file whose keys are
// file_keys, or nullptr when it can. The decoder and the finder find a key's
// text anywhere in such a file and read on from there, and the finder turns
// discovery on wherever its switch word stands: so a stored word holds no
// quote, backslash or control character, no other key of its file, and the
// switch word only as the whole word.
const char* settings_word_refusal(std::string_view value, std::string_view key,
                                  const std::vector<std::string_view>& file_keys);

}  // namespace webui
