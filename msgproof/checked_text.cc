// The text of a PO file's translations, for a spell checker to check in
// place.
#include <stdlib.h>
#include <string.h>

#include "msgproof.h"
#include "support.h"

size_t blank_all_but_strings(std::string_view line, size_t from, char* out) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  memset(out, ' ', line.size());
  bool inside = false;
  for (size_t at = from; at < line.size(); at++) {
    const char c = line[at];
    if (!inside) {
      inside = c == '"';
    } else if (c == '"') {
      inside = false;
    } else if (c == '\\') {
      at++;  // the escape and the byte after it stay blank
    } else {
      out[at] = c;
    }
  }
  return line.size();
}

namespace {

// The text of the current entry's msgid and msgid_plural, for -i.
struct msgid_text {
  char* text = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

// Adds the strings of the msgid line `line` to `*known`, blanked as the
// translations are, with a blank after them so that no word runs on into
// the next line.
void add_msgid_line(std::string_view line, size_t from, msgid_text* known) {
  const size_t needed = known->size + line.size() + 1;
  if (needed > known->capacity) {
    known->capacity = needed + 1024;
    known->text =
        static_cast<char*>(realloc_or_die(known->text, known->capacity));
  }
  known->size += blank_all_but_strings(line, from, known->text + known->size);
  known->text[known->size++] = ' ';
}

}  // namespace

void mark_translations(FILE* input, bool strict, const char* language,
                       bool skip_msgid_words, const check_sink& sink) {
  line_reader reader = {input};
  char* text = nullptr;
  size_t capacity = 0;
  msgid_text known;
  bool in_msgid = false;  // string lines continue a msgid or msgid_plural
  po_state state;
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    const std::string_view rest = skip_blanks(line);
    const size_t indent = static_cast<size_t>(rest.data() - line.data());
    const char kind = classify_po_line(rest, &state, language);
    if (kind == '?' && strict) {
      refuse_unknown_line(line);
    }
    if (skip_msgid_words) {
      if (kind == '>') {
        // A msgctxt or msgid starts an entry; msgid_plural continues it.
        if (!rest.starts_with("msgid_plural")) {
          known.size = 0;
        }
        in_msgid = rest.starts_with("msgid");
      } else if (kind != ']' && kind != '#' && kind != '\n') {
        in_msgid = false;
      }
      if (in_msgid && (kind == '>' || kind == ']')) {
        add_msgid_line(line, indent, &known);
      }
    }
    if (kind != '+' && kind != '"') {
      sink.line(sink.context, {}, {});
      continue;
    }
    if (line.size() > capacity) {
      capacity = line.size() + 1024;
      text = static_cast<char*>(realloc_or_die(text, capacity));
    }
    const size_t size = blank_all_but_strings(line, indent, text);
    sink.line(sink.context, {text, size}, {known.text, known.size});
  }
  free(reader.own);
  free(text);
  free(known.text);
  close_stream(input);
}
