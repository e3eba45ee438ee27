// The records a job writes for each word found, and the formats the
// report of a project run is written in: text, JSON Lines, SARIF and the
// list of distinct words.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "likely_typo.h"
#include "project.h"
#include "report.h"
#include "support.h"

namespace {

// Counts the characters of UTF-8 text by their first bytes: a byte for which continues_character
// holds adds nothing, so "é" (two bytes) counts as one.
size_t characters(std::string_view text) {
  size_t count = 0;
  for (char c : text) {
    count += continues_character(c) ? 0 : 1;
  }
  return count;
}

}  // namespace

void write_record(FILE* out, unsigned long file, unsigned long number,
                  const marked_line& line, size_t at, std::string_view word,
                  std::string_view suggestions) {
  // Maps a byte of the marked text to its byte column in the file's line through line.columns
  // where the marking gives one, else the byte index itself.
  const auto column_of = [&line](size_t i) {
    return line.columns != nullptr ? line.columns[i] : i;
  };
  // The text from `continued` on is the next line's, where it starts with
  // the rest of a word: its character columns count from that byte on.
  const auto character_column_of = [&line, &column_of](size_t i) {
    if (i >= line.continued) {
      return column_of(line.continued) +
             characters(slice(line.text, line.continued,
                              i - line.continued));
    }
    return characters(slice(line.text, 0, i));
  };
  // The word's last byte; an empty word keeps `at` so that `last` never falls before it.
  const size_t last = at + (word.empty() ? 0 : word.size() - 1);
  // A position at or past `continued` lies on the next line, so its line number gets 1 added. The
  // end byte column is the last byte's column plus 2: one after the word, counted from 1. The end
  // character column counts the characters before last + 1. Example: "teh" at byte 4 of a plain
  // ASCII line gives start columns 5 and 5, and end columns 8 and 8.
  fprintf(out, "%lu\t%lu\t%zu\t%zu\t%lu\t%zu\t%zu\t%.*s\t%.*s\n", file,
          number + (at >= line.continued ? 1 : 0), column_of(at) + 1,
          character_column_of(at) + 1,
          number + (last >= line.continued ? 1 : 0), column_of(last) + 2,
          character_column_of(last + 1) + 1, static_cast<int>(word.size()), word.data(),
          static_cast<int>(suggestions.size()), suggestions.data());
}

void write_typo_record(FILE* out, unsigned long file, std::string_view word,
                       std::string_view neighbour, unsigned long count) {
  // The leading "T" tells read_records this record apart from a word record, whose first field is
  // a file number.
  fprintf(out, "T\t%lu\t%.*s\t%.*s\t%lu\n", file,
          static_cast<int>(word.size()), word.data(),
          static_cast<int>(neighbour.size()), neighbour.data(), count);
}

namespace {

// Writes `text` as a JSON string. Bytes that are no UTF-8 (a file name in
// another charset) go as the Latin-1 character of the same value.
void put_json_string(std::string_view text, FILE* out) {
  putc('"', out);
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Quote and backslash get a backslash before them.
    if (c == '"' || c == '\\') {
      fprintf(out, "\\%c", c);
    } else if (c < 0x20 || c == 0x7f) {
      fprintf(out, "\\u%04x", c);
    } else if (c >= 0x80) {
      // The length of a well-formed UTF-8 character from here, or 0.
      size_t length = c >= 0xf0 && c < 0xf5 ? 4
                      : c >= 0xe0           ? 3
                      : c >= 0xc2 && c < 0xe0 ? 2
                                              : 0;
      // Every following byte must be a continuation byte inside the text; a sequence cut off at
      // the end falls back to one escaped byte.
      for (size_t k = 1; k < length; k++) {
        if (i + k >= text.size() || !continues_character(text[i + k])) {
          length = 0;
        }
      }
      if (length == 0) {
        fprintf(out, "\\u%04x", c);
      } else {
        fwrite(text.data() + i, 1, length, out);
        // Skips the rest of the character; the loop's own i++ steps past its last byte.
        i += length - 1;
      }
    } else {
      putc(c, out);
    }
  }
  putc('"', out);
}

// Splits the suggestions at ", " into a JSON array: "a, b" becomes ["a","b"], and an empty string
// becomes [].
void put_json_suggestions(const char* suggestions, FILE* out) {
  putc('[', out);
  std::string_view rest = suggestions;
  for (bool first = true; !rest.empty(); first = false) {
    const size_t comma = rest.find(", ");
    if (!first) {
      putc(',', out);
    }
    put_json_string(slice(rest, 0, comma), out);
    // With no comma left, the piece just written was the last one, and the loop ends.
    rest = comma == rest.npos ? std::string_view() : slice(rest, comma + 2);
  }
  putc(']', out);
}

