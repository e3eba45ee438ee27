// What marking keeps from a spell checker: format directives, markup, URLs
// and e-mail addresses, and the hyphens that join a word to them. Each
// kind is a rule that says where the thing starting at an offset ends.
#include <string.h>

#include <array>

#include "marking.h"

namespace {

bool is_letter(char c) {
  return is_ascii_letter(c);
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
// word: a letter of any script or a digit.
bool is_word_lead(char lead) {
  return starts_letter(lead) || is_digit(lead);
}

// Whether the character that ends right before `at` can belong to a word.
bool word_before(std::string_view t, size_t at) {
  return is_word_lead(t[previous_character(t, at)]);
}

// What a blanked byte is while the hyphens are looked at: a byte that
// marked text never holds.
constexpr char blanked = '\x01';

// What the rules see: the line, and the source text it translates, which
// markup in the translation must be found in to count as markup.
struct rule_input {
  std::string_view text;
  std::string_view source;
  markup_state* state;
  unsigned marks = 0;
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

// Whether the source text holds the tag `name`, opening or closing.
bool source_has_tag(std::string_view source, std::string_view name) {
  for (size_t at = source.find('<'); at != std::string_view::npos;
       at = source.find('<', at + 1)) {
    size_t i = at + 1;
    if (i < source.size() && source[i] == '/') {
      i++;
    }
    if (source.size() - i >= name.size() &&
        memcmp(source.data() + i, name.data(), name.size()) == 0 &&
        (i + name.size() == source.size() ||
         !is_name_byte(source[i + name.size()]))) {
      return true;
    }
  }
  return false;
}

// <b>, </a>, <a href="...">, <br/>: a tag whose name the source text uses as a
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
  if (!source_has_tag(in.source, slice(t, name, i - name))) {
    return at;
  }
  const size_t close = t.find('>', i);
  if (close == std::string_view::npos) {
    in.state->in_tag = true;
    return t.size();
  }
  // An element whose text the source writes the same, as
  // <option>--force</option> or <envar>TERM</envar>: blanked whole.
  const std::string_view tag_name = slice(t, name, i - name);
  const size_t closing = t.find('<', close + 1);
  if (t[name - 1] != '/' && t[close - 1] != '/' &&
      closing != std::string_view::npos &&
      slice(t, closing + 1).starts_with("/") &&
      slice(t, closing + 2).starts_with(tag_name) &&
      slice(t, closing + 2 + tag_name.size()).starts_with(">")) {
    const size_t end = closing + 3 + tag_name.size();
    if (in.source.find(slice(t, at, end - at)) != std::string_view::npos) {
      return end;
    }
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
  // CW< is the constant-width code of manual pages in this form.
  const size_t open =
      t[at] == 'C' && at + 2 < t.size() && t[at + 1] == 'W' ? at + 2 : at + 1;
  if (!is_pod_code(t[at]) || open >= t.size() || t[open] != '<') {
    return at;
  }
  if (t[at] == 'E') {
    // A roff request as a manual page's translation writes it, E<.ME> or
    // E<.MT address>.
    if (at + 2 < t.size() && t[at + 2] == '.') {
      const size_t close = t.find('>', at + 3);
      return close == std::string_view::npos ? at : close + 1;
    }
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
  // A code whose text the source writes the same, B<dpkg> or
  // F<debian/control>: a name, a command or a file, not translated.
  const size_t close = t.find('>', open + 1);
  if (close != std::string_view::npos && t[open + 1] != '<' &&
      slice(t, open + 1, close - open - 1).find('<') == std::string_view::npos &&
      in.source.find(slice(t, at, close + 1 - at)) != std::string_view::npos) {
    return close + 1;
  }
  size_t i = open;
  while (i < t.size() && t[i] == '<') {
    i++;
  }
  const int brackets = static_cast<int>(i - open);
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
    // A path may hold letters beyond ASCII (/ressource/répertoire), but
    // no quotation mark or dash, whose lead bytes are no letter's.
    while (i < t.size() && (is_url_byte(t[i]) || starts_letter(t[i]) ||
                            continues_character(t[i]))) {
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

// Whether `source` holds `name` as a name of its own: not inside a longer
// run of letters, digits, _ and -.
bool source_has_name(std::string_view source, std::string_view name) {
  for (size_t at = source.find(name); at != std::string_view::npos;
       at = source.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !(is_name_byte(source[at - 1]) || source[at - 1] == '-')) &&
        (end == source.size() || !(is_name_byte(source[end]) || source[end] == '-'))) {
      return true;
    }
  }
  return false;
}

// Whether the character ending right before `at` leaves `at` at the start
// of a name: nothing, a blank, blanked markup, quotation or brackets.
bool starts_name(std::string_view t, size_t at) {
  if (at == 0) {
    return true;
  }
  const char c = t[at - 1];
  return !word_before(t, at) && c != '-' && c != '.' && c != '/' &&
         c != '\\' && c != '$';
}

// The end of the run of letters, digits, _ and - from `at` on.
size_t name_end(std::string_view t, size_t at) {
  while (at < t.size() && (is_name_byte(t[at]) || t[at] == '-')) {
    at++;
  }
  return at;
}

bool is_lower_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || is_digit(c);
}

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

// Whether a quotation mark, of ASCII or of the UTF-8 kind, stands right
// before `at` and another starts at `end`.
bool quoted(std::string_view t, size_t at, size_t end) {
  const auto ascii_quote = [](char c) {
    return c == '"' || c == '\'' || c == '`';
  };
  if (at == 0 || end >= t.size()) {
    return false;
  }
  const bool before = ascii_quote(t[at - 1]) || after_quotation_mark(t, at);
  const size_t size = static_cast<unsigned char>(t[end]) == 0xc2   ? 2
                      : static_cast<unsigned char>(t[end]) == 0xe2 ? 3
                                                                   : 1;
  const bool after = ascii_quote(t[end]) ||
                     (size > 1 && end + size <= t.size() &&
                      after_quotation_mark(t, end + size));
  return before && after;
}

// An option: --long-name, -x, or -name where the source text writes it so;
// what follows an = is a value, often translated.
size_t option(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '-' || !starts_name(t, at) || at + 1 >= t.size()) {
    return at;
  }
  size_t name = t[at + 1] == '-' ? at + 2 : at + 1;
  if (name == at + 2 && slice(t, name).starts_with("[no-]")) {
    name += 5;  // --[no-]check
  }
  if (name >= t.size() || !(is_letter(t[name]) || is_digit(t[name]))) {
    return at;
  }
  size_t end = name_end(t, name);
  if (end + 1 < t.size() && t[end] == '=' && is_lower_or_digit(t[end + 1])) {
    // A value the source writes with the option: --format=xz.
    size_t value = end + 1;
    while (value < t.size() && (is_lower_or_digit(t[value]) || t[value] == '-' ||
                                t[value] == '_' || t[value] == '.')) {
      value++;
    }
    if (source_has_name(in.source, slice(t, at, value - at))) {
      end = value;
    }
  }
  if (name >= at + 2 || end == name + 1 ||
      source_has_name(in.source, slice(t, at, end - at))) {
    return end;
  }
  return at;
}

// $NAME and ${NAME}: an environment variable, in capitals.
size_t variable(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '$' || at + 1 >= t.size()) {
    return at;
  }
  if (t[at + 1] == '{') {
    const size_t close = t.find('}', at + 2);
    return close == std::string_view::npos ? at : close + 1;
  }
  size_t i = at + 1;
  while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || t[i] == '_' ||
                          (i > at + 1 && is_digit(t[i])))) {
    i++;
  }
  return i > at + 1 && (i == t.size() || !is_name_byte(t[i])) ? i : at;
}



