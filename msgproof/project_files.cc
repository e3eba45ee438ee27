// What msgproof adds to a project run: which files of a directory are
// catalogues, a catalogue's language and the entry of each line.
#include <stdlib.h>
#include <string.h>

#include "msgproof.h"
#include "support.h"

namespace {

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// Whether `name` is shaped as a language code: de, pt_BR, sr@latin, zh_Hant.
bool looks_like_language(std::string_view name) {
  // Accepts two or three lowercase letters, an optional region and an optional @ modifier, and
  // nothing after them. "pt_BR" passes: two letters, then "BR" after the underscore, then the end.
  // "konsole" fails at seven letters, and "de.po" fails because ".po" is left over.
  size_t at = 0;
  while (at < name.size() && is_lower(name[at])) {
    at++;
  }
  if (at < 2 || at > 3 || name == "po") {
    return false;  // po/ holds the catalogues of the GNU layout
  }
  // The region after _ or - must be 2 to 4 letters or digits, as in "zh_Hant" or "es-419".
  if (at < name.size() && (name[at] == '_' || name[at] == '-')) {
    const size_t from = ++at;
    while (at < name.size() && (is_ascii_letter(name[at]) || is_digit(name[at]))) {
      at++;
    }
    if (at - from < 2 || at - from > 4) {
      return false;
    }
  }
  // An @ must be followed by at least one letter or digit, as in "sr@latin".
  if (at < name.size() && name[at] == '@') {
    const size_t from = ++at;
    while (at < name.size() && (is_ascii_letter(name[at]) || is_digit(name[at]))) {
      at++;
    }
    if (at == from) {
      return false;
    }
  }
  return at == name.size();
}

// The copy is heap memory from alloc_or_die and is NUL-terminated, so it can outlive the file's
// line buffer.
char* copy_of(std::string_view text) {
  char* copy = static_cast<char*>(alloc_or_die(text.size() + 1));
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The Language: field of the header, up to the second entry; empty when
// there is none.
std::string_view header_language(FILE* file, char** buffer, size_t* capacity) {
  // Reads at most 1000 lines and stops at the second msgid line, because the header is the first
  // entry's msgstr. The view returned points into *buffer, so it is valid only until that buffer
  // is reused or freed.
  int entries = 0;
  for (int lines = 0; lines < 1000; lines++) {
    ssize_t got = getline(buffer, capacity, file);
    if (got < 0) {
      break;
    }
    std::string_view line = skip_blanks(std::string_view(*buffer, got));
    if (line.starts_with("msgid ") && ++entries > 1) {
      break;
    }
    // The field must start its line after blanks, inside a quote; 10 is the length of
    // "\"Language:". The value ends at a backslash (the \n escape), a quote or a blank, so
    // "\"Language: pt_BR\\n\"" gives "pt_BR".
    if (line.starts_with("\"Language:")) {
      line.remove_prefix(10);
      line = skip_blanks(line);
      size_t end = 0;
      while (end < line.size() && line[end] != '\\' && line[end] != '"' &&
             !is_blank(line[end])) {
        end++;
      }
      return slice(line, 0, end);
    }
  }
  return {};
}

bool takes_catalogue(const char* name) {
  const size_t size = strlen(name);
  // The name must be longer than 3 bytes, so a bare ".po" is refused while "x.po" is taken.
  return size > 3 && strcmp(name + size - 3, ".po") == 0;
}

// Tries the header first, then the directories, then the file's own name. The result is a heap
// copy, or null when none of the three looks like a language.
char* catalogue_language(const char* path) {
  FILE* file = fopen(path, "r");
  if (file != nullptr) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const std::string_view language = header_language(file, &buffer, &capacity);
    char* found = language.empty() ? nullptr : copy_of(language);
    free(buffer);
    fclose(file);
    if (found != nullptr) {
      return found;
    }
  }
  // po/de/konsole.po and de/LC_MESSAGES/konsole.po first, where the
  // file's name is the program's (app.po is no language), then po/de.po.
  std::string_view name = path;
  const size_t slash = name.rfind('/');
  std::string_view directory = slash == name.npos ? "" : slice(name, 0, slash);
  // Climbs at most two directory levels, passing only through LC_MESSAGES. For
  // de/LC_MESSAGES/konsole.po it skips LC_MESSAGES and finds "de"; any other directory that is not
  // a language ends the climb.
  for (int up = 0; up < 2 && !directory.empty(); up++) {
    const size_t at = directory.rfind('/');
    const std::string_view last =
        at == directory.npos ? directory : slice(directory, at + 1);
    if (looks_like_language(last)) {
      return copy_of(last);
    }
    if (last != "LC_MESSAGES") {
      break;
    }
    directory = at == directory.npos ? "" : slice(directory, 0, at);
  }
  // For po/de.po the base is "de" once ".po" is removed; a name without a slash is its own base.
  std::string_view base = slash == name.npos ? name : slice(name, slash + 1);
  if (base.ends_with(".po")) {
    base.remove_suffix(3);
  }
  return looks_like_language(base) ? copy_of(base) : nullptr;
}

// Appends the text of the string literals of `line` to `*text`, with the
// escapes \n, \t, \" and \\ read.
void append_strings(std::string_view line, char** text, size_t* size) {
  *text = static_cast<char*>(realloc_or_die(*text, *size + line.size() + 1));
  bool inside = false;
  for (size_t i = 0; i < line.size(); i++) {
    const char c = line[i];
    if (c == '"') {
      inside = !inside;
    } else if (inside && c == '\\' && i + 1 < line.size()) {
      const char e = line[++i];
      (*text)[(*size)++] = e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else if (inside) {
      (*text)[(*size)++] = c;
    }
  }
  (*text)[*size] = '\0';
}

// Fills one slot per file line, line i at index i. The lines of a msgctxt's or msgid's own strings
// keep null, and every other line gets the current entry's context and msgid. An unreadable file
// leaves all slots null.
void catalogue_entries(const char* path, unsigned long count,
                       const char** msgctxt, const char** msgid) {
  for (unsigned long i = 0; i < count; i++) {
    msgctxt[i] = msgid[i] = nullptr;
  }
  FILE* file = fopen(path, "r");
  if (file == nullptr) {
    return;
  }
  char* buffer = nullptr;
  size_t capacity = 0;
  char* context = nullptr;
  char* id = nullptr;
  size_t size = 0;
  char** growing = nullptr;  // the keyword's text being read, if any
  bool context_read = false;
  for (unsigned long number = 0; number < count; number++) {
    const ssize_t got = getline(&buffer, &capacity, file);
    if (got < 0) {
      break;
    }
    const std::string_view line = skip_blanks(std::string_view(buffer, got));
    // A msgctxt starts a new entry: it resets both texts and sets context_read, so that the msgid
    // after it keeps this context. The old text is not freed, because earlier lines' slots still
    // point to it.
    if (line.starts_with("msgctxt")) {
      context = nullptr;
      id = nullptr;
      growing = &context;
      size = 0;
      context_read = true;
    } else if (line.starts_with("msgid_plural")) {
      growing = nullptr;
    } else if (line.starts_with("msgid")) {
      // A msgid with no msgctxt just before it clears the previous entry's context.
      if (!context_read) {
        context = nullptr;
      }
      context_read = false;
      id = nullptr;
      growing = &id;
      size = 0;
    } else if (!line.starts_with("\"")) {
      growing = nullptr;
    }
    if (growing != nullptr) {
      append_strings(line, growing, &size);
      continue;
    }
    msgctxt[number] = context;
    msgid[number] = id;
  }
  free(buffer);
  fclose(file);
}

}  // namespace

// The table through which a project run asks which files are catalogues, their language and the
// entry of each line.
const project_tool po_project_tool = {.takes_file = takes_catalogue,
                                      .language_of = catalogue_language,
                                      .entries_of = catalogue_entries};