// The entries of a catalogue's lines, for the file being written.
struct entries {
  // ULONG_MAX matches no file index, so the first lookup always fills the cache.
  unsigned long file = ULONG_MAX;
  unsigned long count = 0;
  // msgctxt and msgid are indexed by line number from 1, with slot 0 unused. A line past `count`
  // has no entry.
  const char** msgctxt = nullptr;
  const char** msgid = nullptr;
};

// Refills the cache when words[first] belongs to another file than the cached one. This needs the
// words grouped by file. The arrays span up to the highest line number among that file's following
// words.
void look_up_entries(const project_tool& tool, const reported_file* files,
                     const found_word* words, size_t count, size_t first,
                     entries* e) {
  // Without entries_of the cache stays at count 0, so every w.line <= e.count check fails and no
  // entry is read.
  if (tool.entries_of == nullptr || e->file == words[first].file) {
    return;
  }
  free(e->msgctxt);
  free(e->msgid);
  e->file = words[first].file;
  e->count = 0;
  for (size_t i = first; i < count && words[i].file == e->file; i++) {
    e->count = words[i].line > e->count ? words[i].line : e->count;
  }
  e->msgctxt = static_cast<const char**>(
      alloc_or_die((e->count + 1) * sizeof(char*)));
  e->msgid =
      static_cast<const char**>(alloc_or_die((e->count + 1) * sizeof(char*)));
  tool.entries_of(files[e->file].name, e->count, e->msgctxt + 1, e->msgid + 1);
}

// The kinds of report, as the machine-readable formats name them: the
// index of a word's kind is its rule's in a SARIF log.
const char* const kind_ids[] = {"unknown-word", "likely-typo"};

size_t kind_of(const found_word& w) {
  // 1 for a likely typo, 0 for an unknown word. The result indexes kind_ids and, in SARIF, the
  // rules array.
  return w.neighbour != nullptr ? 1 : 0;
}

// The message of a report line, as a single file's report words it.
void write_message(const found_word& w, FILE* out) {
  // Cast to int for the %.*s precision arguments.
  const int word_size = static_cast<int>(strlen(w.word));
  const int suggestions_size = static_cast<int>(strlen(w.suggestions));
  if (w.neighbour != nullptr) {
    write_likely_typo(w.word, w.neighbour, w.neighbour_count, w.suggestions,
                      out);
  } else if (suggestions_size == 0) {
    fprintf(out, _("unknown word \"%.*s\""), word_size, w.word);
  } else {
    fprintf(out, _("unknown word \"%.*s\"; suggestions: %.*s"), word_size,
            w.word, suggestions_size, w.suggestions);
  }
}

void write_text(const found_word* words, size_t count,
                const reported_file* files) {
  for (size_t i = 0; i < count; i++) {
    const found_word& w = words[i];
    // "name:line:column: " with the byte column from 1.
    printf("%s:%lu:%lu: ", files[w.file].name, w.line, w.column);
    write_message(w, stdout);
    putchar('\n');
  }
}

// Writes one JSON object per word, each on its own line.
void write_json(const found_word* words, size_t count,
                const reported_file* files, const project_tool& tool) {
  entries e;
  for (size_t i = 0; i < count; i++) {
    const found_word& w = words[i];
    look_up_entries(tool, files, words, count, i, &e);
    fputs("{\"file\":", stdout);
    put_json_string(files[w.file].name, stdout);
    printf(
        ",\"line\":%lu,\"column\":%lu,\"character_column\":%lu,"
        "\"end_line\":%lu,\"end_column\":%lu,\"end_character_column\":%lu,"
        "\"word\":",
        w.line, w.column, w.character_column, w.end_line, w.end_column,
        w.end_character_column);
    put_json_string(w.word, stdout);
    fputs(",\"suggestions\":", stdout);
    put_json_suggestions(w.suggestions, stdout);
    // The msgctxt and msgid keys appear only for tools with catalogue entries. They are null where
    // the word's line has no entry.
    if (tool.entries_of != nullptr) {
      const char* context = w.line <= e.count ? e.msgctxt[w.line] : nullptr;
      const char* msgid = w.line <= e.count ? e.msgid[w.line] : nullptr;
      fputs(",\"msgctxt\":", stdout);
      if (context != nullptr) {
        put_json_string(context, stdout);
      } else {
        fputs("null", stdout);
      }
      fputs(",\"msgid\":", stdout);
      if (msgid != nullptr) {
        put_json_string(msgid, stdout);
      } else {
        fputs("null", stdout);
      }
    }
    fputs(",\"language\":", stdout);
    if (files[w.file].language != nullptr) {
      put_json_string(files[w.file].language, stdout);
    } else {
      fputs("null", stdout);
    }
    printf(",\"kind\":\"%s\"", kind_ids[kind_of(w)]);
    if (w.neighbour != nullptr) {
      fputs(",\"neighbour\":", stdout);
      put_json_string(w.neighbour, stdout);
      // The neighbour fields are written only for likely typos.
      printf(",\"neighbour_count\":%lu", w.neighbour_count);
    }
    fputs("}\n", stdout);
  }
}

