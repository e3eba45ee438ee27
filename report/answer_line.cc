// Reading one line of a spell checker's answer in the pipe protocol.
#include "checker_protocol.h"

namespace {

// Reads the decimal number at the start of `*text` and moves past it.
bool take_number(std::string_view* text, size_t* number) {
  size_t digits = 0;
  *number = 0;
  while (digits < text->size() && (*text)[digits] >= '0' &&
         (*text)[digits] <= '9' && digits < 9) {
    *number = *number * 10 + static_cast<size_t>((*text)[digits] - '0');
    digits++;
  }
  text->remove_prefix(digits);
  return digits > 0;
}

}  // namespace

answer_line parse_answer_line(std::string_view line) {
  answer_line answer;
  if (line.empty()) {
    answer.kind = answer_line::end;
    return answer;
  }
  const char kind = line[0];
  if (kind == '*' || kind == '+' || kind == '-') {
    answer.kind = answer_line::ok;
    return answer;
  }
  if ((kind != '&' && kind != '?' && kind != '#') || line.size() < 2 ||
      line[1] != ' ') {
    return answer;
  }
  // "& word count offset: suggestions", "? word count offset: guesses"
  // or "# word offset".
  std::string_view rest = line;
  rest.remove_prefix(2);
  const size_t space = rest.find(' ');
  if (space == 0 || space == std::string_view::npos) {
    return answer;
  }
  answer.word = {rest.data(), space};
  rest.remove_prefix(space + 1);
  size_t count = 0;
  if (kind != '#') {
    if (!take_number(&rest, &count) || !rest.starts_with(' ')) {
      return answer;
    }
    rest.remove_prefix(1);
  }
  if (!take_number(&rest, &answer.offset)) {
    return answer;
  }
  if (kind != '#') {
    if (!rest.starts_with(':')) {
      return answer;
    }
    answer.suggestions = rest;
    answer.suggestions.remove_prefix(rest.starts_with(": ") ? 2 : 1);
  }
  answer.kind = answer_line::flagged;
  return answer;
}
