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
  // The report lines are records for a project run (see project.h), one
  // file after another, instead of the lines the user reads.
  bool records = false;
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
// likely typo was. Finding them counts the file's words while pairing, up
// to a fixed budget, and reads the file a third time beyond it.
//
// The cycle marks the file once, in a writer process that sends the text
// to the checker and keeps each marked line in a file without a name; this
// process reads the lines back from there to pair the checker's answers
// with them as they were sent, so that neither the text nor the answers
// are ever held in memory whole, and the pairing need not mark the file
// again after a checker that answers only at its end (aspell list).
bool run_report_cycle(const char* target, char** child_argv,
                      const report_ops& ops);

// Checking a whole project in one run: many files, each with its language.

enum class report_format { text, json, sarif, words };

// The options of report mode that name the files and shape the output,
// the same for both tools.
struct project_options {
  const char** targets = nullptr;  // -n, in the order given
  int target_count = 0;
  const char** word_lists = nullptr;  // -w, in the order given
  int word_list_count = 0;
  report_format format = report_format::text;
  bool format_given = false;
  long jobs = 0;  // -j; 0: as many as processors
};

// Makes room in `*options` for the options of a command line of `argc`
// arguments.
void prepare_project_options(int argc, project_options* options);
// Takes -n, -w, -j or --format with its argument; returns false for any
// other option. Ends the run on a bad -j or --format value.
bool take_project_option(int option, const char* argument,
                         project_options* options);
// Ends the run with a usage error that names `mistake` before the usage
// text that `usage(false)` prints.
[[noreturn]] void usage_mistake(const char* mistake, void (*usage)(bool asked));
// Judges the command line's project options: outside report mode a second
// -n, -w, -j and --format are mistakes; -n is needed; %l needs a file.
// Reads the word lists that do not depend on the language into
// `*accepted`.
void check_project_options(const project_options& options, bool report,
                           char** child_argv, void (*usage)(bool asked),
                           word_list* accepted);

// What both tools' command lines set for the run: the file, the program
// and the settings of report mode.
struct report_settings {
  const char* target = nullptr;   // -n: the first file named, "-" for stdio
  const char* program = nullptr;  // -p
  bool report = false;            // -r: report what a spell checker flags
  bool typos_only = false;        // -t: report the likely typos alone
  word_list accepted;             // -w: the words of the lists without %l
  project_options project;        // -n, -w, -j, --format
};

// Ends the reading of a tool's command line, whose program arguments
// start at `first_argument` (getopt's optind): -p is needed, -t needs -r,
// `mistake`, the tool's own (or null), is named, and the project options
// are judged by check_project_options, each failing with a usage error.
// Sets the target and returns the child's argument vector.
char** finish_command_line(int argc, char** argv, int first_argument,
                           const char* mistake, void (*usage)(bool asked),
                           report_settings* settings);

// What a tool adds to a project run.
struct project_tool {
  // Whether a file found in a directory named with -n is checked.
  bool (*takes_file)(const char* name);
  // The language of the file `path`, or null where none can be found.
  // Never ends the run.
  char* (*language_of)(const char* path);
  // For a catalogue: the entry each line of `path` belongs to, as its
  // msgctxt and msgid text (null where there is none), for lines 1 to
  // `count`. Null where the tool has no entries.
  void (*entries_of)(const char* path, unsigned long count,
                     const char** msgctxt, const char** msgid) = nullptr;
};

// Whether the run checks more than one file, a directory, a file whose
// language %l stands for, or writes anything but text: then it goes through
// run_project_report.
bool is_project_run(const project_options& options, char** child_argv);

// Checks every file that the options name with the checker `child_argv`,
// "%l" in its arguments and in the word lists standing for each file's
// language; the checker starts once for each language and job. Writes the
// report in the chosen format, grouped by file in the order given, and
// returns the exit status: 1 after any failure, else 2 where a word was
// reported, else 0. A failure in one file is named and the others go on.
int run_project_report(const project_options& options, char** child_argv,
                       const report_ops& ops, const project_tool& tool);

// Runs report mode as the command line `settings` asks: one file through
// run_report_cycle, else a project run. `ops` marks a file with the tool's
// settings; its words and -t are taken from `settings`. Returns the exit
// status: 1 after any failure, else 2 where a word was reported, else 0.
int run_report(const report_settings& settings, char** child_argv,
               report_ops ops, const project_tool& tool);

#endif  // TEXTMEND_REPORT_REPORT_H