// Writes `path` as a URI reference: relative to the current directory
// where it lies below it, else a file URI; bytes outside the unreserved
// ones and "/" are percent-encoded.
void put_uri(const char* path, FILE* out) {
  char cwd[PATH_MAX];
  std::string_view rest = path;
  if (path[0] == '/') {
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      const size_t size = strlen(cwd);
      // The byte after the directory must be '/', so a current directory of /a does not claim
      // /ab/x. With a current directory of /src, "/src/doc/a.po" becomes "doc/a.po".
      if (strncmp(path, cwd, size) == 0 && path[size] == '/') {
        rest = path + size + 1;
      } else {
        fputs("file://", out);
      }
    } else {
      fputs("file://", out);
    }
  }
  while (rest.starts_with("./")) {
    rest.remove_prefix(2);
  }
  for (char c : rest) {
    if (is_ascii_letter(c) || is_digit(c) || strchr("-._~/", c) != nullptr) {
      putc(c, out);
    } else {
      // Percent-encodes in uppercase hex: a space becomes %20.
      fprintf(out, "%%%02X", static_cast<unsigned char>(c));
    }
  }
}

// FNV-1a over the fields, each followed by a zero byte.
void mix(unsigned long long* hash, const char* text) {
  // A missing field mixes in as an empty one, that is, just its zero byte.
  if (text == nullptr) {
    text = "";
  }
  // The terminating zero is mixed in too, so the fields ("ab", "c") hash differently from ("a",
  // "bc").
  for (const char* p = text;; p++) {
    *hash = (*hash ^ static_cast<unsigned char>(*p)) * 0x100000001b3ULL;
    if (*p == '\0') {
      break;
    }
  }
}

// The byte offsets in the file `name` at which lines 1 to `count` start.
long* line_starts(const char* name, unsigned long count) {
  // count + 2 slots, so starts[count + 1] exists: the loop writes it when line count ends.
  long* starts =
      static_cast<long*>(alloc_or_die((count + 2) * sizeof(long)));
  // Zeroed so that an unreadable file, or a line not reached, gives offset 0.
  for (unsigned long i = 0; i <= count + 1; i++) {
    starts[i] = 0;
  }
  FILE* file = fopen(name, "r");
  if (file == nullptr) {
    return starts;
  }
  unsigned long line = 1;
  long offset = 0;
  // Stops once line passes count. For "ab\ncd\n", starts[1] is 0 and starts[2] is 3.
  for (int c; line <= count && (c = getc(file)) != EOF;) {
    offset++;
    if (c == '\n') {
      starts[++line] = offset;
    }
  }
  fclose(file);
  return starts;
}

