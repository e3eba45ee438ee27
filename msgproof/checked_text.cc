// The text of a PO file's translations, for a spell checker to check in
// place, in UTF-8 whatever the catalogue's charset.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "msgproof.h"
#include "report.h"
#include "support.h"

size_t blank_all_but_strings(std::string_view line, size_t from, char* out) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  const char* text = line.data();
  const size_t size = line.size();
  // Left to right, each byte written in its turn: a copy may write past
  // where it stops, which what comes next writes over.
  size_t at = 0;
  while (at < size) {
    // Outside a string: blanks up to and with the next quote.
    const size_t search = at < from ? from : at;
    const void* quote = memchr(text + search, '"', size - search);
    const size_t open =
        quote == nullptr ? size : static_cast<size_t>(static_cast<const char*>(quote) - text);
    memset(out + at, ' ', (open < size ? open + 1 : size) - at);
    at = open + 1;
    // Inside: the text up to the closing quote, each escape blanked.
    while (at < size) {
      at += copy_until_either(text + at, size - at, out + at, '"', '\\');
      if (at >= size) {
        break;
      }
      if (text[at] == '"') {
        out[at++] = ' ';
        break;
      }
      // An escaped quote is kept beside the word it quotes: after the
      // word where it closes one ("default" ), before it where it opens
      // one ( "default") or joins a word to it ("x" -Liste, "x"-Liste).
      const bool closes = at > 0 && !is_blank(out[at - 1]) &&
                          (at + 2 >= size || is_blank(text[at + 2]) ||
                           text[at + 2] == '"' ||
                           strchr(",.;:!?)]", text[at + 2]) != nullptr);
      out[at++] = ' ';
      if (at < size) {
        out[at] = text[at] == '"' || text[at] == '\\' ? text[at] : ' ';
        if (text[at] == '"' && closes) {
          out[at - 1] = '"';
          out[at] = ' ';
        }
        at++;
      }
    }
  }
  return size;
}

namespace {

// The text of the current entry's msgid and msgid_plural, for -i.
struct msgid_text {
  char* text = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

// Adds `text` and a blank after it to `*known`, so that no word runs on
// into what follows; the first `blanked` bytes are blanked as the
// translations are: only the text inside string literals is kept.
void add_text(std::string_view text, bool blanked, msgid_text* known) {
  const size_t needed = known->size + text.size() + 1;
  grow_text(&known->text, &known->capacity, needed);
  if (blanked) {
    known->size += blank_all_but_strings(text, 0, known->text + known->size);
  } else {
    memcpy(known->text + known->size, text.data(), text.size());
    known->size += text.size();
  }
  known->text[known->size++] = ' ';
}

// Adds the msgid line `line` from its first quote at or after `from` on to
// `*known`: blanked as the translations are where its words are to be
// compared with flagged words (`words`), else as it is, which shows its
// markup and accelerators as well and costs less.
void add_msgid_line(std::string_view line, size_t from, bool words,
                    msgid_text* known) {
  size_t quote = find_quote(line, from);
  if (quote == std::string_view::npos) {
    quote = line.size();
  }
  add_text(slice(line, quote), words, known);
}

// The catalogue's charset, as its header names it (the first entry, when
// its msgid is empty and it has no context), and the conversion of its
// lines to UTF-8 where it is another.
struct po_charset {
  int entries = 0;           // begun so far
  bool has_msgstr = false;   // the current entry has come to its msgstr
  bool has_context = false;  // the current entry has a msgctxt
  bool in_header = false;    // on the header's msgstr or its string lines
  bool decided = false;      // `conversion` is set up, where needed
  char name[128] = "";
  char accelerator = '\0';  // X-Accelerator-Marker, if the header has one
  charset_conversion conversion;
};

// Takes the charset from a line of the header that names it, as in
// "Content-Type: text/plain; charset=ISO-8859-1\n".
void take_charset(std::string_view line, po_charset* c) {
  const size_t marker = line.find("X-Accelerator-Marker: ");
  if (marker != std::string_view::npos && marker + 22 < line.size() &&
      line[marker + 22] != '\\' && line[marker + 22] != '"') {
    c->accelerator = line[marker + 22];
  }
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

// Sets up the conversion the header's charset calls for, once.
void decide_charset(po_charset* c) {
  if (!c->decided) {
    c->decided = true;
    open_conversion(c->name, &c->conversion);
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

// `line` in UTF-8, converted where the catalogue's charset calls for it.
std::string_view to_utf8(std::string_view line, unsigned long number,
                         po_charset* c) {
  return convert_line(line, number, &c->conversion);
}

// What the current entry's comments and msgid say of its translations.
struct po_entry {
  bool at_msgstr = true;  // has come to its msgstr: a comment or keyword
                          // after it begins the next entry
  bool skip = false;      // "# |, no-check-spell"
  bool fuzzy = false;     // "#, fuzzy"
  bool decided = false;   // marks and accelerator are set from the msgid
  unsigned marks = MARK_ADDRESSES | MARK_NAMES;
  accelerator_rule accelerators;
  // The words of "# well-spelled:" comments, then the msgid's text.
  msgid_text words;
  size_t well_spelled = 0;  // the comments' share of `words`
  markup_state markup;      // of the string being marked
};

// Reads a comment of the entry: its flags ("#, c-format"), the words
// accepted in it ("# well-spelled: a, b"), "# |, no-check-spell" and the
// "#. type: verbatim" of a manual page's example.
void take_comment(std::string_view line, po_entry* e) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
  }
  if (line.starts_with("#. type: verbatim")) {
    // A manual page's example or synopsis as po4a extracts it: code, not
    // prose.
    e->skip = true;
    return;
  }
  std::string_view list;
  const bool flags = line.starts_with("#,") || line.starts_with("# |,");
  if (flags) {
    list = slice(line, line.find(',') + 1);
  } else if (line.starts_with("# well-spelled:")) {
    list = slice(line, 15);
  } else {
    return;
  }
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(',', at);
    if (end == std::string_view::npos) {
      end = list.size();
    }
    std::string_view item = slice(list, at, end - at);
    at = end + 1;
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
      item.remove_prefix(1);
    }
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
      item.remove_suffix(1);
    }
    if (!flags) {
      add_text(item, false, &e->words);
      e->well_spelled = e->words.size;
    } else if (item == "no-check-spell" && line.starts_with("# |,")) {
      e->skip = true;
    } else if (item == "fuzzy" && line.starts_with("#,")) {
      e->fuzzy = true;
    } else {
      e->marks |= format_marks(item);
    }
  }
}


