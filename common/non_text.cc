// What marking keeps from a spell checker: format directives, markup, URLs
// and e-mail addresses, and the hyphens that join a word to them. Each
// kind is a rule that says where the thing starting at an offset ends.
#include <string.h>

#include <array>

#include "report.h"

namespace {

bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_name_byte(char c) {
  return is_letter(c) || is_digit(c) || c == '_';
}

// The letters of POD's formatting codes.
bool is_pod_code(char c) {
  return c == 'B' || c == 'C' || c == 'E' || c == 'F' || c == 'I' ||
         c == 'L' || c == 'S' || c == 'X' || c == 'Z';
}

// Whether the character that starts with byte `lead` can belong to a
// word: an ASCII letter or digit, or a character beyond ASCII but for those
// of U+0080 to U+00BF (the guillemets, the degree sign ...) and U+2000 to
// U+2FFF (dashes, quotation marks, arrows ...).
bool is_word_lead(char lead) {
  const unsigned char u = static_cast<unsigned char>(lead);
  return is_letter(lead) || is_digit(lead) || (u >= 0xc3 && u != 0xe2);
}

// Whether the character that ends right before `at` can belong to a word.
bool word_before(std::string_view t, size_t at) {
  size_t lead = at - 1;
  while (lead > 0 && (t[lead] & 0xc0) == 0x80) {
    lead--;
  }
  return is_word_lead(t[lead]);
}

// What a blanked byte is while the hyphens are looked at: a byte that
// marked text never holds.
constexpr char blanked = '\x01';

// What the rules see: the line, and the text of the entry's msgid, which
// markup in the translation must be found in to count as markup.
struct rule_input {
  std::string_view text;
  std::string_view msgid;
  markup_state* state;
};

// Each rule returns the end of the non-text that starts at `at`, or `at`
// when none starts there.
using rule = size_t (*)(const rule_input& in, size_t at);

// The conversion after a directive's flags, width, precision and size:
// printf's, or a <PRId64> of gettext's.
size_t c_conversion_end(std::string_view t, size_t i) {
  while (i < t.size() && strchr("-+#0'I", t[i]) != nullptr) {
    i++;
  }
  if (i < t.size() && t[i] == '*') {
    i++;
  }
  while (i < t.size() && is_digit(t[i])) {
    i++;
  }
  if (i < t.size() && t[i] == '.') {
    i++;
    if (i < t.size() && t[i] == '*') {
      i++;
    }
    while (i < t.size() && is_digit(t[i])) {
      i++;
    }
  }
  if (i < t.size() && t[i] == '<') {
    const size_t close = t.find('>', i);
    if (close == std::string_view::npos || close == i + 1) {
      return std::string_view::npos;
    }
    for (size_t j = i + 1; j < close; j++) {
      if (!is_name_byte(t[j])) {
        return std::string_view::npos;
      }
    }
    return close + 1;
  }
  while (i < t.size() && strchr("hlLqjzZt", t[i]) != nullptr) {
    i++;
  }
  if (i < t.size() && strchr("diouxXeEfFgGaAcCsSpnmr", t[i]) != nullptr) {
    return i + 1;
  }
  return std::string_view::npos;
}

// %s, %lu, %1$s, %.250s, %<PRIu64>, %%.
size_t c_directive(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '%' || at + 1 >= t.size()) {
    return at;
  }
  if (t[at + 1] == '%') {
    return at + 2;
  }
  size_t i = at + 1;
  size_t j = i;
  while (j < t.size() && is_digit(t[j])) {
    j++;
  }
  if (j > i && j < t.size() && t[j] == '$') {
    i = j + 1;
  }
  const size_t end = c_conversion_end(t, i);
  return end == std::string_view::npos ? at : end;
}

// %(name)s, and everything of printf's.
size_t python_directive(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '%' || at + 1 >= t.size() || t[at + 1] != '(') {
    return c_directive(in, at);
  }
  const size_t close = t.find(')', at + 2);
  if (close == std::string_view::npos) {
    return at;
  }
  const size_t end = c_conversion_end(t, close + 1);
  return end == std::string_view::npos ? at : end;
}