// A reference to a manual page: dpkg(1), sources.list(5), sudo_plugin(5).
size_t manual_page(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!is_name_byte(t[at]) || !starts_name(t, at)) {
    return at;
  }
  size_t i = at;
  while (i < t.size() && (is_name_byte(t[i]) || t[i] == '-' || t[i] == '.')) {
    i++;
  }
  if (i + 2 >= t.size() || t[i] != '(' || !is_digit(t[i + 1])) {
    return at;
  }
  i += 2;
  while (i < t.size() && is_lower_or_digit(t[i]) && i < at + 256) {
    i++;
  }
  return i < t.size() && t[i] == ')' ? i + 1 : at;
}

// A file name with an extension (login.defs, archive.tar.gz, Exemple.txt)
// and a path (/etc/passwd, ~/.config, ./configure). An extension is up to
// five small letters or digits; the name before it has two characters at
// least, so that abbreviations such as d.h. and e.g. stay text.
size_t file_name(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!starts_name(t, at)) {
    return at;
  }
  size_t i = at;
  if (t[at] == '.' && at + 1 < t.size() && is_lower_or_digit(t[at + 1])) {
    // A suffix of its own: .deb, .manpages.
    i = at + 1;
    while (i < t.size() && is_lower_or_digit(t[i]) && i < at + 12) {
      i++;
    }
    return i < at + 12 && (i == t.size() || !is_name_byte(t[i])) ? i : at;
  }
  if (t[at] == '/' || t[at] == '~' || t[at] == '.') {
    // A path: a / after the start, then a name.
    while (i < t.size() && (t[i] == '~' || t[i] == '.')) {
      i++;
    }
    if (i >= t.size() || t[i] != '/' || i + 1 >= t.size() ||
        !(is_name_byte(t[i + 1]) || t[i + 1] == '.')) {
      return at;
    }
    while (i < t.size() && (is_name_byte(t[i]) || t[i] == '-' || t[i] == '.' ||
                            t[i] == '/' || t[i] == '+' || t[i] == '~')) {
      i++;
    }
    while (i > at && (t[i - 1] == '.' || t[i - 1] == '-')) {
      i--;  // the full stop of a sentence
    }
    return i;
  }
  if (!is_name_byte(t[at])) {
    return at;
  }
  i = name_end(t, at);
  if (i + 1 < t.size() && t[i] == '/' && is_name_byte(t[i + 1])) {
    // A relative path: fs/cifs/fscache.c, drivers/scsi, debian/control
    // where the source writes it; und/oder stays text.
    int slashes = 0;
    size_t dot = std::string_view::npos;
    while (i < t.size() && (is_name_byte(t[i]) || t[i] == '-' || t[i] == '/' ||
                            t[i] == '.' || t[i] == '+')) {
      slashes += t[i] == '/' ? 1 : 0;
      dot = t[i] == '.' ? i : t[i] == '/' ? std::string_view::npos : dot;
      i++;
    }
    while (i > at && (t[i - 1] == '.' || t[i - 1] == '-' || t[i - 1] == '/')) {
      i--;  // the full stop of a sentence
    }
    const bool extension = dot != std::string_view::npos && dot + 1 < i;
    return slashes >= 2 || extension ||
                   source_has_name(in.source, slice(t, at, i - at))
               ? i
               : at;
  }
  if (i - at < 2) {
    return at;
  }
  size_t end = at;
  while (i + 1 < t.size() && t[i] == '.' && is_lower_or_digit(t[i + 1])) {
    size_t e = i + 1;
    while (e < t.size() && is_lower_or_digit(t[e]) && e < i + 7) {
      e++;
    }
    if (e == i + 7 || (e < t.size() && (is_name_byte(t[e]) || t[e] == '-'))) {
      return at;  // no extension: a word, a longer name
    }
    end = e;
    i = e;
  }
  return end > at ? end : at;
}

