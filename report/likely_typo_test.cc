// Tests of the edits that make a flagged word a likely typo.
#include "likely_typo.h"

#include <gtest/gtest.h>

namespace {

// Each kind of edit has a case of its own. The rest expect none: identical words, lezt (two
// letters short of letzte), a capital inside the word rather than at its start, and two separate
// swaps (abcdef, badcef).
TEST(ClassifyEdit, NamesTheOneEditOrNone) {
  struct Case {
    const char* flagged;
    const char* neighbour;
    word_edit want;
  };
  const Case cases[] = {
      {"letzt", "letzte", word_edit::at_end},
      {"Linkss", "Links", word_edit::at_end},
      {"l'orde", "l'ordre", word_edit::inside},
      {"Verzeichnnis", "Verzeichnis", word_edit::inside},
      {"kleinbuchstaben", "Kleinbuchstaben", word_edit::case_alone},
      {"automaitsch", "automatisch", word_edit::swap},
      {"gespeichart", "gespeichert", word_edit::replace},
      {"Schlussel", "Schlüssel", word_edit::replace},  // a character, not bytes
      {"Schlüsel", "Schlüssel", word_edit::inside},
      {"ngegeben", "angegeben", word_edit::inside},  // first letter
      {"xption", "Option", word_edit::replace},
      {"Zeie", "Zeile", word_edit::inside},
      {"konFiguriert", "konfiguriert", word_edit::none},  // a capital inside
      {"Tarball", "Tarballs", word_edit::at_end},
      {"letzte", "letzte", word_edit::none},
      {"lezt", "letzte", word_edit::none},  // two edits
      {"abcdef", "badcef", word_edit::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, classify_edit(c.flagged, c.neighbour))
        << c.flagged << " for " << c.neighbour;
  }
}

// A word flagged three times is already too common, and Wid has too few letters. HTTP, four
// capitals, is refused as an acronym, while the five-capital BEFEH still passes, as the test's
// name says.
TEST(MayBeTypo, WantsRareWordsOfFourLettersOrFiveInCapitals) {
  struct Case {
    const char* word;
    unsigned long flagged;
    bool want;
  };
  const Case cases[] = {
      {"letzt", 1, true},    {"letzt", 2, true},   {"letzt", 3, false},
      {"Wide", 1, true},     {"Wid", 1, false},    {"HTTP", 1, false},
      {"BEFEH", 1, true},
      {"Schlüsel", 1, true}, {"l'opton", 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, may_be_typo(c.word, c.flagged))
        << c.word << " flagged " << c.flagged << " times";
  }
}

// at and size are byte offsets into text: in the dpkg/info case, 5 and 4 pick out info after the
// slash. A hyphen with a blank on its far side sets both hyphen flags, while one joining two words
// sets only the join flag.
TEST(WordContext, TellsNamesAndPartsFromWords) {
  struct Case {
    const char* text;
    size_t at;
    size_t size;
    unsigned want;
  };
  const Case cases[] = {
      {"Das letzt Wort.", 4, 5, 0},
      {"dpkg/info Verzeichnis", 5, 4, WORD_BESIDE_SYMBOL},
      {"Komprimierungs- und", 0, 14,
       WORD_BESIDE_OPEN_HYPHEN | WORD_BESIDE_QUOTE_OR_JOIN},
      {"und -verarbeitung", 5, 12,
       WORD_BESIDE_OPEN_HYPHEN | WORD_BESIDE_QUOTE_OR_JOIN},
      {"Paket-Datei", 6, 5, WORD_BESIDE_QUOTE_OR_JOIN},
      {"die \xc2\xbbstatus\xc2\xab Datei", 6, 6, WORD_BESIDE_QUOTE_OR_JOIN},
      {"file.ext", 0, 4, WORD_BESIDE_SYMBOL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, word_context(c.text, c.at, c.size)) << c.text;
  }
}

}  // namespace
