// Reporting the words a spell checker flags: what a tool hands the report
// cycle, and the words a project accepts.
#ifndef TEXTMEND_REPORT_REPORT_H
#define TEXTMEND_REPORT_REPORT_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "marking.h"

// The words a project accepts: a flagged word listed here is not reported.
struct word_list {
  char** slots = nullptr;  // a word each, or null; a power of two of them
  size_t capacity = 0;
  size_t count = 0;
};
// Adds the words of the file `path`, one a line in UTF-8 ("#" starts a
// comment line; empty lines are skipped). Ends the run, naming the file,
// where it cannot be read.
void read_word_list(const char* path, word_list* list);
bool holds_word(const word_list& list, std::string_view word);

// A tool's marking, bound to its settings: mark reads `input`, hands each
// line to `sink` and closes `input` (see check_sink).
struct report_ops {
  void (*mark)(const void* settings, FILE* input, const check_sink& sink);
  const void* settings;
  const word_list* accepted = nullptr;
  bool typos_only = false;  // report the likely typos alone
};

// Runs the spell checker `child_argv` on the text of `target` ("-" for
// standard input) and writes one line on standard output for each word it
// flags: "NAME:LINE:COLUMN: MESSAGE". The file is only read. Every
// diagnostic from here on names the file. Returns whether any word was
// reported.
//
// A rare flagged word one edit away from a word that the checker accepts
// elsewhere in the file is reported as a likely typo of it (likely_typo.h):
// "likely typo "X" for "Y" (N times in this file)". With
// `ops.typos_only` nothing else is reported, and the result says whether a
// likely typo was. Finding them reads the file a third time.
//
// The cycle marks the file twice, once in a writer process that sends the
// text to the checker and once in this process to pair the checker's
// answers with the lines as they were sent, so that neither the text nor
// the answers are ever held whole. It rests on the marking's promise:
// marking a file twice gives the same lines, byte for byte.
bool run_report_cycle(const char* target, char** child_argv,
                      const report_ops& ops);

#endif  // TEXTMEND_REPORT_REPORT_H
