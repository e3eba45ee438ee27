// Speaking to a spell checker: the lines sent to it, and its answers in
// either protocol paired with the text sent and placed in it.
#include <poll.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <array>

#include "report.h"

namespace {

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_punctuation(char c) {
  return c > ' ' && c < 0x7f && !is_ascii_letter(c) && !(c >= '0' && c <= '9');
}

// Whether `c` at the edge of a word joins it to letters beside it, as the
// hyphen of "presse-" would in "presse-papiers": a checker that flags the
// word with it did not read it there.
bool binds_letters(char c) {
  return is_ascii_letter(c) || c == '-' || c == '\'';
}

}  // namespace

bool next_piece(std::string_view text, size_t* at, std::string_view* piece) {
  size_t start = *at;
  while (start < text.size() && is_blank(text[start])) {
    start++;
  }
  if (start == text.size()) {
    *at = start;
    return false;
  }
  size_t end = text.size();
  if (end - start > max_piece) {
    // Cut at the last blank that keeps the piece within bounds, else (one
    // word longer than that) between two characters.
    end = start + max_piece;
    size_t blank = end;
    while (blank > start && !is_blank(text[blank])) {
      blank--;
    }
    if (blank > start) {
      end = blank;
    } else {
      while (end > start + 1 && (text[end] & 0xc0) == 0x80) {
        end--;
      }
    }
  }
  *piece = {text.data() + start, end - start};
  *at = end;
  return true;
}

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

std::string_view end_word_for(std::string_view piece) {
  for (const std::string_view word : end_words) {
    if (piece.find(word) == std::string_view::npos) {
      return word;
    }
  }
  // Only a text made to hold both does; the pairing then refuses what it
  // cannot tell apart rather than misplace a word.
  return end_words[0];
}

void send_prelude(FILE* work) {
  for (const std::string_view word : end_words) {
    put_bytes("@", 1, work);
    put_bytes(word.data(), word.size(), work);
    put_bytes("\n", 1, work);
  }
  // Checked as text: a checker that reads bytes may refuse it as a word
  // to accept.
  put_bytes("^  ", 3, work);
  put_bytes(utf8_probe.data(), utf8_probe.size(), work);
  put_bytes(" ", 1, work);
  put_bytes(end_words[1].data(), end_words[1].size(), work);
  put_bytes("\n", 1, work);
}

namespace {

// How is_plain sees a character: a letter, punctuation that may stand
// before or after the letters of a word, or anything else.
enum class glyph { letter, edge, other };

// The class of each ASCII byte. Not digits, which checkers read with
// letters in many ways, nor what makes aspell take a word for part of an
// address: . / @ : (a full stop only after the letters).
constexpr std::array<glyph, 128> ascii_glyphs = [] {
  std::array<glyph, 128> glyphs{};
  for (size_t c = 0; c < glyphs.size(); c++) {
    glyphs[c] = is_ascii_letter(static_cast<char>(c)) ? glyph::letter
                                                      : glyph::other;
  }
  for (const char c : std::string_view("!\"#$%&'()*+,;<=>?[]^_`{|}~-")) {
    glyphs[static_cast<size_t>(c)] = glyph::edge;
  }
  return glyphs;
}();

// The class of the character at `at`, whose size goes to `*size`.
glyph glyph_at(std::string_view piece, size_t at, size_t* size) {
  const char c = piece[at];
  const unsigned char lead = static_cast<unsigned char>(c);
  *size = 1;
  if (lead >= 0x80) {
    while (at + *size < piece.size() && (piece[at + *size] & 0xc0) == 0x80) {
      (*size)++;
    }
    // U+0080 to U+00BF and U+2000 to U+2FFF: guillemets, quotation marks,
    // dashes and other punctuation; the rest, letters of some script.
    return lead == 0xc2 || lead == 0xe2 ? glyph::edge : glyph::letter;
  }
  return ascii_glyphs[lead];
}

}  // namespace

