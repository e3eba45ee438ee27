// Pairing a spell checker's answers, in either protocol, with the text
// sent to it, and placing each flagged word in the line it was read from.
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "checker_protocol.h"

namespace {

bool is_ascii_punctuation(char c) {
  return c > ' ' && c < 0x7f && !is_ascii_letter(c) && !is_digit(c);
}

// Whether `c` at the edge of a word joins it to letters beside it, as the
// hyphen of "presse-" would in "presse-papiers": a checker that flags the
// word with it did not read it there.
bool binds_letters(char c) {
  return is_ascii_letter(c) || c == '-' || c == '\'';
}

// The size of the UTF-8 character at `at` of `text`, or 0 where the bytes
// there are no whole character (a text in another charset).
size_t character_size(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const size_t size = lead < 0x80 ? 1 : lead < 0xc2 ? 0 : lead < 0xe0 ? 2
                      : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
  if (size == 0 || text.size() - at < size) {
    return 0;
  }
  for (size_t i = 1; i < size; i++) {
    if (!continues_character(text[at + i])) {
      return 0;
    }
  }
  return size;
}

// Whether the character at `at` of `text` is a letter of any script or a
// digit, as a whole UTF-8 character.
bool letter_or_digit_at(std::string_view text, size_t at) {
  return (starts_letter(text[at]) || is_digit(text[at])) &&
         character_size(text, at) > 0;
}

}  // namespace

size_t find_whole_word(std::string_view text, std::string_view word,
                       size_t from) {
  if (word.empty()) {
    return std::string_view::npos;
  }
  const bool letter_first = binds_letters(word.front());
  const bool letter_last = binds_letters(word.back());
  for (size_t at = text.find(word, from); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((!letter_first || at == 0 || !is_ascii_letter(text[at - 1])) &&
        (!letter_last || end == text.size() || !is_ascii_letter(text[end]))) {
      return at;
    }
  }
  return std::string_view::npos;
}