// Sets the entry's marks and accelerator once its msgid is read: the
// markup the msgid uses, and how it marks accelerators.
void decide_entry(po_entry* e, char header_marker) {
  e->decided = true;
  const std::string_view msgid = {e->words.text + e->well_spelled,
                                  e->words.size - e->well_spelled};
  e->marks |= markup_marks(msgid);
  e->accelerators = decide_accelerators(msgid, header_marker);
  if (e->accelerators.marker == '_') {
    e->marks |= MARK_UNDERSCORE_ACCELERATOR;
  }
}

// A line of translation held back while the next is read, since it ends
// with a word that the next continues: "c'est-à-" / "dire".
struct held_line {
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  std::string_view known;
  std::string_view source;
  bool held = false;
  // The line before broke off a name that marking blanked at a hyphen
  // (--allow-change- / held-packages): the next line's start is its rest.
  bool name_broken = false;
};

// Where the hyphen that breaks a word at the end of `text` stands: the last
// byte but blanks, after a letter. npos where there is none.
size_t breaking_hyphen(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) {
    end--;
  }
  if (end < 2 || text[end - 1] != '-') {
    return std::string_view::npos;
  }
  size_t lead = end - 2;
  while (lead > 0 && (text[lead] & 0xc0) == 0x80) {
    lead--;
  }
  const unsigned char c = static_cast<unsigned char>(text[lead]);
  return starts_letter(text[lead]) && c != 0xc2 && c != 0xe2
             ? end - 1
             : std::string_view::npos;
}

// Where the last two bytes of the text of the string that `line` ends
// with are parts of a name, as in "--allow-change-" or
// "https://bugs.debian.": the last one; `text` is the line with all but
// its strings blanked. npos where the line does not end so.
size_t last_in_string(std::string_view line, size_t from,
                      std::string_view text) {
  size_t quote = line.size();
  while (quote > from && (is_blank(line[quote - 1]) || line[quote - 1] == '\n')) {
    quote--;
  }
  if (quote < from + 3 || line[quote - 1] != '"') {
    return std::string_view::npos;
  }
  const size_t last = quote - 2;
  const auto name_part = [](char c) {
    return is_ascii_letter(c) || is_digit(c) || c == '-' || c == '.' ||
           c == '/' || c == '_' || c == '~' || c == '=';
  };
  return name_part(text[last]) && name_part(text[last - 1])
             ? last
             : std::string_view::npos;
}

// Holds `line` back, with a column for each byte and room for the word's
// rest.
void hold(const marked_line& line, held_line* h) {
  const size_t room = line.text.size() + 256;
  grow_text(&h->text, &h->capacity, room, &h->columns);
  memcpy(h->text, line.text.data(), line.text.size());
  for (size_t i = 0; i < line.text.size(); i++) {
    h->columns[i] = line.columns != nullptr ? line.columns[i] : i;
  }
  h->size = line.text.size();
  h->known = line.known;
  h->source = line.source;
  h->held = true;
}