// {name}, {0}, {0:.2f}, {{.
size_t brace_directive(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '{' || at + 1 >= t.size()) {
    return at;
  }
  if (t[at + 1] == '{') {
    return at + 2;
  }
  for (size_t i = at + 1; i < t.size() && i < at + 64; i++) {
    if (t[i] == '}') {
      return i > at + 1 ? i + 1 : at;
    }
    if (is_blank(t[i]) || t[i] == '{') {
      return at;
    }
  }
  return at;
}

// %1 to %99, and Qt's %L1.
size_t numbered_directive(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '%') {
    return at;
  }
  size_t i = at + 1;
  if (i < t.size() && t[i] == 'L') {
    i++;
  }
  const size_t digits = i;
  while (i < t.size() && is_digit(t[i]) && i < digits + 2) {
    i++;
  }
  return i > digits ? i : at;
}

// $VAR, ${VAR}.
size_t shell_directive(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '$' || at + 1 >= t.size()) {
    return at;
  }
  size_t i = at + 1;
  if (t[i] == '{') {
    const size_t close = t.find('}', i);
    return close == std::string_view::npos ? at : close + 1;
  }
  if (!is_letter(t[i]) && t[i] != '_') {
    return at;
  }
  while (i < t.size() && is_name_byte(t[i])) {
    i++;
  }
  return i;
}

// Whether the msgid holds the tag `name`, opening or closing.
bool msgid_has_tag(std::string_view msgid, std::string_view name) {
  for (size_t at = msgid.find('<'); at != std::string_view::npos;
       at = msgid.find('<', at + 1)) {
    size_t i = at + 1;
    if (i < msgid.size() && msgid[i] == '/') {
      i++;
    }
    if (msgid.size() - i >= name.size() &&
        memcmp(msgid.data() + i, name.data(), name.size()) == 0 &&
        (i + name.size() == msgid.size() ||
         !is_name_byte(msgid[i + name.size()]))) {
      return true;
    }
  }
  return false;
}

// <b>, </a>, <a href="...">, <br/>: a tag whose name the msgid uses as a
// tag, so that a translated metavariable such as <Verz.> stays text. A tag
// that the line does not close goes on on the next.
size_t tag(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '<') {
    return at;
  }
  size_t i = at + 1;
  if (i < t.size() && t[i] == '/') {
    i++;
  }
  const size_t name = i;
  if (i >= t.size() || !is_letter(t[i])) {
    return at;
  }
  while (i < t.size() && (is_name_byte(t[i]) || t[i] == ':' || t[i] == '-')) {
    i++;
  }
  if (i < t.size() && !is_blank(t[i]) && t[i] != '/' && t[i] != '>') {
    return at;
  }
  if (!msgid_has_tag(in.msgid, slice(t, name, i - name))) {
    return at;
  }
  const size_t close = t.find('>', i);
  if (close == std::string_view::npos) {
    in.state->in_tag = true;
    return t.size();
  }
  return close + 1;
}

// &amp;, &#8230;, &#x2026;.
size_t entity(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '&') {
    return at;
  }
  size_t i = at + 1;
  if (i < t.size() && t[i] == '#') {
    i++;
    if (i < t.size() && (t[i] == 'x' || t[i] == 'X')) {
      i++;
    }
  }
  const size_t name = i;
  while (i < t.size() && i < name + 32 && is_name_byte(t[i])) {
    i++;
  }
  return i > name && i < t.size() && t[i] == ';' ? i + 1 : at;
}

