/*
 * Parses a JSON object of string members in one forward pass, without backtracking. A small cursor
 * over the text skips blanks before each token and hands string bodies to json_text; the parser
 * asks it for brace, key, colon, value and comma in turn and gives up with nullopt at the first
 * mismatch.
 */
#include "flat_json.h"

#include "json_text/json_text.h"

namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    // JSON's own blanks only: a vertical tab or form feed makes no valid file.
    void skip_space() {
        while (pos_ < text_.size() &&
               std::string_view(" \t\n\r").find(text_[pos_]) != std::string_view::npos)
            ++pos_;
    }
    bool take(char c) {
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    // The opening quote is consumed first, so read_string starts on the string's body, and
    // token.end becomes the next position.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        json_text::StringToken token = json_text::read_string(text_, pos_);
        if (!token.closed || !token.strict) return std::nullopt;
        pos_ = token.end;
        return std::move(token.value);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parse_flat_json_object(
    std::string_view text) {
    Reader in(text);
    std::vector<std::pair<std::string, std::string>> members;
    if (!in.take('{')) return std::nullopt;
    // The loop below demands a key at once, so {} is settled here and a trailing comma fails.
    if (in.take('}')) return in.at_end() ? std::optional(members) : std::nullopt;
    do {
        auto key = in.string();
        if (!key || !in.take(':')) return std::nullopt;
        auto value = in.string();
        if (!value) return std::nullopt;
        members.emplace_back(std::move(*key), std::move(*value));
    } while (in.take(','));
    if (!in.take('}') || !in.at_end()) return std::nullopt;
    return members;
}
