// Likely typos: the flagged words that stand one edit away from a word the
// checker accepts elsewhere in the file, found from a tally of the file's
// words or, where that outgrows its budget, a further reading of the file.
#include "likely_typo.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <unistd.h>

#include "checker_protocol.h"
#include "support.h"

namespace {

// The rule, as tuned on real catalogues: a typo is rare, its neighbour is
// not, and short words are too often one edit from another word.
constexpr size_t min_letters = 5;
// Case alone and a letter replaced turn too many short words into other
// words (Node, node; Simon, Sinon): those need more letters. Two letters
// swapped rarely make another word, so they need no more.
constexpr size_t min_letters_far = 8;
constexpr size_t min_letters_replaced = 6;
// An edit of the first letter turns a short word into another too often
// (same, Name; deps, des).
constexpr size_t min_letters_first = 7;
// A neighbour that the file uses this often is a word of its own language
// that its translators know, so a rare flagged word one edit from it is a
// typo of it also where it is short: keive (keine), Zeie (Zeile), eladen
// (geladen). Other short words then still stand apart: the fewest letters
// for any edit, for a replaced letter and for an edit of the first letter.
constexpr unsigned long frequent_count = 5;
constexpr size_t min_letters_frequent = 4;
constexpr size_t min_letters_replaced_frequent = 5;
constexpr size_t min_letters_first_frequent = 5;
constexpr size_t max_letters = 60;
constexpr unsigned long max_flagged = 2;
// The least count of a neighbour, by edit; a neighbour that the checker
// suggests for the word needs fewer.
constexpr unsigned long min_neighbour_count = 2;
constexpr unsigned long min_replaced_count = 3;
constexpr unsigned long min_suggested_count = 1;

size_t hash_bytes(std::string_view text, size_t hash = 14695981039346656037u) {
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return hash;
}

// The character at `text[*at]`, moving `*at` past it. A byte that starts
// no valid character stands for itself.
uint32_t next_character(std::string_view text, size_t* at) {
  const unsigned char lead = static_cast<unsigned char>(text[*at]);
  size_t size = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  uint32_t c = size == 1 ? lead : lead & (0x7f >> size);
  if (*at + size > text.size()) {
    size = 1;
    c = lead;
  }
  for (size_t i = 1; i < size; i++) {
    if (!continues_character(text[*at + i])) {
      (*at)++;
      return 0x80000000u | lead;
    }
    c = (c << 6) | (static_cast<unsigned char>(text[*at + i]) & 0x3f);
  }
  *at += size;
  return c;
}

// The small letter of the capital `c`, or `c`: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic.
uint32_t small_letter(uint32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) ||
      (c >= 0x391 && c <= 0x3a9) || (c >= 0x410 && c <= 0x42f)) {
    return c + 0x20;
  }
  if (c >= 0x400 && c <= 0x40f) {
    return c + 0x50;
  }
  if (c >= 0x100 && c <= 0x17f && c % 2 == 0 && c != 0x138) {
    return c + 1;
  }
  return c;
}

bool is_capital(uint32_t c) {
  return small_letter(c) != c;
}

// Whether every letter of `word` is a capital: a heading, an acronym, a
// metavariable (DATEI, FICHIER).
bool in_capitals(std::string_view word) {
  for (size_t at = 0; at < word.size();) {
    const uint32_t c = next_character(word, &at);
    if (!is_capital(c) && c != '\'' && c != '-' && c != 0x2019) {
      return false;
    }
  }
  return true;
}

// The characters of `word`, at most `max` of them; returns how many, or
// max + 1 where there are more.
size_t characters_of(std::string_view word, uint32_t* out, size_t* starts,
                     size_t max) {
  size_t n = 0;
  for (size_t at = 0; at < word.size();) {
    if (n == max) {
      return max + 1;
    }
    starts[n] = at;
    out[n++] = next_character(word, &at);
  }
  starts[n] = word.size();
  return n;
}

bool same(const uint32_t* a, const uint32_t* b, size_t n) {
  return n == 0 || memcmp(a, b, n * sizeof *a) == 0;
}

// Appends `text` to the arena; returns its offset.
size_t keep_text(likely_typos* t, std::string_view text) {
  if (t->arena_size + text.size() > t->arena_capacity) {
    t->arena_capacity = 2 * t->arena_capacity + text.size() + 256;
    t->arena = static_cast<char*>(realloc_or_die(t->arena, t->arena_capacity));
  }
  if (!text.empty()) {
    memcpy(t->arena + t->arena_size, text.data(), text.size());
  }
  t->arena_size += text.size();
  return t->arena_size - text.size();
}

std::string_view text_of(const likely_typos& t, size_t at, size_t size) {
  return {t.arena + at, size};
}