// POD's formatting codes: B<, I<, C<, L<, F<, S<, X<, Z< and their closing
// brackets (the text inside is text), E<...> whole, and the B<< ... >>
// form with several brackets.
size_t pod_code(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  markup_state* s = in.state;
  if (t[at] == '>' && s->pod_depth > 0) {
    const int brackets = s->pod_brackets[s->pod_depth - 1];
    if (brackets > 1 && (at == 0 || !is_blank(t[at - 1]))) {
      return at;
    }
    if (t.size() - at < static_cast<size_t>(brackets) ||
        slice(t, at, static_cast<size_t>(brackets)).find_first_not_of('>') !=
            std::string_view::npos) {
      return at;
    }
    s->pod_depth--;
    return at + static_cast<size_t>(brackets);
  }
  if (!is_pod_code(t[at]) || at + 1 >= t.size() || t[at + 1] != '<') {
    return at;
  }
  if (t[at] == 'E') {
    // An escape such as E<lt>, also right after a word: leerE<gt>.
    size_t i = at + 2;
    while (i < t.size() && is_name_byte(t[i])) {
      i++;
    }
    return i > at + 2 && i < t.size() && t[i] == '>' ? i + 1 : at;
  }
  if (at > 0 && is_name_byte(t[at - 1])) {
    return at;
  }
  size_t i = at + 1;
  while (i < t.size() && t[i] == '<') {
    i++;
  }
  const int brackets = static_cast<int>(i - at - 1);
  if (brackets > 1 && i < t.size() && !is_blank(t[i])) {
    return at;
  }
  if (s->pod_depth == static_cast<int>(sizeof s->pod_brackets /
                                       sizeof s->pod_brackets[0])) {
    return at;
  }
  s->pod_brackets[s->pod_depth++] = brackets;
  return i;
}

bool is_url_byte(char c) {
  return c > ' ' && c != '"' && c != '<' && c != '>' && c != '\'' &&
         static_cast<unsigned char>(c) < 0x7f;
}

// scheme://..., www...., mailto:..., at the start of a word.
size_t url(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!is_letter(t[at]) || (at > 0 && is_name_byte(t[at - 1]))) {
    return at;
  }
  size_t i = at;
  while (i < t.size() && (is_letter(t[i]) || is_digit(t[i]) || t[i] == '+' ||
                          t[i] == '-' || t[i] == '.')) {
    i++;
  }
  const std::string_view rest = slice(t, i);
  const std::string_view scheme = slice(t, at, i - at);
  if (rest.starts_with("://") || (scheme == "mailto" && rest.starts_with(":")) ||
      (scheme.starts_with("www.") && scheme.size() > 4)) {
    while (i < t.size() && is_url_byte(t[i])) {
      i++;
    }
    return i;
  }
  return at;
}

bool is_address_byte(char c) {
  return is_name_byte(c) || c == '.' || c == '%' || c == '+' || c == '-';
}

// name@example.org, at the start of a word.
size_t mail_address(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!is_name_byte(t[at]) || (at > 0 && is_address_byte(t[at - 1]))) {
    return at;
  }
  size_t i = at;
  while (i < t.size() && is_address_byte(t[i])) {
    i++;
  }
  if (i == t.size() || t[i] != '@') {
    return at;
  }
  const size_t domain = ++i;
  bool dot = false;
  while (i < t.size() && (is_name_byte(t[i]) || t[i] == '-' ||
                          (t[i] == '.' && i + 1 < t.size() &&
                           is_name_byte(t[i + 1])))) {
    dot = dot || t[i] == '.';
    i++;
  }
  return dot && i > domain ? i : at;
}

// The domain of an address as list archives write it, "example.org" or
// "example dot org", from `i` on: two labels or more, the last of letters
// alone (of two to four where " dot " leads to it, so that "the dot
// product" stays text). Returns `i` where none stands there.
size_t archived_domain(std::string_view t, size_t i) {
  const size_t start = i;
  size_t end = i;
  int labels = 0;
  for (bool spelt = false;; labels++) {
    size_t j = i;
    bool letters = true;
    while (j < t.size() && (is_name_byte(t[j]) || t[j] == '-')) {
      letters = letters && is_letter(t[j]);
      j++;
    }
    if (j == i) {
      break;
    }
    if (letters && labels > 0 && (!spelt || (j - i >= 2 && j - i <= 4))) {
      end = j;  // the address may end here
    }
    const std::string_view rest = slice(t, j);
    if (rest.size() > 1 && rest[0] == '.' && is_name_byte(rest[1])) {
      i = j + 1;
      spelt = false;
    } else if (rest.starts_with(" dot ")) {
      i = j + 5;
      spelt = true;
    } else {
      break;
    }
  }
  return end > start ? end : start;
}

