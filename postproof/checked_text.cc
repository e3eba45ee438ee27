// The text of a message that the bodyfile would hold, for a spell checker
// to check in place.
#include <stdlib.h>
#include <string.h>

#include "postproof.h"
#include "support.h"

namespace {

// `line` without its line end.
std::string_view without_line_end(std::string_view line) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Hands `shown`, a line of text, to the sink with the URLs and e-mail
// addresses in it blanked; `skip` bytes at its start are no text.
void hand_over(std::string_view shown, size_t skip, char** text,
               size_t* capacity, const check_sink& sink) {
  if (shown.size() > *capacity) {
    *capacity = shown.size() + 1024;
    *text = static_cast<char*>(realloc_or_die(*text, *capacity));
  }
  memcpy(*text, shown.data(), shown.size());
  memset(*text, ' ', skip);
  markup_state markup;
  blank_non_text(*text, shown.size(), MARK_ADDRESSES, {}, &markup);
  sink.line(sink.context, {.text = {*text, shown.size()}});
}

}  // namespace

void mark_body(FILE* input, const body_settings& settings,
               const check_sink& sink) {
  line_reader reader = {input};
  char* text = nullptr;
  size_t capacity = 0;
  bool in_header = settings.strip_header;
  bool kept = false;  // the current header field is kept
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    const std::string_view shown = without_line_end(line);
    if (in_header) {
      if (line[0] == '\n') {
        in_header = false;
        sink.line(sink.context, {});
      } else if ((line[0] == ' ' || line[0] == '\t') && kept) {
        hand_over(shown, 0, &text, &capacity, sink);
      } else if (line[0] != ' ' && line[0] != '\t' &&
                 (kept = is_kept_header(line, settings.kept_headers))) {
        // The field's name is no text of the writer's.
        hand_over(shown, line.find(':') + 1, &text, &capacity, sink);
      } else {
        sink.line(sink.context, {});
      }
      continue;
    }
    if (settings.signature && is_separator(line)) {
      break;
    }
    if (settings.quotes && line[0] == '>') {
      sink.line(sink.context, {});
    } else {
      hand_over(shown, 0, &text, &capacity, sink);
    }
  }
  free(reader.own);
  free(text);
  close_stream(input);
}