std::string_view word_of(const likely_typos& t, const flagged_word& w) {
  return text_of(t, w.text, w.size);
}

// The flagged word, or with `from_tail` its tail.
std::string_view form_of(const likely_typos& t, const flagged_word& w,
                         bool from_tail) {
  return from_tail ? text_of(t, w.text + w.tail, w.size - w.tail)
                   : word_of(t, w);
}

// Where the tail of `word` starts after an elided article or pronoun that
// an apostrophe joins to it (l'opton, qu'aucu), or 0.
size_t tail_of(std::string_view word) {
  for (size_t at = 1; at < word.size() && at <= 3; at++) {
    if (word[at] == '\'') {
      return at + 1;
    }
    if (slice(word, at).starts_with("\xe2\x80\x99")) {
      return at + 3;
    }
  }
  return 0;
}

// The slot of `word` in the table of flagged words.
size_t* word_slot(const likely_typos& t, std::string_view word) {
  for (size_t at = hash_bytes(word) & (t.word_slot_capacity - 1);;
       at = (at + 1) & (t.word_slot_capacity - 1)) {
    const size_t held = t.word_slots[at];
    if (held == 0 || word_of(t, t.words[held - 1]) == word) {
      return &t.word_slots[at];
    }
  }
}

// The flagged word `word`, or null.
flagged_word* find_word(const likely_typos& t, std::string_view word) {
  if (t.word_count == 0) {
    return nullptr;
  }
  const size_t held = *word_slot(t, word);
  return held == 0 ? nullptr : &t.words[held - 1];
}

flagged_word* add_word(likely_typos* t, std::string_view word) {
  if (flagged_word* w = find_word(*t, word)) {
    return w;
  }
  if (2 * (t->word_count + 1) > t->word_slot_capacity) {
    free(t->word_slots);
    t->word_slot_capacity =
        t->word_slot_capacity == 0 ? 64 : 2 * t->word_slot_capacity;
    t->word_slots = static_cast<size_t*>(
        alloc_or_die(t->word_slot_capacity * sizeof *t->word_slots));
    memset(t->word_slots, 0, t->word_slot_capacity * sizeof *t->word_slots);
    for (size_t i = 0; i < t->word_count; i++) {
      *word_slot(*t, word_of(*t, t->words[i])) = i + 1;
    }
  }
  if (t->word_count == t->word_capacity) {
    t->word_capacity = 2 * t->word_capacity + 64;
    t->words = static_cast<flagged_word*>(
        realloc_or_die(t->words, t->word_capacity * sizeof *t->words));
  }
  flagged_word* w = &t->words[t->word_count++];
  *w = {};
  w->text = keep_text(t, word);
  w->size = word.size();
  *word_slot(*t, word) = t->word_count;
  return w;
}

// `word` with its first letter made small, in `out`; returns its size.
size_t fold_first(std::string_view word, char* out) {
  size_t at = 0;
  const uint32_t c = next_character(word, &at);
  const uint32_t small = small_letter(c);
  size_t size = 0;
  if (small == c) {
    size = at;
    memcpy(out, word.data(), at);
  } else if (small < 0x80) {
    out[size++] = static_cast<char>(small);
  } else {  // two bytes for every small letter of these scripts
    out[size++] = static_cast<char>(0xc0 | (small >> 6));
    out[size++] = static_cast<char>(0x80 | (small & 0x3f));
  }
  memcpy(out + size, word.data() + at, word.size() - at);
  return size + word.size() - at;
}

// A polynomial hash of a form, so that the hash of each form of a word with
// one character taken away comes from the word's prefix hashes in constant
// time: the file's words are looked up without building the forms.
constexpr uint64_t hash_base = 1099511628211u;

uint64_t form_hash(std::string_view text) {
  uint64_t hash = 0;
  for (const char c : text) {
    hash = hash * hash_base + static_cast<unsigned char>(c) + 1;
  }
  return hash;
}

size_t key_slot(uint64_t hash, size_t capacity) {
  return static_cast<size_t>((hash ^ (hash >> 31)) * 0x9e3779b97f4a7c15u >>
                             17) &
         (capacity - 1);
}

void add_key(likely_typos* t, std::string_view text, size_t word,
             unsigned char kind, bool from_tail) {
  const uint64_t hash = form_hash(text);
  for (size_t at = key_slot(hash, t->key_capacity);;
       at = (at + 1) & (t->key_capacity - 1)) {
    likely_typos::key* k = &t->keys[at];
    if (!k->used) {
      *k = {hash, keep_text(t, text), text.size(), word, kind, from_tail, true};
      return;
    }
    if (k->word == word && k->kind == kind && k->from_tail == from_tail &&
        text_of(*t, k->text, k->size) == text) {
      return;  // a doubled letter gives one deletion twice
    }
  }
}