namespace {

// Before the buffer of the checker's output runs dry, lets the output
// gather for a moment where none is waiting. A checker of the pipe protocol
// flushes its output after every line; were this process asleep in read(),
// each of those writes would have to wake it, which costs the checker about
// a third of its own time. Sleeping instead of waiting for each line, this
// process takes the answers a pipe-load at a time.
void wait_for_answers(FILE* stream) {
  if (!buffered_input(stream).empty()) {
    return;
  }
  pollfd ready = {fileno(stream), POLLIN, 0};
  if (ready.fd >= 0 && poll(&ready, 1, 0) == 0) {
    usleep(1000);
  }
}

// The next line of the checker's output without its newline; false at the
// end of the output.
bool next_answer(checker_answers* a, std::string_view* line) {
  wait_for_answers(a->reader.stream);
  *line = next_line(&a->reader);
  if (line->empty()) {
    return false;
  }
  if (line->back() == '\n') {
    line->remove_suffix(1);
  }
  return true;
}

[[noreturn]] void no_checker_answer(const checker_answers& a,
                                    std::string_view line) {
  fatal(0, _("%s gave an answer that is no spell checker's:\n%.*s"), a.program,
        static_cast<int>(line.size()), line.data());
}

// Refuses `word`, which line `line` (from 1) of the file does not hold
// where the checker's answers place it.
[[noreturn]] void misplaced_word(const checker_answers& a, unsigned long line,
                                 std::string_view word) {
  fatal(0, _("%s flagged a word that line %lu does not hold:\n%.*s"),
        a.program, line, static_cast<int>(word.size()), word.data());
}

[[noreturn]] void answers_ended(const checker_answers& a) {
  fatal(0, _("%s ended its output before answering every line"), a.program);
}

// List protocol: the next flagged word, skipping the empty lines that some
// checkers put between the words; false at the end of the output. A word
// held back by peek_listed_word comes first.
bool next_listed_word(checker_answers* a, std::string_view* word) {
  if (!a->held.empty()) {
    *word = a->held;
    a->held = {};
    return true;
  }
  while (next_answer(a, word)) {
    if (word->empty()) {
      continue;
    }
    for (const char c : *word) {
      if (is_blank(c) || c == '^') {
        no_checker_answer(*a, *word);
      }
    }
    return true;
  }
  return false;
}

// List protocol: the next flagged word, left to be taken by
// next_listed_word; empty at the end of the output.
std::string_view peek_listed_word(checker_answers* a) {
  std::string_view word;
  if (a->held.empty() && next_listed_word(a, &word)) {
    a->held = word;
    a->held_line = a->line_number;
  }
  return a->held;
}

// Tells the protocol by the first line of output: the pipe protocol opens
// with a banner, a list of words with the end words of the prelude, which
// a checker that lists every word it does not know must list.
void learn_protocol(checker_answers* a) {
  if (a->protocol != checker_protocol::unknown) {
    return;
  }
  std::string_view line;
  const bool any = next_answer(a, &line);
  if (any && line.starts_with("@(#)")) {
    a->protocol = checker_protocol::pipe;
    // The answer to the probe, whatever it is, up to its empty line.
    do {
      if (!next_answer(a, &line)) {
        answers_ended(*a);
      }
    } while (!line.empty());
    return;
  }
  a->protocol = checker_protocol::list;
  bool first = any && !line.empty();
  for (const std::string_view end : end_words) {
    if (!first && !next_listed_word(a, &line)) {
      fatal(0,
            _("%s did not list the made-up word \"%.*s\" that ends every "
              "line sent to it, so the words it lists cannot be placed"),
            a->program, static_cast<int>(end.size()), end.data());
    }
    first = false;
    if (line != end) {
      no_checker_answer(*a, line);
    }
  }
  // A checker that reads UTF-8 lists the probe whole; one that reads bytes
  // lists pieces of it, or nothing, before the end word that follows it.
  int words = 0;
  a->reads_utf8 = true;
  while (next_listed_word(a, &line) && line != end_words[1]) {
    a->reads_utf8 = a->reads_utf8 && ++words == 1 && line == utf8_probe;
  }
  a->reads_utf8 = a->reads_utf8 && words == 1;
}

// Where `word` stands in `piece` from `from` on as a word of its own, by
// the letters of any script: not inside a longer word (as "l" stands in
// "línea" for a checker that reads bytes). Returns npos where it does not.
size_t find_own_word(std::string_view piece, std::string_view word,
                     size_t from) {
  for (size_t at = find_whole_word(piece, word, from);
       at != std::string_view::npos;
       at = find_whole_word(piece, word, at + 1)) {
    const bool letter_before =
        at > 0 && starts_letter(piece[previous_character(piece, at)]);
    const size_t end = at + word.size();
    const bool letter_after = end < piece.size() && starts_letter(piece[end]);
    if (!letter_before && !letter_after) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Hands the word flagged at `at` of the line to the caller, whole: some
// checkers take punctuation before or after a word into it ("...Dtaei",
// "Okulr..", "void'"), and one whose alphabet lacks a letter flags the
// piece of the word before or after it ("GRÖ" of "GRÖẞE", "oczko" of
// "Kłoczko"), which the file does not hold as a word. A word with a digit
// is no word a checker can mend.
void hand_out(checker_answers* a, size_t at, std::string_view word,
              std::string_view suggestions) {
  while (!word.empty() && is_ascii_punctuation(word.front())) {
    word.remove_prefix(1);
    at++;
  }
  while (!word.empty() && is_ascii_punctuation(word.back())) {
    word.remove_suffix(1);
  }
  const std::string_view line = a->line;
  bool letters = false;
  for (size_t i = at; i < at + word.size(); i++) {
    letters = letters || starts_letter(line[i]);
  }
  if (!letters) {
    return;  // "-", "'", "1000": no word
  }
  size_t begin = at;
  while (begin > 0 &&
         letter_or_digit_at(line, previous_character(line, begin))) {
    begin = previous_character(line, begin);
  }
  size_t end = at + word.size();
  while (end < line.size() && letter_or_digit_at(line, end)) {
    end += character_size(line, end);
  }
  if (begin < a->handed_end) {
    return;  // another piece of a word already handed out
  }
  a->handed_end = end;
  for (size_t i = begin; i < end; i++) {
    if (is_digit(line[i])) {
      return;  // MD5, ext4, 0A: a name or a number, no word to mend
    }
  }
  if (begin != at || end != at + word.size()) {
    suggestions = {};  // they mend the piece, not the word
  }
  a->flagged(a->context, begin, slice(line, begin, end - begin), suggestions);
}

// Whether `word` stands in `text` at `at`. (No substr: the tools do without
// the C++ runtime, which its exception would pull in.)
bool stands_at(std::string_view text, size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() &&
         memcmp(text.data() + at, word.data(), word.size()) == 0;
}

// Where, in `piece`, the word that a checker places at `offset` stands:
// the offset counts what is sent before the piece, in bytes or in
// characters as checkers differ. Where only one of the two finds the word,
// the checker's way of counting is learnt from it, and decides where both
// find it at different places. Returns npos when the word is at neither
// place.
size_t locate(checker_answers* a, std::string_view piece,
              std::string_view word, size_t offset) {
  if (offset < piece_prefix.size()) {
    return std::string_view::npos;
  }
  const size_t by_bytes = offset - piece_prefix.size();
  size_t by_characters = 0;
  for (size_t characters = 0;
       characters < by_bytes && by_characters < piece.size(); characters++) {
    do {
      by_characters++;
    } while (by_characters < piece.size() &&
             (piece[by_characters] & 0xc0) == 0x80);
  }
  const bool bytes = stands_at(piece, by_bytes, word);
  const bool characters = stands_at(piece, by_characters, word);
  if (bytes && characters) {
    return a->offsets == offset_unit::characters ? by_characters : by_bytes;
  }
  if (bytes || characters) {
    a->offsets = bytes ? offset_unit::bytes : offset_unit::characters;
    return bytes ? by_bytes : by_characters;
  }
  return std::string_view::npos;
}

// Pipe protocol: reads the answer to `piece`, which starts at byte `start`
// of its line, up to its empty line, and hands out what it flags.
void pair_piece_answer(checker_answers* a, std::string_view piece,
                       size_t start) {
  const std::string_view end = end_word_for(piece);
  std::string_view line;
  bool apart = false;
  for (;;) {
    if (!next_answer(a, &line)) {
      answers_ended(*a);
    }
    const answer_line answer = parse_answer_line(line);
    if (answer.kind == answer_line::malformed) {
      no_checker_answer(*a, line);
    }
    if (answer.kind == answer_line::end && ends_apart(piece) && !apart) {
      apart = true;  // the answer to the end word's own line follows
      continue;
    }
    if (answer.kind == answer_line::end) {
      return;
    }
    if (answer.kind != answer_line::flagged) {
      continue;
    }
    const std::string_view word = answer.word;
    const size_t offset = answer.offset;
    const std::string_view suggestions = answer.suggestions;
    if (word == end) {
      continue;  // a checker that did not take the prelude's word
    }
    const size_t at = locate(a, piece, word, offset);
    if (at == std::string_view::npos) {
      misplaced_word(*a, a->line_number, word);
    }
    hand_out(a, start + at, word, suggestions);
  }
}

// List protocol: hands out the words listed for the piece, each at its
// next whole occurrence in it. Those of a piece sent with an end word come
// up to that word. A plain piece is sent without one: the checker reads
// each of its words as the word it is wherever it stands, so a word it
// lists stands at its next occurrence in the piece if it stands there at
// all, and the first listed word that does not belongs to a later piece.
void pair_piece_list(checker_answers* a, std::string_view piece,
                     size_t start) {
  size_t from = 0;
  std::string_view word;
  if (is_plain(piece)) {
    while (!(word = peek_listed_word(a)).empty()) {
      const size_t at = a->reads_utf8 ? find_own_word(piece, word, from)
                                      : find_whole_word(piece, word, from);
      if (at == std::string_view::npos) {
        return;
      }
      a->held = {};
      from = at + word.size();
      hand_out(a, start + at, word, {});
    }
    return;
  }
  const std::string_view end = end_word_for(piece);
  for (;;) {
    if (!next_listed_word(a, &word)) {
      answers_ended(*a);
    }
    if (word == end) {
      return;
    }
    const size_t at = find_whole_word(piece, word, from);
    if (at == std::string_view::npos) {
      misplaced_word(*a, a->line_number, word);
    }
    from = at + word.size();
    hand_out(a, start + at, word, {});
  }
}

}  // namespace

void pair_answers(checker_answers* a, std::string_view text) {
  a->line_number++;
  a->line = text;
  a->handed_end = 0;
  size_t at = 0;
  std::string_view piece;
  while (next_piece(text, &at, &piece)) {
    learn_protocol(a);
    const size_t start = static_cast<size_t>(piece.data() - text.data());
    if (a->protocol == checker_protocol::pipe) {
      pair_piece_answer(a, piece, start);
    } else {
      pair_piece_list(a, piece, start);
    }
  }
}

void finish_answers(checker_answers* a) {
  learn_protocol(a);
  if (!a->held.empty()) {
    misplaced_word(*a, a->held_line, a->held);
  }
  std::string_view line;
  while (next_answer(a, &line)) {
    if (line.empty()) {
      continue;
    }
    if (a->protocol == checker_protocol::list) {
      misplaced_word(*a, a->line_number, line);
    }
    no_checker_answer(*a, line);
  }
}

