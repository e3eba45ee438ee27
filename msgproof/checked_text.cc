// The text of a PO file's translations, for a spell checker to check in
// place, in UTF-8 whatever the catalogue's charset.
#include <errno.h>
#include <iconv.h>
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
      out[at++] = ' ';
      if (at < size) {
        out[at] = text[at] == '"' || text[at] == '\\' ? text[at] : ' ';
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
  if (needed > known->capacity) {
    known->capacity = needed + 1024;
    known->text =
        static_cast<char*>(realloc_or_die(known->text, known->capacity));
  }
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
  char accelerator = '\0';  // X-Accelerator-Marker, if the header has one
  iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);
  // The last line converted, and the file's column of each of its bytes.
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t capacity = 0;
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

// What the current entry's comments and msgid say of its translations.
struct po_entry {
  bool at_msgstr = true;  // has come to its msgstr: a comment or keyword
                          // after it begins the next entry
  bool skip = false;      // "# |, no-check-spell"
  bool fuzzy = false;     // "#, fuzzy"
  bool decided = false;   // marks and accelerator are set from the msgid
  unsigned marks = MARK_ADDRESSES | MARK_NAMES;
  char accelerator = '\0';
  bool parenthesized_keys = false;  // "(K)ommentar", as the msgid writes
  // The words of "# well-spelled:" comments, then the msgid's text.
  msgid_text words;
  size_t well_spelled = 0;  // the comments' share of `words`
  markup_state markup;      // of the string being marked
};

// Reads a comment of the entry: its flags ("#, c-format"), the words
// accepted in it ("# well-spelled: a, b") and "# |, no-check-spell".
void take_comment(std::string_view line, po_entry* e) {
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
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


// Whether `marker` at `at` of `text` marks the accelerator of the letter
// after it; an entity such as &amp; is no marker.
bool marks_accelerator(std::string_view text, size_t at, char marker) {
  if (text[at] != marker || at + 1 >= text.size() ||
      !starts_letter(text[at + 1])) {
    return false;
  }
  if (marker == '&') {
    size_t end = at + 1;
    while (end < text.size() && end < at + 33 &&
           (starts_letter(text[end]) || (text[end] >= '0' && text[end] <= '9'))) {
      end++;
    }
    return end == text.size() || text[end] != ';';
  }
  return true;
}

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Whether the character that starts with `lead` belongs to a name as a
// word or an identifier writes it: a letter of any script, a digit or one
// of the markers.
bool is_name_lead(char lead) {
  const unsigned char u = static_cast<unsigned char>(lead);
  return starts_letter(lead) || (lead >= '0' && lead <= '9') || lead == '_' ||
         lead == '&' || lead == '~' || (u >= 0x80 && u < 0xc0);
}

// The name around byte `at` of `text`: the run of letters, digits and
// markers that holds it, without the quotation or punctuation around it.
std::string_view name_around(std::string_view text, size_t at) {
  size_t start = at;
  while (start > 0 && is_name_lead(text[start - 1]) &&
         static_cast<unsigned char>(text[start - 1]) != 0xc2 &&
         static_cast<unsigned char>(text[start - 1]) != 0xe2) {
    start--;
  }
  // A run may not begin inside a character.
  while (start < at && (text[start] & 0xc0) == 0x80) {
    start++;
  }
  size_t end = at;
  while (end < text.size() && is_name_lead(text[end])) {
    if (static_cast<unsigned char>(text[end]) == 0xc2 ||
        static_cast<unsigned char>(text[end]) == 0xe2) {
      break;
    }
    end++;
  }
  return slice(text, start, end - start);
}

// Whether `msgid` holds `name` as a name of its own, not inside another.
bool holds_name(std::string_view msgid, std::string_view name) {
  for (size_t at = msgid.find(name); at != std::string_view::npos;
       at = msgid.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !is_name_lead(msgid[at - 1])) &&
        (end == msgid.size() || !is_name_lead(msgid[end]))) {
      return true;
    }
  }
  return false;
}

// Whether the marker at `at` of the msgid marks an accelerator rather than
// belonging to a name: not between two capitals or after a digit
// (PASS_MAX_DAYS, AT&T, ext4_fs), not opening an emphasis that the same
// marker closes (_emphasis_).
bool msgid_accelerator(std::string_view msgid, size_t at, char marker) {
  if (!marks_accelerator(msgid, at, marker)) {
    return false;
  }
  if (at > 0) {
    const char before = msgid[at - 1];
    if ((before >= '0' && before <= '9') ||
        (is_upper(before) && is_upper(msgid[at + 1]))) {
      return false;
    }
  }
  size_t end = at + 1;
  while (end < msgid.size() && is_name_lead(msgid[end]) && msgid[end] != marker) {
    end++;
  }
  return end == msgid.size() || msgid[end] != marker;
}

// Whether `text` holds a key written in parentheses before the rest of
// its word at `at`, as in "(K)ommentar": a letter between them, a letter
// after them, and no letter before.
bool parenthesized_key(std::string_view text, size_t at) {
  if (text[at] != '(' || at + 3 >= text.size() || text[at + 2] != ')' ||
      !starts_letter(text[at + 1]) ||
      static_cast<unsigned char>(text[at + 1]) >= 0x80 ||
      !starts_letter(text[at + 3])) {
    return false;
  }
  return at == 0 || !is_name_lead(text[at - 1]);
}

// Longest msgid, in bytes of its lines from the first quote, whose marker
// is taken for an accelerator without the header naming it: a label, a
// menu item, a button, not a sentence that writes an identifier.
constexpr size_t label_size = 64;