// Builds the index over the words that may be typos; returns how many.
size_t index_candidates(likely_typos* t) {
  size_t candidates = 0;
  size_t keys = 0;
  for (size_t i = 0; i < t->word_count; i++) {
    flagged_word* w = &t->words[i];
    w->candidate = may_be_typo(word_of(*t, *w), w->flagged);
    if (w->candidate) {
      candidates++;
      w->tail = tail_of(word_of(*t, *w));
      keys += 2 * (w->size + 2);
    }
  }
  if (candidates == 0) {
    return 0;
  }
  t->key_capacity = 64;
  while (t->key_capacity < 2 * keys) {
    t->key_capacity *= 2;
  }
  t->keys = static_cast<likely_typos::key*>(
      alloc_or_die(t->key_capacity * sizeof *t->keys));
  for (size_t i = 0; i < t->key_capacity; i++) {
    t->keys[i] = {};
  }
  uint32_t characters[max_letters + 1];
  size_t starts[max_letters + 2];
  char form[4 * max_letters];
  for (size_t i = 0; i < t->word_count; i++) {
    if (!t->words[i].candidate) {
      continue;
    }
    for (int from_tail = 0; from_tail < 2; from_tail++) {
      if (from_tail == 1 && t->words[i].tail == 0) {
        break;
      }
      // A copy: adding keys may move the arena.
      char own[4 * max_letters];
      const std::string_view original = form_of(*t, t->words[i], from_tail);
      memcpy(own, original.data(), original.size());
      const std::string_view word = {own, original.size()};
      const size_t n = characters_of(word, characters, starts, max_letters);
      if (n < 2) {
        continue;
      }
      t->lengths |= 7ull << (n - 1);
      add_key(t, word, i, 0, from_tail);
      for (size_t d = 0; d < n; d++) {
        memcpy(form, word.data(), starts[d]);
        memcpy(form + starts[d], word.data() + starts[d + 1],
               word.size() - starts[d + 1]);
        add_key(t, {form, word.size() - (starts[d + 1] - starts[d])}, i, 1,
                from_tail);
      }
      add_key(t, {form, fold_first(word, form)}, i, 2, from_tail);
    }
  }
  return candidates;
}

// Counts `neighbour`, an accepted word one edit from the candidate `w`.
void count_neighbour(likely_typos* t, flagged_word* w,
                     std::string_view neighbour, word_edit edit,
                     bool from_tail, unsigned long times) {
  for (size_t i = 0; i < w->neighbour_count; i++) {
    typo_neighbour* n = &w->neighbours[i];
    if (text_of(*t, n->text, n->size) == neighbour) {
      n->count += times;
      return;
    }
  }
  if (w->neighbour_count == w->neighbour_capacity) {
    w->neighbour_capacity = 2 * w->neighbour_capacity + 2;
    w->neighbours = static_cast<typo_neighbour*>(realloc_or_die(
        w->neighbours, w->neighbour_capacity * sizeof *w->neighbours));
  }
  w->neighbours[w->neighbour_count++] = {
      keep_text(t, neighbour), neighbour.size(), times, edit, from_tail};
}

// A form of a word of the file to look up: the word itself, the word
// without the bytes from `cut` to `cut_end`, or (`folded`) the word with its
// first letter small.
struct word_form {
  uint64_t hash;
  size_t cut = 0;
  size_t cut_end = 0;
  bool folded = false;
};

std::string_view make_form(std::string_view word, const word_form& f,
                           char* out) {
  if (f.folded) {
    return {out, fold_first(word, out)};
  }
  memcpy(out, word.data(), f.cut);
  memcpy(out + f.cut, word.data() + f.cut_end, word.size() - f.cut_end);
  return {out, word.size() - (f.cut_end - f.cut)};
}

// What the looking up of one word of the file has found so far.
struct word_search {
  std::string_view word;
  unsigned long times;  // it stands in the file
  int flagged = -1;  // whether the checker flagged it, once known
  size_t seen[16];   // the candidates counted for it
  size_t seen_count = 0;
};