// name at example.org, name at example dot org: an e-mail address as list
// archives write it, at the start of a word.
size_t archived_address(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!is_name_byte(t[at]) || (at > 0 && is_address_byte(t[at - 1]))) {
    return at;
  }
  size_t i = at;
  while (i < t.size() && is_address_byte(t[i])) {
    i++;
  }
  if (!slice(t, i).starts_with(" at ")) {
    return at;
  }
  const size_t end = archived_domain(t, i + 4);
  return end == i + 4 ? at : end;
}

// The rules, in the order they are tried at each offset.
// The bytes a line is looked at for, each a bit of what present()
// gathers in one pass: most lines hold none of them and are passed over.
enum : unsigned {
  HAS_PERCENT = 1 << 0,
  HAS_BRACE = 1 << 1,
  HAS_DOLLAR = 1 << 2,
  HAS_LESS = 1 << 3,
  HAS_GREATER = 1 << 4,
  HAS_AMPERSAND = 1 << 5,
  HAS_AT = 1 << 6,
  HAS_COLON = 1 << 7,
  HAS_DOT = 1 << 8,
  HAS_HYPHEN = 1 << 9,
  HAS_BLANK = 1 << 10,
};

struct looked_for {
  char byte;
  unsigned bit;
};
constexpr looked_for looked_for_bytes[] = {
    {'%', HAS_PERCENT}, {'{', HAS_BRACE},   {'$', HAS_DOLLAR},
    {'<', HAS_LESS},    {'>', HAS_GREATER}, {'&', HAS_AMPERSAND},
    {'@', HAS_AT},      {':', HAS_COLON},   {'.', HAS_DOT},
    {'-', HAS_HYPHEN},  {' ', HAS_BLANK},
};

// The bits of `wanted` whose bytes `t` holds.
unsigned present(std::string_view t, unsigned wanted) {
  unsigned bits = 0;
  for (const looked_for& l : looked_for_bytes) {
    if ((l.bit & wanted) != 0 && memchr(t.data(), l.byte, t.size()) != nullptr) {
      bits |= l.bit;
    }
  }
  return bits;
}

bool has_url(std::string_view t, unsigned bits) {
  return ((bits & HAS_COLON) != 0 &&
          (t.find("://") != std::string_view::npos ||
           t.find("mailto:") != std::string_view::npos)) ||
         ((bits & HAS_DOT) != 0 && t.find("www.") != std::string_view::npos);
}

// The rules, in the order they are tried at each offset, each with the
// bytes a line must hold for it to find anything there (any of them).
struct rule_entry {
  unsigned kind;
  unsigned needs;
  rule end;
};
constexpr rule_entry rules[] = {
    {MARK_C_FORMAT, HAS_PERCENT, c_directive},
    {MARK_PYTHON_FORMAT, HAS_PERCENT, python_directive},
    {MARK_BRACE_FORMAT, HAS_BRACE, brace_directive},
    {MARK_NUMBERED_FORMAT, HAS_PERCENT, numbered_directive},
    {MARK_SHELL_FORMAT, HAS_DOLLAR, shell_directive},
    {MARK_TAGS, HAS_LESS, tag},
    {MARK_ENTITIES, HAS_AMPERSAND, entity},
    {MARK_POD, HAS_LESS | HAS_GREATER, pod_code},
    {MARK_ADDRESSES, HAS_COLON | HAS_DOT, url},
    {MARK_ADDRESSES, HAS_AT, mail_address},
    {MARK_ARCHIVED_ADDRESSES, HAS_BLANK, archived_address},
};
constexpr size_t rule_count = sizeof rules / sizeof rules[0];