// Sets the entry's marks and accelerator once its msgid is read: the
// markup the msgid uses, and the accelerator marker. That is the header's
// marker, else a _, & or ~ that a short msgid uses once as an accelerator
// and not as part of a name. A key in
// parentheses counts where the msgid writes one too.
void decide_entry(po_entry* e, char header_marker) {
  e->decided = true;
  const std::string_view msgid = {e->words.text + e->well_spelled,
                                  e->words.size - e->well_spelled};
  e->marks |= markup_marks(msgid);
  for (size_t at = msgid.find('('); at != std::string_view::npos;
       at = msgid.find('(', at + 1)) {
    e->parenthesized_keys = e->parenthesized_keys || parenthesized_key(msgid, at);
  }
  for (const char marker : {'_', '&', '~'}) {
    if (header_marker != '\0' && marker != header_marker) {
      continue;
    }
    int uses = 0;
    int others = 0;
    for (size_t at = msgid.find(marker); at != std::string_view::npos;
         at = msgid.find(marker, at + 1)) {
      if (msgid_accelerator(msgid, at, marker)) {
        uses++;
      } else if (marks_accelerator(msgid, at, marker)) {
        others++;
      }
    }
    if (header_marker != '\0' ||
        (uses == 1 && others == 0 && msgid.size() <= label_size)) {
      e->accelerator = marker;
      break;
    }
  }
}

// Takes the accelerator markers and the parentheses of keys out of the
// `*size` bytes at `text`, so that the checker reads the word whole, and
// gives each byte left its column of the file in `columns`: from `from`
// where that is not null, else its own offset. A marker stays where the
// name it is in stands in the msgid as it is (fnmatch_init, POSIXLY_CORRECT
// in quotation of its own). Returns whether anything was taken out.
bool take_out_accelerators(char* text, size_t* size, char marker,
                           bool parenthesized_keys, std::string_view msgid,
                           const size_t* from, size_t* columns) {
  if ((marker == '\0' || memchr(text, marker, *size) == nullptr) &&
      (!parenthesized_keys || memchr(text, '(', *size) == nullptr)) {
    return false;
  }
  // First which bytes go, each as a column of SIZE_MAX, while the text
  // is whole; then the rest closes up.
  const std::string_view line = {text, *size};
  for (size_t at = 0; at < *size; at++) {
    columns[at] = from != nullptr ? from[at] : at;
    if (marker != '\0' && marks_accelerator(line, at, marker) &&
        !holds_name(msgid, name_around(line, at))) {
      columns[at] = SIZE_MAX;
    } else if (parenthesized_keys && parenthesized_key(line, at)) {
      columns[at] = SIZE_MAX;
      columns[at + 1] = from != nullptr ? from[at + 1] : at + 1;
      columns[at + 2] = SIZE_MAX;
      at += 2;
    }
  }
  size_t kept = 0;
  for (size_t at = 0; at < *size; at++) {
    if (columns[at] != SIZE_MAX) {
      columns[kept] = columns[at];
      text[kept++] = text[at];
    }
  }
  const bool taken = kept < *size;
  *size = kept;
  return taken;
}

// A line of translation held back while the next is read, since it ends
// with a word that the next continues: "c'est-à-" / "dire".
struct held_line {
  char* text = nullptr;
  size_t* columns = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  std::string_view known;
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

// Holds `line` back, with a column for each byte and room for the word's
// rest.
void hold(const marked_line& line, held_line* h) {
  const size_t room = line.text.size() + 256;
  if (room > h->capacity) {
    h->capacity = room + 1024;
    h->text = static_cast<char*>(realloc_or_die(h->text, h->capacity));
    h->columns = static_cast<size_t*>(
        realloc_or_die(h->columns, h->capacity * sizeof(size_t)));
  }
  memcpy(h->text, line.text.data(), line.text.size());
  for (size_t i = 0; i < line.text.size(); i++) {
    h->columns[i] = line.columns != nullptr ? line.columns[i] : i;
  }
  h->size = line.text.size();
  h->known = line.known;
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
      // A new entry: its comments, or its msgctxt or msgid.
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
    if (converted.size() > capacity) {
      capacity = converted.size() + 1024;
      text = static_cast<char*>(realloc_or_die(text, capacity));
      columns = static_cast<size_t*>(
          realloc_or_die(columns, capacity * sizeof(size_t)));
    }
    size_t size = blank_all_but_strings(converted, indent, text);
    const bool breaks =
        breaking_hyphen({text, size}) != std::string_view::npos;
    const std::string_view msgid = {entry.words.text + entry.well_spelled,
                                    entry.words.size - entry.well_spelled};
    blank_non_text(text, size, entry.marks, msgid, &entry.markup);
    const size_t* from =
        converted.data() == line.data() ? nullptr : charset.columns;
    if (take_out_accelerators(text, &size, entry.accelerator,
                              entry.parenthesized_keys, msgid, from,
                              columns)) {
      from = columns;
    }
    release(&held, text, size, from, sink);
    const marked_line marked = {
        .text = {text, size},
        .known = {entry.words.text,
                  skip_msgid_words ? entry.words.size : entry.well_spelled},
        .columns = from};
    if (breaking_hyphen(marked.text) != std::string_view::npos) {
      hold(marked, &held);
    } else {
      held.name_broken = breaks;
      sink.line(sink.context, marked);
    }
  }
  release(&held, nullptr, 0, nullptr, sink);
  if (charset.to_utf8 != reinterpret_cast<iconv_t>(-1)) {
    iconv_close(charset.to_utf8);
  }
  free(reader.own);
  free(text);
  free(columns);
  free(entry.words.text);
  free(charset.text);
  free(charset.columns);
  free(held.text);
  free(held.columns);
  close_stream(input);
}