// Looks the form `f` of the word up among the keys (the folded ones for a
// folded form, the others else), and counts the word for each candidate it
// leads to that is one edit from it.
void look_up(likely_typos* t, const word_form& f, word_search* s) {
  char form_bytes[4 * max_letters];
  std::string_view form;
  for (size_t at = key_slot(f.hash, t->key_capacity); t->keys[at].used;
       at = (at + 1) & (t->key_capacity - 1)) {
    const likely_typos::key& k = t->keys[at];
    if (k.hash != f.hash || f.folded != (k.kind == 2)) {
      continue;
    }
    if (form.data() == nullptr) {
      form = make_form(s->word, f, form_bytes);
    }
    if (text_of(*t, k.text, k.size) != form) {
      continue;
    }
    if (s->flagged < 0) {
      s->flagged = find_word(*t, s->word) != nullptr;
    }
    if (s->flagged == 1) {
      return;
    }
    flagged_word* w = &t->words[k.word];
    if (k.kind == 0 && k.from_tail && !f.folded && form == s->word) {
      w->tail_accepted = true;  // qu'alternative: the tail is a word
      continue;
    }
    bool counted = false;
    for (size_t i = 0; i < s->seen_count && !counted; i++) {
      counted = s->seen[i] == k.word;
    }
    const word_edit edit =
        counted ? word_edit::none
                : classify_edit(form_of(*t, *w, k.from_tail), s->word);
    if (edit != word_edit::none && s->seen_count < 16) {
      s->seen[s->seen_count++] = k.word;
      count_neighbour(t, w, s->word, edit, k.from_tail, s->times);
    }
  }
}

// Counts `word`, a word that stands `times` times in the file, for every
// candidate it is a neighbour of, unless the checker flagged it.
void count_word(likely_typos* t, std::string_view word, unsigned long times) {
  if (word.size() > 4 * max_letters) {
    return;
  }
  uint32_t characters[max_letters + 1];
  size_t starts[max_letters + 2];
  const size_t n = characters_of(word, characters, starts, max_letters);
  if (n > max_letters || ((t->lengths >> n) & 1) == 0) {
    return;
  }
  // prefix[i]: the hash of the first i bytes; power[i]: hash_base to the i.
  uint64_t prefix[4 * max_letters + 1];
  uint64_t power[4 * max_letters + 1];
  prefix[0] = 0;
  power[0] = 1;
  for (size_t i = 0; i < word.size(); i++) {
    prefix[i + 1] =
        prefix[i] * hash_base + static_cast<unsigned char>(word[i]) + 1;
    power[i + 1] = power[i] * hash_base;
  }
  const size_t size = word.size();
  word_search s;
  s.word = word;
  s.times = times;
  look_up(t, {prefix[size]}, &s);  // a letter more in the typo, or its tail
  for (size_t d = 0; d < n && s.flagged != 1; d++) {
    // A letter less, or one swapped or replaced.
    const size_t cut = starts[d];
    const size_t cut_end = starts[d + 1];
    look_up(t,
            {prefix[size] + (prefix[cut] - prefix[cut_end]) *
                                power[size - cut_end],
             cut, cut_end},
            &s);
  }
  if (s.flagged != 1) {
    char folded[4 * max_letters];
    const std::string_view form = {folded, fold_first(word, folded)};
    look_up(t, {form_hash(form), 0, 0, true}, &s);
  }
}

// Whether `c`, at `text[at]`, joins two parts of a word: ' - ’.
size_t joiner_size(std::string_view text, size_t at) {
  if (text[at] == '\'' || text[at] == '-') {
    return 1;
  }
  return slice(text, at).starts_with("\xe2\x80\x99") ? 3 : 0;
}

// The next word of a marked line from `*at` on, moving `*at` past it: a
// run of letters, joined by an apostrophe or a hyphen between letters
// (l'ordre, deux-points); empty at the end of the line. `*digit` tells
// whether it holds a digit, which makes it no word a checker reads.
std::string_view next_word(std::string_view text, size_t* at, bool* digit) {
  // What each byte may be in a word: 1 a letter's first byte, 2 a digit,
  // 4 a later byte of a character.
  static constexpr auto classes = [] {
    std::array<unsigned char, 256> c{};
    for (int b = 0; b < 256; b++) {
      const char byte = static_cast<char>(b);
      c[b] = static_cast<unsigned char>((starts_letter(byte) ? 1 : 0) |
                                        (is_digit(byte) ? 2 : 0) |
                                        (continues_character(byte) ? 4 : 0));
    }
    return c;
  }();
  const auto type = [&text](size_t i) {
    return classes[static_cast<unsigned char>(text[i])];
  };
  while (*at < text.size() && (type(*at) & 1) == 0) {
    (*at)++;
  }
  const size_t start = *at;
  unsigned seen = 0;
  while (*at < text.size()) {
    while (*at < text.size() && type(*at) != 0) {
      seen |= type(*at);
      (*at)++;
    }
    const size_t joiner = *at < text.size() ? joiner_size(text, *at) : 0;
    if (joiner == 0 || *at + joiner >= text.size() ||
        (type(*at + joiner) & 1) == 0) {
      break;
    }
    *at += joiner;
  }
  *digit = (seen & 2) != 0;
  return slice(text, start, *at - start);
}