namespace {

// is_plain as an automaton over bytes: where it is in a word, by the class
// of each byte. A byte that continues a UTF-8 character leaves it where
// the character's first byte took it.
enum plain_state : unsigned char { outside, before, letters, after, mixed };
enum byte_class : unsigned char { blank, letter, edge, stop, other, further };

constexpr std::array<byte_class, 256> byte_classes = [] {
  std::array<byte_class, 256> classes{};
  for (size_t c = 0; c < classes.size(); c++) {
    if (c < 0x80) {
      const glyph g = ascii_glyphs[c];
      classes[c] = g == glyph::letter ? letter
                   : g == glyph::edge ? edge
                                      : other;
    } else if (c < 0xc0) {
      classes[c] = further;
    } else {
      // Letters beyond Latin-1 make a piece that is not plain: a checker
      // whose alphabet lacks one (ẞ, ł) breaks the word there and lists a
      // piece of it, which only the end word keeps on its line.
      classes[c] = c == 0xc2 || c == 0xe2 ? edge : c == 0xc3 ? letter : other;
    }
  }
  classes[' '] = classes['\t'] = blank;
  classes['.'] = stop;
  return classes;
}();

constexpr plain_state next_state[4][6] = {
    // blank    letter   edge    stop    other  further
    {outside, letters, before, mixed, mixed, outside},  // outside
    {outside, letters, before, mixed, mixed, before},   // before
    {outside, letters, after, after, mixed, letters},   // letters
    {outside, mixed, after, after, mixed, after},       // after
};

// Whether each of the 8 bytes of `word` is an ASCII letter, a space or a
// byte of a UTF-8 letter of Latin-1 (its lead byte 0xc3, or a byte that
// continues a character), found for all 8 at once.
bool letters_or_spaces(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101;
  constexpr uint64_t high = 0x8080808080808080;
  constexpr uint64_t low = ~high;
  // The bytes that are 0 in `y`, exactly.
  const auto zero_bytes = [](uint64_t y) {
    return ~(((y & low) + low) | y) & high;
  };
  // Lead bytes (0xc0 and above) have their two high bits set.
  const uint64_t leads = word & (word << 1) & high;
  if ((leads & ~zero_bytes(word ^ (ones * 0xc3))) != 0) {
    return false;
  }
  // Lower case, so that an ASCII letter is a byte between 0x60 and 0x7b; a
  // space stays 0x20, which no letter becomes.
  const uint64_t x = word | (ones * 0x20);
  const uint64_t letters = (ones * (127 + 0x7b) - (x & low)) & ~x &
                           ((x & low) + ones * (127 - 0x60)) & high;
  const uint64_t spaces = zero_bytes(x ^ (ones * 0x20));
  return (letters | spaces | (word & high)) == high;
}

}  // namespace

bool is_plain(std::string_view piece) {
  plain_state state = outside;
  size_t at = 0;
  while (at < piece.size()) {
    // Runs of letters and spaces, most of a text, 8 bytes at a time;
    // the rest byte by byte up to the next blank.
    uint64_t word;
    if (piece.size() - at >= 8 && (state != after || piece[at] == ' ') &&
        (memcpy(&word, piece.data() + at, 8), letters_or_spaces(word))) {
      state = piece[at + 7] == ' ' ? outside : letters;
      at += 8;
      continue;
    }
    do {
      const unsigned char c = static_cast<unsigned char>(piece[at++]);
      state = next_state[state][byte_classes[c]];
      if (state == mixed) {
        return false;
      }
    } while (at < piece.size() && state != outside);
  }
  return true;
}

void send_pieces(std::string_view text, FILE* work) {
  size_t at = 0;
  std::string_view piece;
  while (next_piece(text, &at, &piece)) {
    put_bytes("^  ", 3, work);
    put_bytes(piece.data(), piece.size(), work);
    if (!is_plain(piece)) {
      const std::string_view end = end_word_for(piece);
      put_bytes(" ", 1, work);
      put_bytes(end.data(), end.size(), work);
    }
    put_bytes("\n", 1, work);
  }
}

