// The conversion of a file's lines from their charset to UTF-8, with the
// file's column of each byte of the result.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>

#include "marking.h"
#include "support.h"

namespace {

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

iconv_t descriptor(const charset_conversion& c) {
  return static_cast<iconv_t>(c.iconv);
}

}  // namespace

void open_conversion(std::string_view name, charset_conversion* c) {
  const size_t size = name.size() < sizeof c->name ? name.size()
                                                   : sizeof c->name - 1;
  memcpy(c->name, name.data(), size);
  c->name[size] = '\0';
  if (name.empty() || same_in_ascii(name, "CHARSET") ||
      same_in_ascii(name, "UTF-8") || same_in_ascii(name, "UTF8")) {
    return;
  }
  const iconv_t to_utf8 = iconv_open("UTF-8", c->name);
  if (to_utf8 == reinterpret_cast<iconv_t>(-1)) {
    fatal(0,
          _("the header names the charset %s, which this system cannot "
            "convert to UTF-8"),
          c->name);
  }
  c->iconv = to_utf8;
}

// An ASCII byte stands for itself; every other character is converted on
// its own, so that each byte of the conversion has the column of the
// character it came from.
std::string_view convert_line(std::string_view line, unsigned long number,
                              charset_conversion* c) {
  if (c->iconv == nullptr) {
    return line;
  }
  // No character of a charset that gettext reads becomes more than eight
  // bytes of UTF-8 per byte of its own.
  const size_t most = 8 * line.size() + 8;
  grow_text(&c->text, &c->capacity, most, &c->columns);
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
      iconv(descriptor(*c), nullptr, nullptr, nullptr, nullptr);
      if (iconv(descriptor(*c), &in, &in_left, &to, &to_left) !=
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

void close_conversion(charset_conversion* c) {
  if (c->iconv != nullptr) {
    iconv_close(descriptor(*c));
  }
  free(c->text);
  free(c->columns);
  *c = charset_conversion();
}