// Counts `whole`, a word of the file without a digit that stands there
// `times` times, and each of the parts that join it. A whole word counts
// only when none of its parts was flagged, its parts only when it was not.
void count_whole_word(likely_typos* t, std::string_view whole,
                      unsigned long times) {
  if (find_word(*t, whole) != nullptr) {
    return;  // nor are the parts of a flagged word (l'opton) words
  }
  bool part_flagged = false;
  size_t part = 0;
  for (size_t at = 0; at < whole.size();) {
    const size_t joiner = joiner_size(whole, at);
    if (joiner == 0) {
      at += 1;
      continue;
    }
    const std::string_view piece = slice(whole, part, at - part);
    part_flagged = part_flagged || find_word(*t, piece) != nullptr;
    count_word(t, piece, times);
    at += joiner;
    part = at;
  }
  if (part > 0) {
    const std::string_view piece = slice(whole, part);
    part_flagged = part_flagged || find_word(*t, piece) != nullptr;
    count_word(t, piece, times);
  }
  if (!part_flagged) {
    count_word(t, whole, times);
  }
}

// The tally's budget: a file of more distinct words than this (a large
// catalogue of many languages, a dump of names) is read once more instead.
constexpr size_t max_tallied_words = size_t{1} << 17;
constexpr size_t max_tallied_bytes = size_t{4} << 20;
// A chain of joined words longer than this is no text to count word by word.
constexpr size_t max_joined_bytes = 1024;

likely_typos::tallied_word* tally_slot(likely_typos* t, uint64_t hash,
                                       std::string_view word) {
  for (size_t at = key_slot(hash, t->tally_capacity);;
       at = (at + 1) & (t->tally_capacity - 1)) {
    likely_typos::tallied_word* w = &t->tally[at];
    if (w->count == 0 ||
        (w->hash == hash && w->size == word.size() &&
         memcmp(t->tally_text + w->text, word.data(), word.size()) == 0)) {
      return w;
    }
  }
}

void drop_tally(likely_typos* t) {
  free(t->tally);
  free(t->tally_text);
  t->tally = nullptr;
  t->tally_text = nullptr;
  t->tally_capacity = t->tally_count = t->tally_text_size = 0;
  t->tally_overflowed = true;
}

// Counts `word` in the tally, making room as needed; gives the tally up
// where the budget does not hold it.
void tally_word(likely_typos* t, std::string_view word) {
  if (2 * (t->tally_count + 1) > t->tally_capacity) {
    if (t->tally_count + 1 > max_tallied_words) {
      drop_tally(t);
      return;
    }
    likely_typos::tallied_word* old = t->tally;
    const size_t old_capacity = t->tally_capacity;
    t->tally_capacity = old_capacity == 0 ? 1024 : 2 * old_capacity;
    t->tally = static_cast<likely_typos::tallied_word*>(
        alloc_or_die(t->tally_capacity * sizeof *t->tally));
    for (size_t i = 0; i < t->tally_capacity; i++) {
      t->tally[i] = {};
    }
    for (size_t i = 0; i < old_capacity; i++) {
      if (old[i].count > 0) {
        *tally_slot(t, old[i].hash,
                    {t->tally_text + old[i].text, old[i].size}) = old[i];
      }
    }
    free(old);
  }
  const uint64_t hash = form_hash(word);
  likely_typos::tallied_word* w = tally_slot(t, hash, word);
  if (w->count > 0) {
    w->count++;
    return;
  }
  if (t->tally_text_size + word.size() > t->tally_text_capacity) {
    if (t->tally_text_size + word.size() > max_tallied_bytes) {
      drop_tally(t);
      return;
    }
    t->tally_text_capacity = 2 * t->tally_text_capacity + 4096;
    t->tally_text = static_cast<char*>(
        realloc_or_die(t->tally_text, t->tally_text_capacity));
  }
  memcpy(t->tally_text + t->tally_text_size, word.data(), word.size());
  *w = {hash, static_cast<uint32_t>(t->tally_text_size),
        static_cast<uint32_t>(word.size()), 1};
  t->tally_text_size += word.size();
  t->tally_count++;
}

// Counts the words of a marked line.
void count_line(void* context, const marked_line& line) {
  auto* t = static_cast<likely_typos*>(context);
  bool digit;
  size_t at = 0;
  for (std::string_view word; !(word = next_word(line.text, &at, &digit)).empty();) {
    if (!digit) {
      count_whole_word(t, word, 1);
    }
  }
}

int edit_rank(word_edit edit) {
  switch (edit) {
  case word_edit::at_end:
    return 0;
  case word_edit::inside:
  case word_edit::case_alone:
    return 1;
  default:
    return 2;
  }
}

// Whether the checker suggested `neighbour` for `w`.
bool suggested(const likely_typos& t, const flagged_word& w,
               std::string_view neighbour) {
  std::string_view list = text_of(t, w.suggestions, w.suggestions_size);
  while (!list.empty()) {
    const size_t comma = list.find(", ");
    if (slice(list, 0, comma) == neighbour) {
      return true;
    }
    list.remove_prefix(comma == std::string_view::npos ? list.size()
                                                       : comma + 2);
  }
  return false;
}

