// Allocation that ends the run when memory runs out.
#include <stdlib.h>

#include "support.h"

void* alloc_or_die(size_t size) {
  void* block = malloc(size);
  if (block == nullptr) {
    fatal(0, _("could not allocate memory"));
  }
  return block;
}

void* realloc_or_die(void* block, size_t size) {
  if (block == nullptr) {
    return alloc_or_die(size);
  }
  void* resized = realloc(block, size);
  // realloc may return null for a size of zero without failing, so only a nonzero size ends the
  // run.
  if (resized == nullptr && size != 0) {
    fatal(0, _("could not allocate memory"));
  }
  return resized;
}

void grow_text(char** text, size_t* capacity, size_t needed, size_t** columns) {
  // Grows only past the capacity, then to needed plus 1024: needed 1500 on 1024 gives 2524, with
  // columns holding one size_t per byte.
  if (needed <= *capacity) {
    return;
  }
  *capacity = needed + 1024;
  *text = static_cast<char*>(realloc_or_die(*text, *capacity));
  if (columns != nullptr) {
    *columns = static_cast<size_t*>(
        realloc_or_die(*columns, *capacity * sizeof(size_t)));
  }
}