// An identifier with a _ inside it, one the source text writes as it is
// (fnmatch_init) or one in capitals (PASS_MAX_DAYS); and a name that the
// source text writes as it is where it is shaped as no word of a sentence
// is: small letters joined by hyphens (auto-key-locate), capitals alone
// (KDGETLED), a capital after small letters (editorExec), letters with
// digits (LZMA2). A _ that marks an accelerator (Dru_cken) is left for the
// accelerator rule.
size_t identifier(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (!is_name_byte(t[at]) || t[at] == '_' || !starts_name(t, at)) {
    return at;
  }
  size_t end = name_end(t, at);
  if (end < t.size() && (t[end] == '&' || t[end] == '~')) {
    return at;  // AT&T, or an accelerator the accelerator rule takes out
  }
  // A name of C++ or Perl: std::ios_base::Init, File::Temp.
  bool scoped = false;
  while (end + 2 < t.size() && t[end] == ':' && t[end + 1] == ':' &&
         is_name_byte(t[end + 2])) {
    end = name_end(t, end + 2);
    scoped = true;
  }
  if (scoped) {
    return end;
  }
  const std::string_view name = slice(t, at, end - at);
  // A value of a list (scrolllock|numlock), a key before its value
  // (dist=NUM) or a literal in quotation marks ("zeros") that the source
  // writes so.
  if (((at > 0 && t[at - 1] == '|') || (end < t.size() && t[end] == '|') ||
       (end < t.size() && t[end] == '=') || quoted(t, at, end)) &&
      source_has_name(in.source, name)) {
    return end;
  }
  // Most names are words: a letter, then small letters alone.
  size_t small_end = at + 1;
  while (small_end < end && t[small_end] >= 'a' && t[small_end] <= 'z') {
    small_end++;
  }
  if (small_end == end && ((t[at] >= 'a' && t[at] <= 'z') ||
                            (t[at] >= 'A' && t[at] <= 'Z'))) {
    return at;
  }
  bool inner = false;
  bool capitals = true;
  bool hyphens = false;
  bool small = true;
  bool digits = false;
  bool camel = false;  // a capital after a small letter: editorExec
  for (size_t i = at; i < end; i++) {
    digits = digits || is_digit(t[i]);
    camel = camel || (i > at && t[i] >= 'A' && t[i] <= 'Z' && t[i - 1] >= 'a' &&
                      t[i - 1] <= 'z');
    const bool joins = i > at && i + 1 < end && is_name_byte(t[i - 1]) &&
                       t[i - 1] != '_' && is_name_byte(t[i + 1]) &&
                       t[i + 1] != '_';
    inner = inner || (t[i] == '_' && joins);
    hyphens = hyphens || (t[i] == '-' && joins);
    capitals = capitals && !(t[i] >= 'a' && t[i] <= 'z');
    small = small && !(t[i] >= 'A' && t[i] <= 'Z');
  }
  const bool named_so = inner || (hyphens && small) || digits || camel ||
                        (capitals && end - at > 1);
  if (!named_so) {
    return at;
  }
  // A _ inside a name marks no accelerator where the text uses none.
  const bool underscore_free = (in.marks & MARK_UNDERSCORE_ACCELERATOR) == 0;
  return (inner && (capitals || underscore_free)) ||
                 source_has_name(in.source, name)
             ? end
             : at;
}

