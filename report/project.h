// What the parts of a project run share inside the report layer: the
// records a job writes for each word found, and the output formats made
// from them. Internal to the report layer.
#ifndef TEXTMEND_REPORT_PROJECT_H
#define TEXTMEND_REPORT_PROJECT_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "marking.h"
#include "report.h"

// Makes the report cycle whose pairing sink is `sink` count the lines of
// the file `index` of the job, `path`, from here on, and finish the likely
// typos of the file before it; `file_ops` marks a file of the job alone.
// A writer's sink is left be.
void start_reported_file(const check_sink& sink, unsigned long index,
                         const char* path, const report_ops& file_ops);

// Writes the record of `word`, flagged at byte `at` of the text of `line`,
// line `number` of the file `file` of the job: tab-separated, the file,
// the start line, byte and character columns from 1, the end line and
// the columns after the word's last character, the word and the
// suggestions.
void write_record(FILE* out, unsigned long file, unsigned long number,
                  const marked_line& line, size_t at, std::string_view word,
                  std::string_view suggestions);

// Writes the record of a likely typo of the file `file` of the job: "T",
// the file, the flagged word, its neighbour and the neighbour's count,
// tab-separated.
void write_typo_record(FILE* out, unsigned long file, std::string_view word,
                       std::string_view neighbour, unsigned long count);

// A word found, as read back from a record.
struct found_word {
  unsigned long file;  // the index of the file in the run
  unsigned long line, column, character_column;
  unsigned long end_line, end_column, end_character_column;
  const char* word;
  const char* suggestions;  // "a, b, c", or empty
  const char* neighbour;    // what a likely typo is one of, or null
  unsigned long neighbour_count;
};

// A file of the run as the output formats see it.
struct reported_file {
  const char* name;
  const char* language;  // or null
};

// Writes the words found, which stand grouped by file in the order of the
// run, to standard output in `format`.
void write_report(report_format format, const found_word* words, size_t count,
                  const reported_file* files, const project_tool& tool);

#endif  // TEXTMEND_REPORT_PROJECT_H