// Whether the edit from `w` to its neighbour `n` is one that a typo makes
// more often than a word form: not an ending added, and case alone, a
// letter replaced or swapped, or an edit of the first letter only in
// longer words, unless the neighbour is frequent.
bool fits_edit(const likely_typos& t, const flagged_word& w,
               const typo_neighbour& n) {
  uint32_t characters[max_letters + 1];
  uint32_t neighbour[max_letters + 1];
  size_t starts[max_letters + 2];
  const std::string_view form = form_of(t, w, n.from_tail);
  const size_t letters = characters_of(form, characters, starts, max_letters);
  characters_of(text_of(t, n.text, n.size), neighbour, starts, max_letters);
  const bool frequent = n.count >= frequent_count;
  if (letters < (frequent ? min_letters_frequent : min_letters)) {
    return false;
  }
  // A hyphen is no typo: a word that a line break hyphenates
  // (Leer-\nzeichen) is the word.
  if (n.edit == word_edit::inside || n.edit == word_edit::at_end) {
    const std::string_view neighbour_text = text_of(t, n.text, n.size);
    const std::string_view longer =
        form.size() > neighbour_text.size() ? form : neighbour_text;
    size_t i = 0;
    const std::string_view shorter =
        form.size() > neighbour_text.size() ? neighbour_text : form;
    while (i < shorter.size() && longer[i] == shorter[i]) {
      i++;
    }
    if (longer[i] == '-') {
      return false;
    }
  }
  // A word in capitals is an acronym (HTTPS, HTTP) unless it misspells a
  // frequent word in capitals: a metavariable of a usage text.
  if (in_capitals(form) &&
      (!frequent || !in_capitals(text_of(t, n.text, n.size)))) {
    return false;
  }
  if (n.edit != word_edit::case_alone && characters[0] != neighbour[0] &&
      letters < (frequent ? min_letters_first_frequent : min_letters_first)) {
    return false;
  }
  switch (n.edit) {
  case word_edit::at_end: {
    // A letter more at the end is an ending (gefolgte, Skripte, Hooks,
    // Befehlszeilen, entpackter) unless it doubles the last one (Linkss).
    const uint32_t added = characters[letters - 1];
    return form.size() < n.size ||
           !(added == 'e' || added == 'n' || added == 's' || added == 'r') ||
           characters[letters - 2] == added;
  }
  case word_edit::case_alone:
    return letters >= min_letters_far &&
           (w.context & WORD_BESIDE_QUOTE_OR_JOIN) == 0;
  case word_edit::replace:
    return letters >= (frequent ? min_letters_replaced_frequent
                                : min_letters_replaced);
  default:
    return true;
  }
}

// Chooses among the neighbours of `w` the one it is a likely typo of: the
// closest edit first, then the one the checker suggests, then the most
// used.
void choose_neighbour(const likely_typos& t, flagged_word* w) {
  w->chosen = -1;
  if ((w->context & (WORD_BESIDE_SYMBOL | WORD_BESIDE_OPEN_HYPHEN |
                     WORD_IN_SOURCE)) != 0) {
    return;
  }
  long best = -1;
  int best_rank = 0;
  bool best_case = false;
  bool best_suggested = false;
  uint32_t first = 0;
  size_t at = 0;
  if (w->size > 0) {
    first = next_character(word_of(t, *w), &at);
  }
  for (size_t i = 0; i < w->neighbour_count; i++) {
    const typo_neighbour& n = w->neighbours[i];
    const bool is_suggested = suggested(t, *w, text_of(t, n.text, n.size));
    const unsigned long least = is_suggested             ? min_suggested_count
                                : edit_rank(n.edit) == 2 ? min_replaced_count
                                                         : min_neighbour_count;
    if (n.count < least || !fits_edit(t, *w, n) ||
        (n.from_tail && w->tail_accepted)) {
      continue;
    }
    // Of two neighbours, one whose first letter is as small or capital as
    // the word's is meant (àaille: taille rather than Taille).
    size_t from = 0;
    const bool same_case =
        is_capital(next_character(text_of(t, n.text, n.size), &from)) ==
        is_capital(first);
    const int rank = edit_rank(n.edit);
    if (best < 0 || rank < best_rank ||
        (rank == best_rank && same_case && !best_case) ||
        (rank == best_rank && same_case == best_case && is_suggested &&
         !best_suggested) ||
        (rank == best_rank && same_case == best_case &&
         is_suggested == best_suggested &&
         n.count > w->neighbours[best].count)) {
      best = static_cast<long>(i);
      best_rank = rank;
      best_case = same_case;
      best_suggested = is_suggested;
    }
  }
  w->chosen = best;
}

}  // namespace

