// The text of a PO file's translations, for a spell checker to check in
// place, in UTF-8 whatever the catalogue's charset.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include "msgproof.h"
#include "report.h"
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

bool same_in_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); i++) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? a[i] - 'a' + 'A' : a[i];
    const char y = b[i] >= 'a' && b[i] <= 'z' ? b[i] - 'a' + 'A' : b[i];
    if (x != y) {
      return false;
    }
  }
  return true;
}

// The catalogue's charset, as its header names it (the first entry, when
// its msgid is empty and it has no context), and the conversion of its
// lines to UTF-8 where it is another.
struct po_charset {
  int entries = 0;           // begun so far
  bool has_msgstr = false;   // the current entry has come to its msgstr
  bool has_context = false;  // the current entry has a msgctxt
  bool in_header = false;    // on the header's msgstr or its string lines
  bool decided = false;      // `to_utf8` is set up, where needed
  char name[128] = "";
  iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);
  // The last line converted, and the file's column of each of its bytes.
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t capacity = 0;
};

// Takes the charset from a line of the header that names it, as in
// "Content-Type: text/plain; charset=ISO-8859-1\n".
void take_charset(std::string_view line, po_charset* c) {
  const size_t found = line.find("charset=");
  if (found == std::string_view::npos) {
    return;
  }
  size_t at = found + 8;
  size_t size = 0;
  while (at < line.size() && strchr(" \t\n;\\\"", line[at]) == nullptr &&
         size + 1 < sizeof c->name) {
    c->name[size++] = line[at++];
  }
  c->name[size] = '\0';
}

// Sets up the conversion the header's charset calls for, once: none for
// UTF-8, for no charset and for a template's "CHARSET".
void decide_charset(po_charset* c) {
  if (c->decided) {
    return;
  }
  c->decided = true;
  const std::string_view name = c->name;
  if (name.empty() || same_in_ascii(name, "CHARSET") ||
      same_in_ascii(name, "UTF-8") || same_in_ascii(name, "UTF8")) {
    return;
  }
  c->to_utf8 = iconv_open("UTF-8", c->name);
  if (c->to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    fatal(0,
          _("the header names the charset %s, which this system cannot "
            "convert to UTF-8"),
          c->name);
  }
}

// Follows the entries of the PO file from line to line, for the header's
// charset: `rest` is the line after its leading blanks, `kind` its class.
void follow_header(std::string_view rest, char kind, const po_state& state,
                   po_charset* c) {
  if (kind == '>' && !rest.starts_with("msgid_plural")) {
    if (c->entries == 0 || c->has_msgstr) {
      c->entries++;
      c->has_msgstr = false;
      c->has_context = false;
      if (c->entries == 2) {
        decide_charset(c);
      }
    }
    c->has_context = c->has_context || rest.starts_with("msgctxt");
  } else if (rest.starts_with("msgstr")) {
    c->has_msgstr = true;
    c->in_header = c->entries == 1 && !c->has_context && !state.has_msgid;
  } else if (kind != ']' && kind != '"') {
    c->in_header = false;
  }
  if (c->in_header) {
    take_charset(rest, c);
  }
}

// Converts `line` to UTF-8 where the catalogue's charset calls for it:
// returns the line itself, or its conversion in c->text, with c->columns
// filled in. An ASCII byte stands for itself; every other character is
// converted on its own, so that each byte of the conversion has the
// column of the character it came from.
std::string_view to_utf8(std::string_view line, unsigned long number,
                         po_charset* c) {
  if (c->to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    return line;
  }
  // No character of a charset that gettext reads becomes more than eight
  // bytes of UTF-8 per byte of its own.
  const size_t most = 8 * line.size() + 8;
  if (most > c->capacity) {
    c->capacity = most + 1024;
    c->text = static_cast<char*>(realloc_or_die(c->text, c->capacity));
    c->columns = static_cast<size_t*>(
        realloc_or_die(c->columns, c->capacity * sizeof(size_t)));
  }
  size_t out = 0;
  for (size_t at = 0; at < line.size();) {
    if (static_cast<unsigned char>(line[at]) < 0x80) {
      c->text[out] = line[at];
      c->columns[out++] = at++;
      continue;
    }
    // The bytes of one character: as many as the conversion asks for.
    char* to;
    size_t size = 0;
    for (;;) {
      size++;
      char* in = const_cast<char*>(line.data() + at);
      size_t in_left = size;
      size_t to_left = c->capacity - out;
      to = c->text + out;
      iconv(c->to_utf8, nullptr, nullptr, nullptr, nullptr);
      if (iconv(c->to_utf8, &in, &in_left, &to, &to_left) !=
          static_cast<size_t>(-1)) {
        break;
      }
      if (errno != EINVAL || at + size == line.size() || size == 4) {
        fatal(0, _("line %lu is not valid %s"), number, c->name);
      }
    }
    while (c->text + out < to) {
      c->columns[out++] = at;
    }
    at += size;
  }
  return {c->text, out};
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
  po_charset charset;
  unsigned long number = 0;
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    number++;
    const std::string_view rest = skip_blanks(line);
    const size_t indent = static_cast<size_t>(rest.data() - line.data());
    const char kind = classify_po_line(rest, &state, language);
    if (kind == '?' && strict) {
      refuse_unknown_line(line);
    }
    if (!charset.decided) {
      follow_header(rest, kind, state, &charset);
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
        add_msgid_line(to_utf8(line, number, &charset), indent, &known);
      }
    }
    if (kind != '+' && kind != '"') {
      sink.line(sink.context, {});
      continue;
    }
    decide_charset(&charset);
    const std::string_view converted = to_utf8(line, number, &charset);
    if (converted.size() > capacity) {
      capacity = converted.size() + 1024;
      text = static_cast<char*>(realloc_or_die(text, capacity));
    }
    const size_t size = blank_all_but_strings(converted, indent, text);
    sink.line(sink.context,
              {.text = {text, size},
               .known = {known.text, known.size},
               .columns = converted.data() == line.data() ? nullptr
                                                          : charset.columns});
  }
  if (charset.to_utf8 != reinterpret_cast<iconv_t>(-1)) {
    iconv_close(charset.to_utf8);
  }
  free(reader.own);
  free(text);
  free(known.text);
  free(charset.text);
  free(charset.columns);
  close_stream(input);
}
