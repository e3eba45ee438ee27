// Likely typos: flagged words one edit away from a word that the checker
// accepts elsewhere in the same file. Internal to the report layer.
#ifndef TEXTMEND_REPORT_LIKELY_TYPO_H
#define TEXTMEND_REPORT_LIKELY_TYPO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string_view>

#include "report.h"

// How a flagged word differs from its neighbour, best first: a letter
// added or taken away at the end (letzt, letzte), elsewhere (l'orde,
// l'ordre), case alone (kleinbuchstaben, Kleinbuchstaben), two neighbours
// swapped, one letter replaced. Letters are characters of UTF-8, not bytes.
enum class word_edit { none, at_end, inside, case_alone, swap, replace };
word_edit classify_edit(std::string_view flagged, std::string_view neighbour);

// Whether a word flagged this often (`flagged` times in the file) may be
// taken for a typo at all: letters enough, not all in capitals (a heading,
// an acronym), and rare.
bool may_be_typo(std::string_view word, unsigned long flagged);

struct typo_neighbour {
  size_t text = 0;  // in the arena
  size_t size = 0;
  unsigned long count = 0;  // of its occurrences in the file
  word_edit edit = word_edit::none;
  bool from_tail = false;  // one edit from the flagged word's tail
};

struct flagged_word {
  size_t text = 0;  // in the arena
  size_t size = 0;
  size_t tail = 0;  // where it goes on after an elision (l'opton), or 0
  unsigned long flagged = 0;  // times the checker flagged it
  size_t suggestions = 0;     // the checker's first list, in the arena
  size_t suggestions_size = 0;
  unsigned context = 0;        // WORD_BESIDE_* of every place it stands
  bool tail_accepted = false;  // the tail stands unflagged in the file
  bool candidate = false;      // may be a typo, so its neighbours are counted
  typo_neighbour* neighbours = nullptr;
  size_t neighbour_count = 0;
  size_t neighbour_capacity = 0;
  long chosen = -1;  // the neighbour it is a likely typo of, or -1
};

// A report line of a flagged word, in the held-back report.
struct noted_report_line {
  long start = 0;          // of the line
  long message = 0;        // of the message after "NAME:LINE:COLUMN: "
  size_t word = 0;         // in likely_typos::words
  size_t suggestions = 0;  // bytes of suggestions that end the line
};

// What the pairing learns of the flagged words, and what the further
// reading of the file makes of it. Grows with the flagged words, not with
// the text.
struct likely_typos {
  char* arena = nullptr;
  size_t arena_size = 0;
  size_t arena_capacity = 0;
  flagged_word* words = nullptr;
  size_t word_count = 0;
  size_t word_capacity = 0;
  size_t* word_slots = nullptr;  // a word's index + 1, or 0
  size_t word_slot_capacity = 0;
  // The symmetric-deletion index over the candidates: each candidate, each
  // form of it with one character taken away, and the form with its first
  // letter small.
  struct key {
    uint64_t hash = 0;  // see form_hash
    size_t text = 0;    // in the arena
    size_t size = 0;
    size_t word = 0;
    unsigned char kind = 0;  // 0 the word, 1 a deletion, 2 folded case
    bool from_tail = false;  // made from the word's tail
    bool used = false;
  };
  key* keys = nullptr;
  size_t key_capacity = 0;
  unsigned long long lengths = 0;  // bit n: a candidate of n +- 1 letters
  noted_report_line* lines = nullptr;
  size_t line_count = 0;
  size_t line_capacity = 0;
  // The words of the file as the pairing reads them, each with the times
  // it stands there, while a fixed budget holds them: then the file need
  // not be read again to count the neighbours.
  struct tallied_word {
    uint64_t hash = 0;  // see form_hash
    uint32_t text = 0;  // in tally_text
    uint32_t size = 0;
    unsigned long count = 0;  // 0: a free slot
  };
  tallied_word* tally = nullptr;
  size_t tally_capacity = 0;
  size_t tally_count = 0;
  char* tally_text = nullptr;
  size_t tally_text_size = 0;
  size_t tally_text_capacity = 0;
  bool tally_overflowed = false;  // the budget was exceeded
};

// What stands beside a flagged word tells a name or a part of a word from
// a word of the text.
// A symbol of a name or a path (/ < > _ = $ ...), or a full stop directly
// before a letter: file.ext, dpkg/info. Never a typo.
inline constexpr unsigned WORD_BESIDE_SYMBOL = 1 << 0;
// A hyphen with a blank on its other side: a part of a compound that a
// later word completes (Komprimierungs- und, Ein- und -ausgabe). Never a
// typo.
inline constexpr unsigned WORD_BESIDE_OPEN_HYPHEN = 1 << 1;
// Quotes, or a hyphen joining it to another word: a name is quoted and
// compounds keep a name's case (»status«, update-alternatives). Never a
// typo in case alone.
inline constexpr unsigned WORD_BESIDE_QUOTE_OR_JOIN = 1 << 2;
// The text the word's line translates holds it too: an English term or a
// name the translation copies (text, start, less), never a typo.
inline constexpr unsigned WORD_IN_SOURCE = 1 << 3;
// The WORD_BESIDE_* flags of the word of `size` bytes at `text[at]`.
unsigned word_context(std::string_view text, size_t at, size_t size);

// Notes a word the checker flagged at `at` in `line`'s marked text,
// reported or not, with its suggestions ("a, b, c"; empty in the list
// protocol).
void note_flagged_word(likely_typos* t, const marked_line& line, size_t at,
                       std::string_view word, std::string_view suggestions);
// Notes the report line of `word` at `start` in the held-back report, its
// message at `message`, its last `suggestions` bytes the suggestions.
void note_report_line(likely_typos* t, std::string_view word, long start,
                      long message, size_t suggestions);

// Counts the words of `text`, a marked line as the pairing reads it.
void tally_words(likely_typos* t, std::string_view text);

// Counts the accepted words one edit from a candidate and chooses each
// candidate's neighbour. The words come from the tally where it holds them
// all; else the file is read from `descriptor` (rewound first) through
// `ops.mark` once more. `descriptor`, which may be -1 where the tally holds
// every word, is closed by the time it returns; `name` names the file in
// diagnostics.
void find_likely_typos(likely_typos* t, const report_ops& ops, int descriptor,
                       const char* name);

// Writes the message of a likely typo: `word` for `neighbour`, which stands
// `count` times in the file, with the checker's suggestions if any.
void write_likely_typo(std::string_view word, std::string_view neighbour,
                       unsigned long count, std::string_view suggestions,
                       FILE* out);

// Where the report line at `start` (`line`, its newline included) reports a
// likely typo, writes it as such to `out` and returns true.
bool show_likely_typo(const likely_typos& t, long start, std::string_view line,
                      FILE* out);

// Hands `found` each likely typo chosen: the word, the neighbour and how
// often the neighbour stands in the file.
void for_each_likely_typo(const likely_typos& t,
                          void (*found)(void* context, std::string_view word,
                                        std::string_view neighbour,
                                        unsigned long count),
                          void* context);

void free_likely_typos(likely_typos* t);

#endif  // TEXTMEND_REPORT_LIKELY_TYPO_H