word_edit classify_edit(std::string_view flagged, std::string_view neighbour) {
  uint32_t a[max_letters + 1];
  uint32_t b[max_letters + 1];
  size_t starts[max_letters + 2];
  const size_t m = characters_of(flagged, a, starts, max_letters);
  const size_t n = characters_of(neighbour, b, starts, max_letters);
  if (m > max_letters || n > max_letters) {
    return word_edit::none;
  }
  if (m == n) {
    size_t i = 0;
    while (i < m && a[i] == b[i]) {
      i++;
    }
    if (i == m) {
      return word_edit::none;
    }
    const bool rest_same = same(a + i + 1, b + i + 1, m - i - 1);
    if (small_letter(a[i]) == small_letter(b[i])) {
      // A capital inside a word is meant (konFiguriert marks a key).
      return rest_same && i == 0 ? word_edit::case_alone : word_edit::none;
    }
    if (rest_same) {
      return word_edit::replace;
    }
    if (i + 1 < m && a[i] == b[i + 1] && a[i + 1] == b[i] &&
        same(a + i + 2, b + i + 2, m - i - 2)) {
      return word_edit::swap;
    }
    return word_edit::none;
  }
  if (m + 1 != n && n + 1 != m) {
    return word_edit::none;
  }
  const uint32_t* longer = m > n ? a : b;
  const uint32_t* shorter = m > n ? b : a;
  const size_t size = m < n ? m : n;
  size_t i = 0;
  while (i < size && longer[i] == shorter[i]) {
    i++;
  }
  if (i == size) {
    return word_edit::at_end;
  }
  return same(longer + i + 1, shorter + i, size - i)
             ? word_edit::inside
             : word_edit::none;
}

bool may_be_typo(std::string_view word, unsigned long flagged) {
  if (flagged > max_flagged || flagged == 0) {
    return false;
  }
  size_t letters = 0;
  for (size_t at = 0; at < word.size(); letters++) {
    next_character(word, &at);
  }
  return letters >= (in_capitals(word) ? min_letters : min_letters_frequent) &&
         letters <= max_letters;
}

unsigned word_context(std::string_view text, size_t at, size_t size) {
  const auto byte = [text](size_t i) {
    return i < text.size() ? text[i] : ' ';
  };
  const char before = at > 0 ? byte(at - 1) : ' ';
  const char before_hyphen = at > 1 ? byte(at - 2) : ' ';
  const char after = byte(at + size);
  const char after_hyphen = byte(at + size + 1);
  const std::string_view symbols = "/<>_=$@%&*#\\|[]{}+~^";
  unsigned context = 0;
  if (symbols.find(before) != std::string_view::npos ||
      symbols.find(after) != std::string_view::npos ||
      (before == '.' && !is_blank(before_hyphen)) ||
      (after == '.' && starts_letter(after_hyphen))) {
    context |= WORD_BESIDE_SYMBOL;
  }
  if ((before == '-' && !starts_letter(before_hyphen) &&
       !continues_character(before_hyphen)) ||
      (after == '-' && !starts_letter(after_hyphen))) {
    context |= WORD_BESIDE_OPEN_HYPHEN;
  }
  const std::string_view quotes = "'\"`-";
  const unsigned char quote_lead = 0xc2;  // « »
  if (quotes.find(before) != std::string_view::npos ||
      quotes.find(after) != std::string_view::npos ||
      static_cast<unsigned char>(after) == quote_lead ||
      static_cast<unsigned char>(after) == 0xe2 ||
      (at >= 2 &&
       (static_cast<unsigned char>(byte(at - 2)) == quote_lead ||
        (at >= 3 && static_cast<unsigned char>(byte(at - 3)) == 0xe2)))) {
    context |= WORD_BESIDE_QUOTE_OR_JOIN;
  }
  return context;
}

void note_flagged_word(likely_typos* t, const marked_line& line, size_t at,
                       std::string_view word, std::string_view suggestions) {
  flagged_word* w = add_word(t, word);
  w->flagged++;
  w->context |= word_context(line.text, at, word.size());
  if (!line.source.empty() &&
      find_whole_word(line.source, word) != std::string_view::npos) {
    w->context |= WORD_IN_SOURCE;
  }
  if (w->suggestions_size == 0 && !suggestions.empty()) {
    w->suggestions = keep_text(t, suggestions);
    w->suggestions_size = suggestions.size();
  }
}

void note_report_line(likely_typos* t, std::string_view word, long start,
                      long message, size_t suggestions) {
  if (t->line_count == t->line_capacity) {
    t->line_capacity = 2 * t->line_capacity + 64;
    t->lines = static_cast<noted_report_line*>(
        realloc_or_die(t->lines, t->line_capacity * sizeof *t->lines));
  }
  t->lines[t->line_count++] = {
      start, message, static_cast<size_t>(add_word(t, word) - t->words),
      suggestions};
}

