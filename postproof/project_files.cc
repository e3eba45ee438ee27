// What postproof adds to a project run: every file of a directory is a
// message, whose language its Content-Language field names.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "postproof.h"
#include "support.h"

namespace {

bool takes_message(const char*) {
  return true;
}

// The first language of the header's Content-Language field, or null.
char* message_language(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) {
    return nullptr;
  }
  char* buffer = nullptr;
  size_t capacity = 0;
  char* found = nullptr;
  ssize_t got;
  while (found == nullptr && (got = getline(&buffer, &capacity, file)) > 0 &&
         buffer[0] != '\n' && strcmp(buffer, "\r\n") != 0) {
    static const char name[] = "Content-Language:";
    if (strncasecmp(buffer, name, sizeof name - 1) != 0) {
      continue;
    }
    const char* value = buffer + sizeof name - 1;
    value += strspn(value, " \t");
    const size_t size = strcspn(value, " \t,\r\n");
    if (size > 0) {
      found = static_cast<char*>(alloc_or_die(size + 1));
      memcpy(found, value, size);
      found[size] = '\0';
    }
  }
  free(buffer);
  fclose(file);
  return found;
}

}  // namespace

const project_tool body_project_tool = {.takes_file = takes_message,
                                        .language_of = message_language};