// Whether the bytes before `at` end a quotation mark of the UTF-8 kind:
// » « › ‹ “ ” „ ‘ ’ ‚.
bool after_quotation_mark(std::string_view t, size_t at) {
  if (at >= 2 && static_cast<unsigned char>(t[at - 2]) == 0xc2) {
    const unsigned char c = static_cast<unsigned char>(t[at - 1]);
    return c == 0xab || c == 0xbb;
  }
  if (at >= 3 && static_cast<unsigned char>(t[at - 3]) == 0xe2 &&
      static_cast<unsigned char>(t[at - 2]) == 0x80) {
    const unsigned char c = static_cast<unsigned char>(t[at - 1]);
    return (c >= 0x98 && c <= 0x9e) || c == 0xb9 || c == 0xba;
  }
  return false;
}

// Whether any rule may find something that starts at `at`: not inside a
// word (but for a POD escape glued to one, as in leerE<gt>), not at a
// blank or at most punctuation. Most bytes of a line are decided here.
bool may_start_non_text(std::string_view t, size_t at) {
  const char c = t[at];
  if (is_name_byte(c)) {
    return at == 0 || !is_name_byte(t[at - 1]) ||
           (c == 'E' && at + 1 < t.size() && t[at + 1] == '<');
  }
  return c == '%' || c == '{' || c == '$' || c == '<' || c == '>' ||
         c == '&';
}

// Blanks the hyphens that belong to no word, in a line whose other
// non-text is marked with `blanked`.
void blank_hyphens(char* text, size_t size) {
  // A hyphen that joins a word to a directive, a quotation, a tag or a
  // number belongs to no word: »%s«-Dateien, B<.deb>-Format, C++-Symbol.
  // After a blank or another hyphen it starts an option: -type, --help.
  for (size_t i = 0; i + 1 < size; i++) {
    const void* hyphen = memchr(text + i, '-', size - 1 - i);
    if (hyphen == nullptr) {
      break;
    }
    i = static_cast<size_t>(static_cast<const char*>(hyphen) - text);
    if (!starts_letter(text[i + 1]) || i == 0) {
      continue;
    }
    const char before = text[i - 1];
    const bool joins = before == blanked ||
                       (static_cast<unsigned char>(before) < 0x80 &&
                        !is_letter(before) && !is_blank(before) &&
                        before != '-');
    if (joins || after_quotation_mark({text, size}, i)) {
      text[i] = ' ';
    }
  }
  // Nor is a dash that stands apart from letters and digits: "Job - oder",
  // "»w«- und", or one left over where a string line breaks a word.
  for (size_t i = 0; i < size;) {
    const void* dash = memchr(text + i, '-', size - i);
    if (dash == nullptr) {
      break;
    }
    i = static_cast<size_t>(static_cast<const char*>(dash) - text);
    size_t end = i;
    while (end < size && text[end] == '-') {
      end++;
    }
    const bool alone = (i == 0 || !word_before({text, size}, i)) &&
                       (end == size || !is_word_lead(text[end]));
    if (alone) {
      memset(text + i, ' ', end - i);
    }
    i = end;
  }
}

}  // namespace