// A roff escape: \fB, \f(CW, \*(XT, \*[name], \(em, \[em], \-, \&, \e.
size_t roff_escape(const rule_input& in, size_t at) {
  const std::string_view t = in.text;
  if (t[at] != '\\' || at + 1 >= t.size()) {
    return at;
  }
  size_t i = at + 1;
  const auto named = [&t](size_t from) -> size_t {
    // (xx, [name] or a single character, from `from`.
    if (from >= t.size()) {
      return std::string_view::npos;
    }
    if (t[from] == '(') {
      return from + 3 <= t.size() ? from + 3 : std::string_view::npos;
    }
    if (t[from] == '[') {
      const size_t close = t.find(']', from);
      return close == std::string_view::npos ? close : close + 1;
    }
    return from + 1;
  };
  size_t end = std::string_view::npos;
  if (t[i] == 'f' || t[i] == '*' || t[i] == 'n') {
    end = named(i + 1);
  } else if (t[i] == '(' || t[i] == '[') {
    end = named(i);
  } else if (strchr("-&e%|^c", t[i]) != nullptr) {
    end = i + 1;
  }
  return end == std::string_view::npos ? at : end;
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
  HAS_UNDERSCORE = 1 << 10,
  HAS_SLASH = 1 << 11,
  HAS_BACKSLASH = 1 << 12,
  HAS_PARENTHESIS = 1 << 13,
  HAS_BLANK = 1 << 14,
};

struct looked_for {
  char byte;
  unsigned bit;
};
constexpr looked_for looked_for_bytes[] = {
    {'%', HAS_PERCENT}, {'{', HAS_BRACE},     {'$', HAS_DOLLAR},
    {'<', HAS_LESS},    {'>', HAS_GREATER},   {'&', HAS_AMPERSAND},
    {'@', HAS_AT},      {':', HAS_COLON},     {'.', HAS_DOT},
    {'-', HAS_HYPHEN},  {'_', HAS_UNDERSCORE}, {'/', HAS_SLASH},
    {'\\', HAS_BACKSLASH}, {'(', HAS_PARENTHESIS},
    {' ', HAS_BLANK},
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
// bytes a line must hold for it to find anything there (any of them; none
// for a rule that may find something in any line).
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
    {MARK_NAMES, HAS_HYPHEN, option},
    {MARK_NAMES, HAS_DOLLAR, variable},
    {MARK_NAMES, HAS_BACKSLASH, roff_escape},
    {MARK_NAMES, 0, identifier},
    {MARK_NAMES, HAS_DOT | HAS_SLASH, file_name},
    {MARK_NAMES, HAS_PARENTHESIS, manual_page},
    {MARK_ARCHIVED_ADDRESSES, HAS_BLANK, archived_address},
};
constexpr size_t rule_count = sizeof rules / sizeof rules[0];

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
         c == '&' || c == '-' || c == '\\' || c == '/' || c == '~' ||
         c == '.';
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

unsigned markup_marks(std::string_view source) {
  unsigned marks = 0;
  for (size_t at = source.find('<'); at != std::string_view::npos;
       at = source.find('<', at + 1)) {
    if (at > 0 && is_pod_code(source[at - 1]) &&
        (at == 1 || !is_name_byte(source[at - 2]))) {
      marks |= MARK_POD;
    } else if (at + 1 < source.size() &&
               (is_letter(source[at + 1]) || source[at + 1] == '/') &&
               source.find('>', at) != std::string_view::npos) {
      marks |= MARK_TAGS;
    }
  }
  const rule_input in = {source, source, nullptr};
  for (size_t at = source.find('&'); at != std::string_view::npos;
       at = source.find('&', at + 1)) {
    if (entity(in, at) != at) {
      marks |= MARK_ENTITIES;
      break;
    }
  }
  return marks;
}

void blank_non_text(char* text, size_t size, unsigned marks,
                    std::string_view source, markup_state* state) {
  const rule_input in = {{text, size}, source, state, marks};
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
    if ((marks & r.kind) != 0 && (r.needs == 0 || (bits & r.needs) != 0) &&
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
