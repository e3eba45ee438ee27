// Accelerators in translations: the marker of a keyboard shortcut that a
// msgid uses (_Print, &Open, Save ~As) and a key in parentheses
// ((K)ommentar), which the checker must not see inside the word.
#include <stdint.h>
#include <string.h>

#include "msgproof.h"

namespace {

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

}  // namespace

accelerator_rule decide_accelerators(std::string_view msgid,
                                     char header_marker) {
  accelerator_rule rule;
  for (size_t at = msgid.find('('); at != std::string_view::npos;
       at = msgid.find('(', at + 1)) {
    rule.parenthesized_keys = rule.parenthesized_keys || parenthesized_key(msgid, at);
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
      rule.marker = marker;
      break;
    }
  }
  return rule;
}

bool take_out_accelerators(char* text, size_t* size,
                           const accelerator_rule& rule,
                           std::string_view msgid, const size_t* from,
                           size_t* columns) {
  const char marker = rule.marker;
  const bool parenthesized_keys = rule.parenthesized_keys;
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