void write_sarif(const found_word* words, size_t count,
                 const reported_file* files, const project_tool& tool) {
  printf(
      "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\","
      "\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{"
      "\"name\":\"%s\",\"version\":\"%s\","
      "\"informationUri\":\"%s\",\"rules\":[",
      tool_name, TEXTMEND_VERSION, TEXTMEND_HOME_PAGE);
  // One row per kind, in kind_ids order: short description, full description and help.
  const char* const texts[][3] = {
      {_("Unknown word"),
       _("The spell checker knows no such word in the language of the text."),
       _("Correct the word, or add it to a word list given with -w when it "
         "is right.")},
      {_("Likely typo"),
       _("A rare word that the spell checker does not know, one edit away "
         "from a word that it accepts elsewhere in the same file."),
       _("Correct the word to the one named, unless it is meant; then add "
         "it to a word list given with -w.")}};
  for (size_t k = 0; k < 2; k++) {
    printf("%s{\"id\":\"%s\",\"shortDescription\":{\"text\":",
           k == 0 ? "" : ",", kind_ids[k]);
    put_json_string(texts[k][0], stdout);
    fputs("},\"fullDescription\":{\"text\":", stdout);
    put_json_string(texts[k][1], stdout);
    fputs("},\"help\":{\"text\":", stdout);
    put_json_string(texts[k][2], stdout);
    fputs("}}", stdout);
  }
  // SARIF columns are given in code points, so each region's columns are the character columns.
  // Bytes go separately, as byteOffset.
  fputs("]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[", stdout);
  entries e;
  long* starts = nullptr;
  unsigned long starts_file = ULONG_MAX;
  for (size_t i = 0; i < count; i++) {
    const found_word& w = words[i];
    look_up_entries(tool, files, words, count, i, &e);
    // Line offsets are read once per file. They cover up to the highest end line, since a word can
    // end on the line after its start.
    if (starts_file != w.file) {
      free(starts);
      unsigned long lines = 0;
      for (size_t k = i; k < count && words[k].file == w.file; k++) {
        lines = words[k].end_line > lines ? words[k].end_line : lines;
      }
      starts = line_starts(files[w.file].name, lines);
      starts_file = w.file;
    }
    // Line start plus byte column minus 1: column 5 of a line starting at byte 3 is byte 7.
    const long offset = starts[w.line] + static_cast<long>(w.column) - 1;
    // end_column already points one past the word, so end - offset is its byte length.
    const long end = starts[w.end_line] + static_cast<long>(w.end_column) - 1;
    printf("%s{\"ruleId\":\"%s\",\"ruleIndex\":%zu,\"level\":\"warning\","
           "\"message\":{\"text\":",
           i == 0 ? "" : ",", kind_ids[kind_of(w)], kind_of(w));
    char* message;
    size_t message_size;
    // The message is formatted into memory with the same wording as the text report, then escaped
    // as a JSON string.
    FILE* text = open_memstream(&message, &message_size);
    if (text == nullptr) {
      fatal(0, _("could not allocate memory"));
    }
    write_message(w, text);
    fclose(text);
    put_json_string(message, stdout);
    free(message);
    fputs("},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{"
          "\"uri\":\"",
          stdout);
    put_uri(files[w.file].name, stdout);
    printf(
        "\"},\"region\":{\"startLine\":%lu,\"startColumn\":%lu,"
        "\"endLine\":%lu,\"endColumn\":%lu,\"byteOffset\":%ld,"
        "\"byteLength\":%ld}}}]",
        w.line, w.character_column, w.end_line, w.end_character_column, offset,
        end > offset ? end - offset : 0);
    // The FNV-1a 64-bit offset basis.
    unsigned long long hash = 0xcbf29ce484222325ULL;
    mix(&hash, files[w.file].name);
    mix(&hash, w.line <= e.count ? e.msgctxt[w.line] : nullptr);
    mix(&hash, w.line <= e.count ? e.msgid[w.line] : nullptr);
    mix(&hash, w.word);
    // The fingerprint mixes no line number, so a word keeps its fingerprint when lines above it
    // are added or removed.
    printf(",\"partialFingerprints\":{\"textmendWord/v1\":\"%016llx\"}",
           hash);
    // Suggestions go in a properties bag only when there are any.
    if (w.suggestions[0] != '\0') {
      fputs(",\"properties\":{\"suggestions\":", stdout);
      put_json_suggestions(w.suggestions, stdout);
      putchar('}');
    }
    putchar('}');
  }
  fputs("]}]}\n", stdout);
  free(starts);
}

int by_text(const void* a, const void* b) {
  return strcmp(*static_cast<const char* const*>(a),
                *static_cast<const char* const*>(b));
}

void write_words(const found_word* words, size_t count) {
  const char** sorted =
      static_cast<const char**>(alloc_or_die((count + 1) * sizeof(char*)));
  for (size_t i = 0; i < count; i++) {
    sorted[i] = words[i].word;
  }
  if (count > 0) {
    qsort(sorted, count, sizeof *sorted, by_text);
  }
  for (size_t i = 0; i < count; i++) {
    // Sorting puts equal words side by side, so only the first of each run is printed.
    if (i == 0 || strcmp(sorted[i - 1], sorted[i]) != 0) {
      put_text(sorted[i], stdout);
      putchar('\n');
    }
  }
  free(sorted);
}

}  // namespace

void write_report(report_format format, const found_word* words, size_t count,
                  const reported_file* files, const project_tool& tool) {
  // Formats take the words as given: grouped by file, in run order.
  switch (format) {
  case report_format::text:
    write_text(words, count, files);
    break;
  case report_format::json:
    write_json(words, count, files, tool);
    break;
  case report_format::sarif:
    write_sarif(words, count, files, tool);
    break;
  case report_format::words:
    write_words(words, count);
    break;
  }
}