unsigned format_marks(std::string_view flag) {
  struct format {
    const char* flag;
    unsigned marks;
  };
  constexpr format formats[] = {
      {"c-format", MARK_C_FORMAT},
      {"objc-format", MARK_C_FORMAT},
      {"c++-format", MARK_BRACE_FORMAT},
      {"gcc-internal-format", MARK_C_FORMAT},
      {"gfc-internal-format", MARK_C_FORMAT},
      {"php-format", MARK_C_FORMAT},
      {"perl-format", MARK_C_FORMAT},
      {"awk-format", MARK_C_FORMAT},
      {"lua-format", MARK_C_FORMAT},
      {"javascript-format", MARK_C_FORMAT},
      {"object-pascal-format", MARK_C_FORMAT},
      {"java-printf-format", MARK_C_FORMAT},
      {"python-format", MARK_PYTHON_FORMAT},
      {"python-brace-format", MARK_BRACE_FORMAT},
      {"perl-brace-format", MARK_BRACE_FORMAT},
      {"java-format", MARK_BRACE_FORMAT},
      {"csharp-format", MARK_BRACE_FORMAT},
      {"qt-format", MARK_NUMBERED_FORMAT},
      {"qt-plural-format", MARK_NUMBERED_FORMAT},
      {"kde-format", MARK_NUMBERED_FORMAT},
      {"kde-kuit-format", MARK_NUMBERED_FORMAT},
      {"ycp-format", MARK_NUMBERED_FORMAT},
      {"sh-format", MARK_SHELL_FORMAT},
  };
  for (const format& f : formats) {
    if (flag == f.flag) {
      return f.marks;
    }
  }
  return 0;
}

unsigned markup_marks(std::string_view msgid) {
  unsigned marks = 0;
  for (size_t at = msgid.find('<'); at != std::string_view::npos;
       at = msgid.find('<', at + 1)) {
    if (at > 0 && is_pod_code(msgid[at - 1]) &&
        (at == 1 || !is_name_byte(msgid[at - 2]))) {
      marks |= MARK_POD;
    } else if (at + 1 < msgid.size() &&
               (is_letter(msgid[at + 1]) || msgid[at + 1] == '/') &&
               msgid.find('>', at) != std::string_view::npos) {
      marks |= MARK_TAGS;
    }
  }
  const rule_input in = {msgid, msgid, nullptr};
  for (size_t at = msgid.find('&'); at != std::string_view::npos;
       at = msgid.find('&', at + 1)) {
    if (entity(in, at) != at) {
      marks |= MARK_ENTITIES;
      break;
    }
  }
  return marks;
}

void blank_non_text(char* text, size_t size, unsigned marks,
                    std::string_view msgid, markup_state* state) {
  const rule_input in = {{text, size}, msgid, state};
  size_t at = 0;
  if (state->in_tag) {
    // The rest of a tag that an earlier line of the string opened.
    const size_t close = in.text.find('>');
    at = close == std::string_view::npos ? size : close + 1;
    state->in_tag = close == std::string_view::npos;
    memset(text, blanked, at);
  }
  // The rules that may find something in this line.
  unsigned wanted = HAS_HYPHEN;
  for (const rule_entry& r : rules) {
    if ((marks & r.kind) != 0) {
      wanted |= r.needs;
    }
  }
  const unsigned bits = present(in.text, wanted);
  rule_entry chosen[rule_count];
  size_t count = 0;
  for (const rule_entry& r : rules) {
    if ((marks & r.kind) != 0 && (bits & r.needs) != 0 &&
        (r.end != url || has_url(in.text, bits)) &&
        (r.end != archived_address ||
         memmem(text, size, " at ", 4) != nullptr)) {
      chosen[count++] = r;
    }
  }
  bool any_blanked = at > 0;
  while (count > 0 && at < size) {
    if (!may_start_non_text(in.text, at)) {
      at++;
      continue;
    }
    size_t end = at;
    for (size_t i = 0; i < count && (end = chosen[i].end(in, at)) == at;
         i++) {
    }
    if (end == at) {
      at++;
      continue;
    }
    // Marked apart from a blank of the text until the hyphens are done.
    memset(text + at, blanked, end - at);
    any_blanked = true;
    at = end;
  }
  if ((bits & HAS_HYPHEN) != 0) {
    blank_hyphens(text, size);
  }
  if (!any_blanked) {
    return;
  }
  for (void* left = memchr(text, blanked, size); left != nullptr;
       left = memchr(left, blanked, size - static_cast<size_t>(
                                              static_cast<char*>(left) - text))) {
    *static_cast<char*>(left) = ' ';
  }
}
