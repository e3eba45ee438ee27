// Header fields with their continuation lines, and the keep list.
#include <stdlib.h>
#include <string.h>

#include "postproof.h"
#include "support.h"

char* read_header_line(char* buffer, size_t* capacity, FILE* stream) {
  size_t length;
  return read_header_line(buffer, capacity, stream, &length);
}

char* read_header_line(char* buffer, size_t* capacity, FILE* stream,
                       size_t* length) {
  buffer = read_line(buffer, capacity, stream, length);
  if (buffer == nullptr || buffer[0] == '\n') {
    return buffer;
  }
  // One buffer for all the continuation lines of the field; the field's
  // buffer grows by half its size at a time, so that a field folded over
  // any number of lines is read in linear time.
  char* continuation = nullptr;
  size_t continuation_capacity = 0;
  for (;;) {
    const int next = getc_unlocked(stream);
    if (next == EOF) {
      if (ferror(stream)) {
        fatal(FATAL_ERRNO, _("reading file"));
      }
      break;
    }
    ungetc(next, stream);
    if (next != ' ' && next != '\t') {
      break;
    }
    size_t continuation_length;
    continuation = read_line(continuation, &continuation_capacity, stream,
                             &continuation_length);
    if (continuation == nullptr) {
      fatal(0, _("internal error while reading a header continuation"));
    }
    const size_t joined = *length + continuation_length + 1;
    if (joined > *capacity) {
      size_t grown = *capacity + *capacity / 2;
      grown = grown < joined ? joined : grown;
      buffer = static_cast<char*>(realloc_or_die(buffer, grown));
      *capacity = grown;
    }
    memcpy(buffer + *length, continuation, continuation_length + 1);
    *length += continuation_length;
  }
  free(continuation);
  return buffer;
}

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The case is that of ASCII, whatever the locale: in a Turkish one, I and
// i are no pair.
bool names_field(std::string_view line, const char* name) {
  size_t at = 0;
  for (; name[at] != '\0'; at++) {
    if (at == line.size() || ascii_lower(line[at]) != ascii_lower(name[at])) {
      return false;
    }
  }
  return at < line.size() && line[at] == ':';
}

bool is_kept_header(std::string_view line, const kept_header* kept_headers) {
  for (const kept_header* h = kept_headers; h != nullptr; h = h->next) {
    if (names_field(line, h->name)) {
      return true;
    }
  }
  return false;
}