namespace {

// What is sent before each piece: "^  ".
constexpr size_t piece_prefix = 3;

// Before the buffer of the checker's output runs dry, lets the output
// gather for a moment where none is waiting. A checker of the pipe protocol
// flushes its output after every line; were this process asleep in read(),
// each of those writes would have to wake it, which costs the checker about
// a third of its own time. Sleeping instead of waiting for each line, this
// process takes the answers a pipe-load at a time.
void wait_for_answers(FILE* stream) {
#if defined(__GLIBC__)
  if (stream->_IO_read_ptr != stream->_IO_read_end) {
    return;
  }
#endif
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

// The start of the character before byte `at` of `text`.
size_t previous_character(std::string_view text, size_t at) {
  while (at > 0 && (text[--at] & 0xc0) == 0x80) {
  }
  return at;
}

// Where `word` stands in `piece` from `from` on as a word of its own, by
// the letters of any script: not inside a longer word (as "l" stands in
// "línea" for a checker that reads bytes). Returns npos where it does not.
size_t find_own_word(std::string_view piece, std::string_view word,
                     size_t from) {
  for (size_t at = find_whole_word(piece, word, from);
       at != std::string_view::npos;
       at = find_whole_word(piece, word, at + 1)) {
    const size_t previous = previous_character(piece, at);
    size_t size;
    const bool letter_before =
        at > 0 && glyph_at(piece, previous, &size) == glyph::letter;
    const size_t end = at + word.size();
    const bool letter_after =
        end < piece.size() && glyph_at(piece, end, &size) == glyph::letter;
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
  size_t size;
  bool letters = false;
  for (size_t i = at; i < at + word.size(); i += size) {
    letters = letters || glyph_at(line, i, &size) == glyph::letter;
  }
  if (!letters) {
    return;  // "-", "'", "1000": no word
  }
  const auto alphanumeric = [line](size_t i, size_t* bytes) {
    return glyph_at(line, i, bytes) == glyph::letter ||
           (line[i] >= '0' && line[i] <= '9');
  };
  size_t begin = at;
  for (size_t before;
       begin > 0 && alphanumeric(before = previous_character(line, begin),
                                 &size);) {
    begin = before;
  }
  size_t end = at + word.size();
  while (end < line.size() && alphanumeric(end, &size)) {
    end += size;
  }
  if (begin < a->handed_end) {
    return;  // another piece of a word already handed out
  }
  a->handed_end = end;
  for (size_t i = begin; i < end; i++) {
    if (line[i] >= '0' && line[i] <= '9') {
      return;  // MD5, ext4, 0A: a name or a number, no word to mend
    }
  }
  if (begin != at || end != at + word.size()) {
    suggestions = {};  // they mend the piece, not the word
  }
  a->flagged(a->context, begin, slice(line, begin, end - begin), suggestions);
}

// Reads the decimal number at the start of `*text` and moves past it.
bool take_number(std::string_view* text, size_t* number) {
  size_t digits = 0;
  *number = 0;
  while (digits < text->size() && (*text)[digits] >= '0' &&
         (*text)[digits] <= '9' && digits < 9) {
    *number = *number * 10 + static_cast<size_t>((*text)[digits] - '0');
    digits++;
  }
  text->remove_prefix(digits);
  return digits > 0;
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
  if (offset < piece_prefix) {
    return std::string_view::npos;
  }
  const size_t by_bytes = offset - piece_prefix;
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
  for (;;) {
    if (!next_answer(a, &line)) {
      answers_ended(*a);
    }
    if (line.empty()) {
      return;
    }
    const char kind = line[0];
    if (kind == '*' || kind == '+' || kind == '-') {
      continue;
    }
    if ((kind != '&' && kind != '?' && kind != '#') || line.size() < 2 ||
        line[1] != ' ') {
      no_checker_answer(*a, line);
    }
    // "& word count offset: suggestions", "? word count offset: guesses"
    // or "# word offset".
    std::string_view rest = line;
    rest.remove_prefix(2);
    const size_t space = rest.find(' ');
    if (space == 0 || space == std::string_view::npos) {
      no_checker_answer(*a, line);
    }
    const std::string_view word = {rest.data(), space};
    rest.remove_prefix(space + 1);
    size_t count = 0, offset;
    if (kind != '#' &&
        (!take_number(&rest, &count) || !rest.starts_with(' '))) {
      no_checker_answer(*a, line);
    }
    if (kind != '#') {
      rest.remove_prefix(1);
    }
    if (!take_number(&rest, &offset)) {
      no_checker_answer(*a, line);
    }
    std::string_view suggestions;
    if (kind != '#') {
      if (!rest.starts_with(':')) {
        no_checker_answer(*a, line);
      }
      suggestions = rest;
      suggestions.remove_prefix(rest.starts_with(": ") ? 2 : 1);
    }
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