// Hands the held line to the sink, with the start of `next`, the text of
// the line after it in the same string, where that continues its word:
// moved to the end of the held line, after the hyphen, and blanked in
// `next`.
void release(held_line* h, char* next, size_t next_size,
             const size_t* next_columns, const check_sink& sink) {
  size_t start = 0;
  while (next != nullptr && start < next_size && is_blank(next[start])) {
    start++;
  }
  const bool continues =
      next != nullptr && start < next_size && starts_letter(next[start]) &&
      static_cast<unsigned char>(next[start]) != 0xc2 &&
      static_cast<unsigned char>(next[start]) != 0xe2;
  size_t end = start;
  while (continues && end < next_size && !is_blank(next[end])) {
    end++;
  }
  if (h->name_broken && continues) {
    memset(next + start, ' ', end - start);
  }
  h->name_broken = false;
  if (!h->held) {
    return;
  }
  h->held = false;
  marked_line line = {.text = {h->text, h->size},
                      .known = h->known,
                      .source = h->source,
                      .columns = h->columns};
  const size_t hyphen = breaking_hyphen(line.text);
  if (!continues || end - start > 255) {
    sink.line(sink.context, line);  // no word: the room held is for one
    return;
  }
  const size_t at = hyphen + 1;
  memcpy(h->text + at, next + start, end - start);
  for (size_t i = start; i < end; i++) {
    h->columns[at + i - start] = next_columns != nullptr ? next_columns[i] : i;
  }
  memset(next + start, ' ', end - start);
  line.text = {h->text, at + end - start};
  line.continued = at;
  sink.line(sink.context, line);
}

}  // namespace

void mark_translations(FILE* input, const mark_settings& settings,
                       const check_sink& sink) {
  const bool strict = settings.strict;
  const char* const language = settings.language;
  const bool skip_msgid_words = settings.skip_msgid_words;
  line_reader reader = {input};
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t capacity = 0;
  bool in_msgid = false;  // string lines continue a msgid or msgid_plural
  po_state state;
  po_charset charset;
  po_entry entry;
  held_line held;
  unsigned long number = 0;
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    number++;
    const std::string_view rest = skip_blanks(line);
    const size_t indent = static_cast<size_t>(rest.data() - line.data());
    const char kind = classify_po_line(rest, &state, language);
    if (kind == '?' && strict) {
      refuse_unknown_line(line);
    }
    if (kind != '"') {
      release(&held, nullptr, 0, nullptr, sink);
    }
    if (!charset.decided) {
      follow_header(rest, kind, state, &charset);
    }
    const bool keyword = kind == '>' && !rest.starts_with("msgid_plural");
    if ((kind == '#' || keyword) && entry.at_msgstr) {
      // A new entry: its comments, or its msgctxt or msgid. A line held
      // back goes first, while the text of its own entry is still there.
      release(&held, nullptr, 0, nullptr, sink);
      const msgid_text words = {entry.words.text, 0, entry.words.capacity};
      entry = po_entry();
      entry.words = words;
      entry.at_msgstr = false;
    }
    if (kind == '#') {
      take_comment(rest, &entry);
    }
    if (kind == '>') {
      in_msgid = rest.starts_with("msgid");
    } else if (kind != ']') {
      in_msgid = false;
    }
    if (in_msgid) {
      // Its words are compared with flagged words only with -i; else its
      // markup and accelerators are looked for, which a copy shows as well.
      add_msgid_line(to_utf8(line, number, &charset), indent,
                     skip_msgid_words, &entry.words);
    }
    if ((kind == '+' || kind == ')') && rest.starts_with("msgstr")) {
      entry.at_msgstr = true;
      entry.markup = {};
      if (!entry.decided) {
        decide_entry(&entry, charset.accelerator);
      }
    }
    if ((kind != '+' && kind != '"') || entry.skip ||
        (entry.fuzzy && !settings.check_fuzzy)) {
      release(&held, nullptr, 0, nullptr, sink);
      sink.line(sink.context, {});
      continue;
    }
    decide_charset(&charset);
    const std::string_view converted = to_utf8(line, number, &charset);
    grow_text(&text, &capacity, converted.size(), &columns);
    size_t size = blank_all_but_strings(converted, indent, text);
    const size_t last = last_in_string(converted, indent, {text, size});
    const std::string_view msgid = {entry.words.text + entry.well_spelled,
                                    entry.words.size - entry.well_spelled};
    blank_non_text(text, size, entry.marks, msgid, &entry.markup);
    // A name that marking blanked and that the string breaks off (an
    // option at a hyphen, an address at a dot) goes on on the next line.
    const bool breaks = last != std::string_view::npos && text[last] == ' ';
    const size_t* from =
        converted.data() == line.data() ? nullptr : charset.conversion.columns;
    if (take_out_accelerators(text, &size, entry.accelerators, msgid, from,
                              columns)) {
      from = columns;
    }
    release(&held, text, size, from, sink);
    const marked_line marked = {
        .text = {text, size},
        .known = {entry.words.text,
                  skip_msgid_words ? entry.words.size : entry.well_spelled},
        .source = msgid,
        .columns = from};
    if (breaking_hyphen(marked.text) != std::string_view::npos) {
      hold(marked, &held);
    } else {
      held.name_broken = breaks;
      sink.line(sink.context, marked);
    }
  }
  release(&held, nullptr, 0, nullptr, sink);
  close_conversion(&charset.conversion);
  release_reader(&reader);
  free(text);
  free(columns);
  free(entry.words.text);
  free(held.text);
  free(held.columns);
  close_stream(input);
}