void tally_words(likely_typos* t, std::string_view text) {
  if (t->tally_overflowed) {
    return;
  }
  bool digit;
  size_t at = 0;
  for (std::string_view word; !(word = next_word(text, &at, &digit)).empty();) {
    if (digit) {
      continue;
    }
    if (word.size() > max_joined_bytes) {
      drop_tally(t);  // the further reading counts it
      return;
    }
    tally_word(t, word);
    if (t->tally_overflowed) {
      return;
    }
  }
}

void find_likely_typos(likely_typos* t, const report_ops& ops, int descriptor,
                       const char* name) {
  if (t->word_count == 0 || index_candidates(t) == 0) {
    if (descriptor >= 0) {
      close(descriptor);
    }
    return;
  }
  if (!t->tally_overflowed) {
    if (descriptor >= 0) {
      close(descriptor);
    }
    for (size_t i = 0; i < t->tally_capacity; i++) {
      const likely_typos::tallied_word& w = t->tally[i];
      if (w.count > 0) {
        count_whole_word(t, {t->tally_text + w.text, w.size}, w.count);
      }
    }
    for (size_t i = 0; i < t->word_count; i++) {
      if (t->words[i].candidate) {
        choose_neighbour(*t, &t->words[i]);
      }
    }
    return;
  }
  if (lseek(descriptor, 0, SEEK_SET) != 0) {
    fatal(FATAL_ERRNO, _("rewind %s"), name);
  }
  FILE* input = fdopen(descriptor, "r");
  if (input == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for reading"), name);
  }
  prepare_stream(input);
  name_stream(input, name);
  ops.mark(ops.settings, input, {count_line, t});
  for (size_t i = 0; i < t->word_count; i++) {
    if (t->words[i].candidate) {
      choose_neighbour(*t, &t->words[i]);
    }
  }
}

void write_likely_typo(std::string_view word, std::string_view neighbour,
                       unsigned long count, std::string_view suggestions,
                       FILE* out) {
  const int word_size = static_cast<int>(word.size());
  const int neighbour_size = static_cast<int>(neighbour.size());
  if (suggestions.empty()) {
    fprintf(
        out,
        ngettext("likely typo \"%.*s\" for \"%.*s\" (%lu time in this file)",
                 "likely typo \"%.*s\" for \"%.*s\" (%lu times in this file)",
                 count),
        word_size, word.data(), neighbour_size, neighbour.data(), count);
  } else {
    fprintf(out,
            ngettext("likely typo \"%.*s\" for \"%.*s\" (%lu time in this "
                     "file); suggestions: %.*s",
                     "likely typo \"%.*s\" for \"%.*s\" (%lu times in this "
                     "file); suggestions: %.*s",
                     count),
            word_size, word.data(), neighbour_size, neighbour.data(), count,
            static_cast<int>(suggestions.size()), suggestions.data());
  }
}

bool show_likely_typo(const likely_typos& t, long start, std::string_view line,
                      FILE* out) {
  size_t low = 0;
  size_t high = t.line_count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (t.lines[middle].start < start) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == t.line_count || t.lines[low].start != start) {
    return false;
  }
  const noted_report_line& noted = t.lines[low];
  const flagged_word& w = t.words[noted.word];
  if (w.chosen < 0) {
    return false;
  }
  const typo_neighbour& n = w.neighbours[w.chosen];
  put_bytes(line.data(), static_cast<size_t>(noted.message - start), out);
  const size_t end = line.size() - (line.ends_with('\n') ? 1 : 0);
  write_likely_typo(word_of(t, w), text_of(t, n.text, n.size), n.count,
                    slice(line, end - noted.suggestions, noted.suggestions),
                    out);
  put_bytes("\n", 1, out);
  return true;
}

void for_each_likely_typo(const likely_typos& t,
                          void (*found)(void* context, std::string_view word,
                                        std::string_view neighbour,
                                        unsigned long count),
                          void* context) {
  for (size_t i = 0; i < t.word_count; i++) {
    const flagged_word& w = t.words[i];
    if (w.candidate && w.chosen >= 0) {
      const typo_neighbour& n = w.neighbours[w.chosen];
      found(context, word_of(t, w), text_of(t, n.text, n.size), n.count);
    }
  }
}

void free_likely_typos(likely_typos* t) {
  for (size_t i = 0; i < t->word_count; i++) {
    free(t->words[i].neighbours);
  }
  free(t->words);
  free(t->word_slots);
  free(t->keys);
  free(t->lines);
  free(t->arena);
  free(t->tally);
  free(t->tally_text);
  *t = {};
}
