// The words a project accepts, read from its word lists, in a hash table.
#include <stdlib.h>
#include <string.h>

#include "report.h"
#include "support.h"

namespace {

size_t hash_word(std::string_view word) {
  size_t hash = 14695981039346656037u;
  for (const char c : word) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return hash;
}

// The slot that holds `word`, or the empty slot where it would go.
char** slot_for(const word_list& list, std::string_view word) {
  // The mask works as a modulus only because the capacity is a power of two: it starts at 64 and
  // only ever doubles. Probing steps one slot at a time and wraps past the end.
  for (size_t at = hash_word(word) & (list.capacity - 1);;
       at = (at + 1) & (list.capacity - 1)) {
    char* held = list.slots[at];
    // The stored word is NUL-terminated but the view is not, so the lengths are compared first.
    // memcmp then never reads past either one.
    if (held == nullptr || (strlen(held) == word.size() &&
                            memcmp(held, word.data(), word.size()) == 0)) {
      return &list.slots[at];
    }
  }
}

void add_word(word_list* list, std::string_view word) {
  // Example: with capacity 64 and 32 words held, the 33rd gives 66 > 64, so the table grows to
  // 128. The table grows before the duplicate check, so adding a word it already holds can still
  // enlarge it.
  if (2 * (list->count + 1) > list->capacity) {
    // Kept at most half full, so that every search ends at an empty slot.
    word_list larger = {nullptr, list->capacity == 0 ? 64 : 2 * list->capacity,
                        0};
    larger.slots =
        static_cast<char**>(alloc_or_die(larger.capacity * sizeof(char*)));
    memset(larger.slots, 0, larger.capacity * sizeof(char*));
    // Only the pointers move to the larger table. The strings keep their memory and now belong to
    // it, so freeing the old array frees no word.
    for (size_t i = 0; i < list->capacity; i++) {
      if (list->slots[i] != nullptr) {
        *slot_for(larger, list->slots[i]) = list->slots[i];
        larger.count++;
      }
    }
    free(list->slots);
    *list = larger;
  }
  char** slot = slot_for(*list, word);
  // A duplicate finds its own slot and is skipped, leaving count unchanged.
  if (*slot == nullptr) {
    *slot = static_cast<char*>(alloc_or_die(word.size() + 1));
    memcpy(*slot, word.data(), word.size());
    (*slot)[word.size()] = '\0';
    list->count++;
  }
}

}  // namespace

void read_word_list(const char* path, word_list* list) {
  // The "e" mode flag opens the stream close-on-exec.
  FILE* file = fopen(path, "re");
  if (file == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for reading"), path);
  }
  name_stream(file, path);
  line_reader reader = {file};
  // The loop stops at the first empty view. The ferror check after it tells whether that stop came
  // from a read error.
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' ||
                             line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      line.remove_prefix(1);
    }
    // Example: "  colour\r\n" is added as "colour". A line whose first non-blank character is '#'
    // is skipped. Text after a word, '#' included, stays part of that word.
    if (!line.empty() && line.front() != '#') {
      add_word(list, line);
    }
  }
  if (ferror(file)) {
    fatal(FATAL_ERRNO, _("read %s"), path);
  }
  release_reader(&reader);
  close_stream(file);
}

bool holds_word(const word_list& list, std::string_view word) {
  // An empty list may have no slots at all. Testing count first keeps slot_for from masking with a
  // capacity of zero.
  return list.count > 0 && *slot_for(list, word) != nullptr;
}
