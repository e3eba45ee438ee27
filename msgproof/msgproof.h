// The PO tool: its settings, command line and the spellfile conversions.
#ifndef TEXTMEND_MSGPROOF_MSGPROOF_H
#define TEXTMEND_MSGPROOF_MSGPROOF_H

#include <stddef.h>
#include <stdio.h>

#include <string_view>

#include "marking.h"
#include "report.h"
#include "support.h"

struct po_options {
  bool filter = false;
  const char* language = nullptr;  // -l: hand over only this language
  bool strict = false;             // -s: unknown lines are fatal
  bool skip_msgid_words = false;   // -i: not words the msgid holds too
  bool check_fuzzy = false;        // -z: check fuzzy entries as well
  report_settings shared;  // -n (the PO files), -p, -r, -t, -w, -j, --format
};

// A project run's knowledge of catalogues (project_files.cc).
extern const project_tool po_project_tool;

// Sets the locale and the message domain, reads the options into `*options`
// and returns the child's argument vector. Answers -v and a bad command line
// itself, ending the process.
char** parse_po_command_line(int argc, char** argv, po_options* options);

// Writes the spellfile for the PO text in `input`: one line for each PO
// line, the translations handed over, everything else a marker. Copies every
// line to `copy` when given. Closes `input` (unless it is standard input),
// `copy` and `spellfile`.
void extract_translations(FILE* input, FILE* copy, FILE* spellfile, bool strict,
                          const char* language);

// Rebuilds the PO text from the untouched PO text `po` and the edited
// `spellfile`, writing it to `output`; closes all three. `strict` and
// `language` must be those of the extraction: every marker is held to the
// PO line it was made for, and a marker deleted, added, moved or changed
// into another ends the run.
void merge_translations(FILE* po, FILE* spellfile, FILE* output, bool strict,
                        const char* language);

// Hands the text of each line of the PO text in `input` to `sink`: the
// strings of the msgstr lines that the extraction hands over, with the
// keyword, the quotes and every escape blanked; nothing of a fuzzy entry,
// whose translation belongs to another msgid, unless `check_fuzzy`. With
// `skip_msgid_words`, the entry's msgid and msgid_plural text goes along as
// text whose words are not reported. Closes `input`.
struct mark_settings {
  bool strict = false;
  const char* language = nullptr;
  bool skip_msgid_words = false;
  bool check_fuzzy = false;
};
void mark_translations(FILE* input, const mark_settings& settings,
                       const check_sink& sink);

// The directives that a PO entry's format flag ("c-format") calls for, as
// MARK_ kinds; 0 for any other flag.
unsigned format_marks(std::string_view flag);

// How an entry's translation marks accelerators: the marker (_, &, ~ or
// none) and whether it writes keys in parentheses, as in "(K)ommentar".
struct accelerator_rule {
  char marker = '\0';
  bool parenthesized_keys = false;
};
// The rule for the translation of `msgid` (its lines from the first
// quote): the header's X-Accelerator-Marker where it names one, else a _, &
// or ~ that a short msgid, a label, uses once as an accelerator and not as
// part of a name (PASS_MAX_DAYS, AT&T, _emphasis_); keys in parentheses
// where the msgid writes one.
accelerator_rule decide_accelerators(std::string_view msgid,
                                     char header_marker);
// Takes the accelerator markers and the parentheses of keys out of the
// `*size` bytes at `text`, so that the checker reads the word whole, and
// gives each byte left its column of the file in `columns`: from `from`
// where that is not null, else its own offset. A marker stays where the
// name it is in stands in the msgid as it is (fnmatch_init, POSIXLY_CORRECT
// in quotation of its own). Returns whether anything was taken out.
bool take_out_accelerators(char* text, size_t* size,
                           const accelerator_rule& rule,
                           std::string_view msgid, const size_t* from,
                           size_t* columns);

// Copies `line` from its first double quote at or after `from` on to `out`,
// leaving only the text inside string literals: every other byte, the
// quotes and both bytes of each escape become spaces but for an escaped
// quote, which stays beside the word it quotes (before it where it opens
// the quotation, after it where it closes it), and the second backslash of
// an escaped backslash, which starts a roff escape; the newline is left
// out. `out` must hold the line's length. Returns the length of the copy.
size_t blank_all_but_strings(std::string_view line, size_t from, char* out);

// What the extraction has seen of the PO file so far, carried from line to
// line.
struct po_state {
  bool in_msgid = false;   // a string line continues a msgid
  bool has_msgid = false;  // the current message's msgid is not empty
  bool in_msgstr = false;  // a string line continues a msgstr
  bool selected = false;   // the current msgstr carries the language
};

// Classifies the PO line whose text after the leading blanks is `rest`, as
// the extraction and the merge both see it, and moves `*state` on. Returns
// the first character of the spellfile line that stands for it:
//   '#' comment, '>' msgid, msgid_plural or msgctxt line, ']' a string line
//   that continues one of those or a msgstr not handed over, ')' a msgstr
//   line not handed over, '+' a msgstr line handed over (it holds a double
//   quote), '"' a string line that continues a handed-over msgstr, '\n' an
//   empty or blank line, '?' an unrecognised line.
char classify_po_line(std::string_view rest, po_state* state,
                      const char* language);

// Whether the spellfile line for a PO line of `kind` is a marker that the
// merge holds to that line; the spellfile carries the others itself.
inline bool is_marker_kind(char kind) {
  return kind == '#' || kind == '>' || kind == ']' || kind == ')' ||
         kind == '+';
}

// Whether `text`, from its first double quote on, is one or more PO string
// literals separated by blanks, up to the end of the line.
bool is_string_run(std::string_view text);

// Copies `text` to `out`, ending the string literal after an escape such as
// \n that a letter follows and starting a new one, so that a spell checker
// sees the word apart from the escape. `out` must hold twice the length of
// `text` plus one.
// Returns the length of the copy.
size_t split_after_escapes(std::string_view text, char* out);

// Undoes split_after_escapes: joins adjacent literals on one line. `out`
// must hold the length of `text` plus one.
// Returns the length of the copy.
size_t join_split_strings(std::string_view text, char* out);

// The line without its leading blanks, on which its kind is judged.
inline std::string_view skip_blanks(std::string_view line) {
  size_t blanks = 0;
  while (blanks < line.size() &&
         (line[blanks] == ' ' || line[blanks] == '\t')) {
    blanks++;
  }
  line.remove_prefix(blanks);
  return line;
}

// The offset of the first double quote in `line` from offset `from` on, or
// npos. On the lines looked at it stands right after a keyword or at the
// start, where a plain loop finds it sooner than a library call.
inline size_t find_quote(std::string_view line, size_t from = 0) {
  for (size_t at = from; at < line.size(); at++) {
    if (line[at] == '"') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Ends the run, quoting `line`, an unrecognised line of the PO file that
// strict mode refuses.
[[noreturn]] void refuse_unknown_line(std::string_view line);

// A copy of `line` without its newline, for quoting the line in a
// diagnostic.
const char* without_newline(std::string_view line);

#endif  // TEXTMEND_MSGPROOF_MSGPROOF_H
