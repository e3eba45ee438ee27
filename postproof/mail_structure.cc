// The structure of a mail body that is no writer's text: MIME parts and
// their transfer encodings, patches and PGP armour.
#include <string.h>

#include "postproof.h"

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_in_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); i++) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) {
      return false;
    }
  }
  return true;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view skip_spaces(std::string_view s) {
  while (!s.empty() && is_space(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

// The token at the start of `s`: up to a blank, a semicolon or the end.
std::string_view token(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && !is_space(s[end]) && s[end] != ';') {
    end++;
  }
  return {s.data(), end};
}

// The value of the parameter `name` ("boundary=") in `s`, a piece of a
// Content-Type field, quoted or not; empty where `s` has none.
std::string_view parameter(std::string_view s, std::string_view name) {
  for (size_t at = 0; at + name.size() <= s.size(); at++) {
    if ((at > 0 && !is_space(s[at - 1]) && s[at - 1] != ';') ||
        !same_in_ascii({s.data() + at, name.size()}, name)) {
      continue;
    }
    std::string_view value = {s.data() + at + name.size(),
                              s.size() - at - name.size()};
    if (value.starts_with('"')) {
      value.remove_prefix(1);
      const size_t close = value.find('"');
      return close == std::string_view::npos ? std::string_view()
                                             : slice(value, 0, close);
    }
    return token(value);
  }
  return {};
}

// The field whose continuation lines may come: for Content-Type, also
// whether it has given the media type yet.
enum : unsigned char { NO_FIELD, UNTYPED_FIELD, TYPE_FIELD, ENCODING_FIELD };

// Reads a piece of the Content-Type field: the media type, where the
// field has not yet given one, and the boundary.
void read_type(std::string_view s, part_fields* f) {
  s = skip_spaces(s);
  const std::string_view type = token(s);
  if (f->in_field == UNTYPED_FIELD && !type.empty()) {
    f->in_field = TYPE_FIELD;
    if (same_in_ascii(type, "text/plain")) {
      f->kind = part_kind::text;
    } else if (type.size() > 10 &&
               same_in_ascii(slice(type, 0, 10), "multipart/")) {
      f->kind = part_kind::multipart;
    } else {
      f->kind = part_kind::other;
    }
  }
  const std::string_view boundary = parameter(s, "boundary=");
  if (!boundary.empty() && boundary.size() <= max_boundary) {
    memcpy(f->boundary, boundary.data(), boundary.size());
    f->boundary_size = boundary.size();
  }
}

void read_encoding(std::string_view s, part_fields* f) {
  const std::string_view name = token(skip_spaces(s));
  if (same_in_ascii(name, "quoted-printable")) {
    f->encoding = transfer_encoding::quoted_printable;
  } else if (same_in_ascii(name, "base64")) {
    f->encoding = transfer_encoding::base64;
  } else if (!name.empty()) {
    f->encoding = transfer_encoding::identity;
  }
}

// Whether `line` is a delimiter line of `boundary`: "--boundary" or, where
// `*close`, "--boundary--", with blanks after it.
bool is_delimiter(std::string_view line, const mime_state::level& l,
                  bool* close) {
  if (line.size() < 2 + l.size || !line.starts_with("--") ||
      memcmp(line.data() + 2, l.boundary, l.size) != 0) {
    return false;
  }
  std::string_view rest = {line.data() + 2 + l.size, line.size() - 2 - l.size};
  *close = rest.starts_with("--");
  if (*close) {
    rest.remove_prefix(2);
  }
  return skip_spaces(rest).empty();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  c = ascii_lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads the number at the start of `*s` into `*n` and moves past it.
bool read_number(std::string_view* s, unsigned long* n) {
  if (s->empty() || s->front() < '0' || s->front() > '9') {
    return false;
  }
  *n = 0;
  while (!s->empty() && s->front() >= '0' && s->front() <= '9') {
    if (*n < 100000000) {
      *n = *n * 10 + static_cast<unsigned long>(s->front() - '0');
    }
    s->remove_prefix(1);
  }
  return true;
}

// Reads a range of a hunk header, "-12,5" or "+7": its line count, 1
// where it gives none.
bool read_range(std::string_view* s, char sign, unsigned long* count) {
  unsigned long start;
  if (s->empty() || s->front() != sign) {
    return false;
  }
  s->remove_prefix(1);
  if (!read_number(s, &start)) {
    return false;
  }
  *count = 1;
  if (s->starts_with(',')) {
    s->remove_prefix(1);
    return read_number(s, count);
  }
  return true;
}

// Begins the hunk that `line` heads ("@@ -12,5 +12,7 @@ ..."): counted
// where its ranges can be read.
bool begin_hunk(std::string_view line, body_text_state* s) {
  if (!line.starts_with("@@ ")) {
    return false;
  }
  std::string_view rest = slice(line, 3);
  s->at = body_text_state::place::hunk;
  s->counted = read_range(&rest, '-', &s->old_left) && rest.starts_with(' ') &&
               (rest.remove_prefix(1), read_range(&rest, '+', &s->new_left)) &&
               rest.starts_with(" @@");
  return true;
}

// Whether `line` belongs to the hunk being read, counting it.
bool in_hunk(std::string_view line, body_text_state* s) {
  const char c = line.empty() ? ' ' : line[0];
  if (!s->counted) {
    return begin_hunk(line, s) ||
           (!line.empty() && strchr(" +-\\", c) != nullptr);
  }
  if (s->old_left == 0 && s->new_left == 0) {
    // After its last line: "\ No newline at end of file", or the next hunk.
    return c == '\\' || begin_hunk(line, s);
  }
  // A blank line is a context line that lost its blank on the way.
  if (c == ' ' && s->old_left > 0 && s->new_left > 0) {
    s->old_left--;
    s->new_left--;
  } else if (c == '-' && s->old_left > 0) {
    s->old_left--;
  } else if (c == '+' && s->new_left > 0) {
    s->new_left--;
  } else if (c != '\\') {
    return false;  // the counts were wrong: the hunk ends here
  }
  return true;
}

// The lines of a patch's header between the diff line and the first hunk,
// git's among them.
bool is_patch_header(std::string_view line) {
  constexpr std::string_view starts[] = {
      "diff -",
      "--- ",
      "+++ ",
      "index ",
      "old mode ",
      "new mode ",
      "new file mode ",
      "deleted file mode ",
      "copy from ",
      "copy to ",
      "rename from ",
      "rename to ",
      "similarity index ",
      "dissimilarity index ",
      "Binary files ",
  };
  for (const std::string_view start : starts) {
    if (line.starts_with(start)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void read_part_field(std::string_view line, part_fields* f) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
    if (f->in_field == TYPE_FIELD || f->in_field == UNTYPED_FIELD) {
      read_type(line, f);
    } else if (f->in_field == ENCODING_FIELD) {
      read_encoding(line, f);
    }
    return;
  }
  f->in_field = NO_FIELD;
  if (names_field(line, "Content-Type")) {
    f->in_field = UNTYPED_FIELD;
    f->boundary_size = 0;
    read_type(slice(line, line.find(':') + 1), f);
  } else if (names_field(line, "Content-Transfer-Encoding")) {
    f->in_field = ENCODING_FIELD;
    read_encoding(slice(line, line.find(':') + 1), f);
  }
}

void begin_mime_body(const part_fields& top, mime_state* m) {
  *m = mime_state();
  m->part = top;
  if (top.kind == part_kind::multipart && top.boundary_size > 0) {
    memcpy(m->levels[0].boundary, top.boundary, top.boundary_size);
    m->levels[0].size = top.boundary_size;
    m->depth = 1;
    m->at = mime_state::place::skipped;  // the preamble
  } else if (top.kind == part_kind::other ||
             top.encoding == transfer_encoding::base64) {
    m->at = mime_state::place::skipped;
  }
}

mime_role mime_line(std::string_view line, mime_state* m) {
  if (m->depth > 0 && line.starts_with("--")) {
    // The innermost multipart's boundary first; an outer one ends the
    // inner multiparts with it.
    for (int k = m->depth - 1; k >= 0; k--) {
      bool close;
      if (!is_delimiter(line, m->levels[k], &close)) {
        continue;
      }
      m->depth = close ? k : k + 1;
      m->at =
          close ? mime_state::place::skipped : mime_state::place::part_header;
      m->part = part_fields();
      return close ? mime_role::structure : mime_role::part_start;
    }
  }
  switch (m->at) {
  case mime_state::place::part_header:
    if (!skip_spaces(line).empty()) {
      read_part_field(line, &m->part);
      return mime_role::structure;
    }
    m->at = mime_state::place::skipped;
    if (m->part.kind == part_kind::multipart && m->part.boundary_size > 0 &&
        m->depth < max_mime_depth) {
      mime_state::level& l = m->levels[m->depth++];
      memcpy(l.boundary, m->part.boundary, m->part.boundary_size);
      l.size = m->part.boundary_size;
    } else if (m->part.kind == part_kind::text &&
               m->part.encoding != transfer_encoding::base64) {
      m->at = mime_state::place::body;
    }
    return mime_role::structure;
  case mime_state::place::skipped:
    return mime_role::structure;
  case mime_state::place::body:
    break;
  }
  return m->part.encoding == transfer_encoding::quoted_printable
             ? mime_role::quoted_printable
             : mime_role::text;
}

size_t decode_quoted_printable(std::string_view line, char* out,
                               size_t* columns, bool* soft) {
  // Blanks at the end of a line were added on the way (RFC 2045).
  while (!line.empty() && is_space(line.back())) {
    line.remove_suffix(1);
  }
  *soft = line.ends_with('=');
  if (*soft) {
    line.remove_suffix(1);
  }
  size_t size = 0;
  for (size_t at = 0; at < line.size(); size++) {
    columns[size] = at;
    int high, low;
    if (line[at] == '=' && at + 2 < line.size() &&
        (high = hex_value(line[at + 1])) >= 0 &&
        (low = hex_value(line[at + 2])) >= 0) {
      out[size] = static_cast<char>(high * 16 + low);
      at += 3;
    } else {
      out[size] = line[at++];  // a lone "=" stands for itself
    }
  }
  return size;
}

// Whether `line` is a line of a diffstat, as git format-patch writes one
// before a patch: " path/file.c | 12 +++--", " icon.png | Bin 0 -> 1234
// bytes", " 3 files changed, 10 insertions(+), 2 deletions(-)".
bool is_diffstat_line(std::string_view line) {
  if (!line.starts_with(" ")) {
    return false;
  }
  const size_t bar = line.find(" | ");
  if (bar != std::string_view::npos) {
    std::string_view rest = skip_spaces(slice(line, bar + 3));
    if (rest.starts_with("Bin ")) {
      return true;
    }
    unsigned long count;
    if (!read_number(&rest, &count)) {
      return false;
    }
    rest = skip_spaces(rest);
    return rest.find_first_not_of("+-") == std::string_view::npos;
  }
  std::string_view rest = skip_spaces(line);
  unsigned long count;
  return read_number(&rest, &count) &&
         (rest.starts_with(" file changed") ||
          rest.starts_with(" files changed"));
}

body_line_class classify_body_line(std::string_view line, body_text_state* s) {
  using place = body_text_state::place;
  body_line_class c;
  if (s->at == place::armour) {
    if (line.starts_with("-----END PGP ")) {
      s->at = place::text;
    }
    return c;
  }
  if (s->at == place::signed_header) {
    // "Hash:" lines up to the blank line before the signed text.
    if (skip_spaces(line).empty()) {
      s->at = place::text;
      s->in_signed = true;
    }
    return c;
  }
  if (s->in_signed) {
    if (line.starts_with("-----BEGIN PGP SIGNATURE-----")) {
      *s = body_text_state();
      s->at = place::armour;
      return c;
    }
    if (line.starts_with("- ")) {
      c.skip = 2;
      line.remove_prefix(2);
    }
  }
  if (s->candidate) {
    s->candidate = false;
    if (line.starts_with("+++ ")) {
      c.held_was_patch = true;
      s->at = place::patch_header;
      return c;
    }
  }
  if (s->at == place::hunk && in_hunk(line, s)) {
    return c;
  }
  if (s->at == place::patch_header &&
      (begin_hunk(line, s) || is_patch_header(line))) {
    return c;
  }
  s->at = place::text;
  if (line.starts_with("diff -")) {
    s->at = place::patch_header;
    return c;
  }
  if (line.starts_with("@@ -") && begin_hunk(line, s)) {
    if (s->counted) {
      return c;
    }
    s->at = place::text;  // a quoted hunk header needs its counts
  }
  if (line.starts_with("-----BEGIN PGP SIGNED MESSAGE-----")) {
    s->at = place::signed_header;
    s->in_signed = false;
    return c;
  }
  if (line.starts_with("-----BEGIN PGP ")) {
    s->at = place::armour;
    s->in_signed = false;
    return c;
  }
  if (is_diffstat_line(line)) {
    return c;
  }
  c.text = true;
  if (line.starts_with("--- ")) {
    c.hold = true;
    s->candidate = true;
  }
  return c;
}
