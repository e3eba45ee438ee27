// Tests of what is sent to a spell checker and of pairing its answers, in
// either protocol, with the text sent.
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "checker_protocol.h"
#include "test_files.h"

namespace {

// What the checker gets for `lines`: the prelude and every line's pieces.
std::string sent(const std::vector<std::string>& lines) {
  // The stream is closed before its text is taken, so that whatever send_prelude and send_pieces
  // left buffered has been flushed into it.
  MemoryOutput out;
  // The prelude is sent once, before any line, and every expected output in these tests opens with
  // the same three prelude lines.
  send_prelude(out.stream);
  for (const std::string& line : lines) {
    // Each line goes out as its pieces; as the first test shows, an empty line and a line of
    // blanks send nothing at all.
    send_pieces(line, out.stream);
  }
  fclose(out.stream);
  return out.text();
}

// The callback that pair_answers reaches through checker_answers::flagged, with `context` pointing
// at pair's vector of one string per line.
void record(void* context, size_t at, std::string_view word,
            std::string_view suggestions) {
  auto* flagged = static_cast<std::vector<std::string>*>(context);
  // Worked example: the first line, with "Dtaei" flagged at 4 and no suggestions, builds
  // "1:4:Dtaei", and ":4:Dtaei " is appended to that line's string.
  std::string entry = std::to_string(flagged->size()) + ":" +
                      std::to_string(at) + ":" + std::string(word);
  if (!suggestions.empty()) {
    entry += ":" + std::string(suggestions);
  }
  // Dropping everything up to the first colon leaves ":offset:word[:suggestions]". back() needs at
  // least one string, and pair adds one for each line before pairing it.
  flagged->back() += entry.substr(entry.find(':')) + " ";
}

// Pairs `answers` with `lines` as the report cycle does; gives for each
// line the words handed out, as ":offset:word[:suggestions] ...".
std::vector<std::string> pair(const std::vector<std::string>& lines,
                              const std::string& answers) {
  // The canned answers are read as if they were the checker's output.
  FILE* stream = read_from(answers);
  std::vector<std::string> flagged;
  checker_answers a;
  // Error messages start with this name; the refusal test expects each one to begin with
  // "checker".
  a.program = "checker";
  a.reader.stream = stream;
  a.flagged = record;
  a.context = &flagged;
  for (const std::string& line : lines) {
    // Added before pairing, so that record appends this line's words to its own string and not to
    // the previous line's.
    flagged.emplace_back();
    pair_answers(&a, line);
  }
  // Answers still owed or left over after the last line are settled only here, after every line
  // has been paired.
  finish_answers(&a);
  // The reader is released before the stream it reads from is closed.
  release_reader(&a.reader);
  fclose(stream);
  return flagged;
}

}  // namespace

// Leading blanks are dropped: "  Ein Tset" goes out after the same prefix as any other line. A
// line holding one end word is followed by the other end word. After a line with a combining mark,
// the end word is sent on a line of its own so that the checker still reaches it.
TEST(SendPieces, OpensWithThePreludeAndEndsAPieceThatIsNotPlainWithAnEndWord) {
  EXPECT_EQ(
      "@xqzvjk\n@zvjxqk\n^  \xc3\xa4xqzvjk zvjxqk\n"
      "^  Ein Tset\n"
      "^  'Dtaei' und 3 xqzvjk zvjxqk\n",
      sent({"  Ein Tset", "", "   ", "'Dtaei' und 3 xqzvjk"}));
  // aspell reads no further on a line than a combining mark.
  EXPECT_EQ(
      "@xqzvjk\n@zvjxqk\n^  \xc3\xa4xqzvjk zvjxqk\n"
      "^  Du\xcc\x83ya Tset\n^  xqzvjk\n",
      sent({"Du\xcc\x83ya Tset"}));
}

TEST(IsPlain, TakesWordsOfLettersWithPunctuationAroundThem) {
  // From the cases: a digit, a lone full stop, or a hyphen, full stop, apostrophe, slash, @ or
  // underscore joined to a word makes a piece not plain, while a tab separates words just as a
  // space does.
  const std::pair<const char*, bool> cases[] = {
      {"Ein Tset.", true},
      {"Gr\xc3\xbc\xc3\x9f" "e, Tset! Ja?", true},
      {"z.B. Tset", false},
      {"\xc2\xbbTset\xc2\xab", true},
      {"Tset-Datei", false},
      {"3 Tset", false},
      {"Tset .", false},
      {"l'Tset", false},
      {"%d (Tset), \xe2\x80\x9eTset\xe2\x80\x9c - Tset...", true},
      {"...Tset", false},
      {"a/b", false},
      {"Tset@home", false},
      {"ai_flags", false},
      {"Ein Tset und noch ein Tset, und so weiter!", true},
      {"Ein Tset und so weiter.Tset", false},
      {"Ein Tset und noch ein Tset 9", false},
      {"Ein Tset und noch ein\tTset", true},
      {"Ein Tset und noch ein !.Tset", false},
      {"Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen und \xc3\x96sterreich", true},
      {"Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen\xe2\x80\x9c\xc3\x96sterreich", false},
      {"Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen \xe2\x80\x9e\xc3\x96sterreich\xe2\x80\x9c", true},      // A letter beyond Latin-1, which a checker's alphabet may lack.
      {"Dank an K\xc5\x82oczko", false},
      {"GR\xc3\x96\xe1\xba\x9e" "E", false},
      {"Ein langes Wort: Donaudampfschiff\xc5\x82", false},
  };
  for (const auto& [piece, want] : cases) {
    // Streaming the piece names the failing case.
    EXPECT_EQ(want, is_plain(piece)) << piece;
  }
}

// Cases named "list" give the flagged words one per line; cases named "pipe" open with the banner.
// The same helper runs both, so the answers alone must tell the protocols apart.
TEST(PairAnswers, PlacesEachFlaggedWordOnTheLineItWasReadFrom) {
  // The checker skips the words of the URL, so the listed "Dtaei" belongs to the next line, at
  // offset 4 of "Die Dtaei fehlt".
  const std::string url = "Siehe http://example.org/Dtaei/index.html";
  // The banner, and the answer to the probe that opens the text.
  const std::string banner = "@(#) International Ispell\n*\n*\n\n";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string answers;
    // One string for each line, in the format that record builds; an empty string means no word on
    // that line.
    std::vector<std::string> want;
  };
  // Pipe offsets count three places more than the line does: "& Dtaei 2 7" lands at 4. In the long
  // line, offset 3 of the second piece lands at max_piece + 1. A word answered as "...Dtaei" is
  // handed out from its first letter, at 3.
  const Case cases[] = {
      {"list: a word skipped in a URL stays on the line it was flagged on",
       {url, "Die Dtaei fehlt"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nSiehe\nxqzvjk\nDtaei\n",
       {":0:Siehe ", ":4:Dtaei "}},
      {"list: a plain line without the word flagged on the next",
       {"Ein Test", "Ein 3 Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nTset\nxqzvjk\n",
       {"", ":6:Tset "}},
      {"list: a word of its own in a plain line, by letters of any script",
       {"Mot pr\xc3\xa9" "c\xc3\xa9" "dent", "Page pr\xc3\xa9" "c."},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\npr\xc3\xa9" "c\n",
       {"", ":5:pr\xc3\xa9" "c "}},
      {"list: a checker that reads bytes lists pieces of words, each "
       "handed out whole",
       {"\xc3\x96" "ffne die T\xc3\xbcr"},
       "xqzvjk\nzvjxqk\nxqzvjk\nzvjxqk\nffne\n",
       {":0:\xc3\x96" "ffne "}},
      {"list: pieces of words whose letters the checker's alphabet lacks",
       {"GR\xc3\x96\xe1\xba\x9e" "E und K\xc5\x82oczko",
        "Ab\xc5\x82" "cd\xc5\x82" "ef Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\n"
       "GR\xc3\x96\noczko\nxqzvjk\nAb\ncd\nef\nTset\nxqzvjk\n",
       {":0:GR\xc3\x96\xe1\xba\x9e" "E :13:K\xc5\x82oczko ",
        ":0:Ab\xc5\x82" "cd\xc5\x82" "ef :11:Tset "}},
      {"list: punctuation around a word and flags without a letter",
       {"Okulr.. void' 1000 - Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nOkulr..\nvoid'\n1000\n-\n"
       "Tset\nxqzvjk\n",
       {":0:Okulr :8:void :21:Tset "}},
      {"list: empty lines between the words",
       {"Ein Tset", "", "Noch ein Tset"},
       "xqzvjk\n\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nTset\n\nTset\n\n",
       {":4:Tset ", "", ":9:Tset "}},
      {"list: the same word twice on a line",
       {"Tset und Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nTset\nTset\n",
       {":0:Tset :9:Tset "}},
      {"list: a line holding an end word ends with the other",
       {"xqzvjk 3 (Tset)"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nxqzvjk\nTset\nzvjxqk\n",
       {":0:xqzvjk :10:Tset "}},
      {"list: punctuation taken into the word, a full stop after it",
       {"...Dtaei und Tset."},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\n...Dtaei\nTset.\nxqzvjk\n",
       {":3:Dtaei :13:Tset "}},
      {"pipe: offsets in bytes, with suggestions",
       {"Die Dtaei fehlt"},
       banner + "*\n& Dtaei 2 7: Datei, Daten\n*\n*\n\n",
       {":4:Dtaei:Datei, Daten "}},
      {"pipe: offsets in characters after UTF-8",
       {"Gr\xc3\xbc\xc3\x9f"
        "e Tset"},
       banner + "*\n# Tset 9\n\n",
       {":8:Tset "}},
      {"pipe: where bytes and characters both find the word, the count "
       "learnt before decides",
       {"\xc3\xa4 Tset", "\xc3\xa4\xc3\xa4\xc3\xa4 ab-ab"},
       banner + "# Tset 5\n\n# ab 10\n\n",
       {":3:Tset ", ":10:ab "}},
      {"pipe: a piece of a word handed out whole, without the piece's "
       "suggestions",
       {"Z\xc5\x82oty Tset"},
       banner + "& oty 1 6: tot\n& Tset 1 10: Test\n\n",
       {":0:Z\xc5\x82oty :7:Tset:Test "}},
      {"pipe: a word from its first letter, at the piece's start",
       {"...Dtaei"},
       banner + "# ...Dtaei 3\n*\n\n",
       {":3:Dtaei "}},
      {"pipe: a checker that flags the end word itself",
       {"Tset"},
       banner + "& Tset 1 3: Test\n& xqzvjk 0 8:\n\n",
       {":0:Tset:Test "}},
      {"pipe: pieces of a long line keep their places",
       {std::string(max_piece, 'a') + " Tset"},
       banner + "*\n\n& Tset 1 3: Test\n\n",
       {":4001:Tset:Test "}},
      {"list: a combining mark loses the rest of the line, not the end word",
       {"Du\xcc\x83ya Tset", "Ein 3 Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\nDu\nxqzvjk\nTset\nxqzvjk\n",
       {":0:Du\xcc\x83ya ", ":6:Tset "}},
      {"pipe: the end word's own line is answered apart",
       {"Du\xcc\x83ya Tset", "Ein 3 Tset"},
       banner + "& Du 1 3: Da\n\n*\n\n# Tset 9\n\n",
       {":0:Du\xcc\x83ya ", ":6:Tset "}},
      {"list: bytes that are no UTF-8 are no letters to add to a word",
       {"J\xe9" "crit Tset"},
       "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\ncrit\nTset\nxqzvjk\n",
       {":2:crit :7:Tset "}},
      {"no text at all", {"", ""}, banner, {"", ""}},
  };
  for (const Case& c : cases) {
    // The case name labels any mismatch.
    EXPECT_EQ(c.want, pair(c.lines, c.answers)) << c.name;
  }
}

TEST(PairAnswers, RefusesAnswersThatDoNotFitTheTextSent) {
  // A banner alone makes the answers take the pipe protocol. The "answers that stop early" case
  // adds just one answer to it.
  const std::string banner = "@(#) fake\n\n";
  // The answers to the prelude lines, so that each list case tests only the answers to the text
  // line.
  const std::string prelude = "xqzvjk\nzvjxqk\n\xc3\xa4xqzvjk\nzvjxqk\n";
  struct Case {
    const char* name;
    std::string answers;
    const char* want;
  };
  const Case cases[] = {
      {"a list without the end words", "",
       "checker did not list the made-up word \"xqzvjk\" that ends every line "
       "sent to it, so the words it lists cannot be placed"},
      {"a list that stops before a line's end word", prelude + "Tset\n",
       "checker ended its output before answering every line"},
      {"a listed word the line does not hold", prelude + "Tost\nxqzvjk\n",
       "checker flagged a word that line 1 does not hold:\nTost"},
      {"a listed word after the last line", prelude + "xqzvjk\nTset\n",
       "checker flagged a word that line 1 does not hold:\nTset"},
      {"the text sent back, as cat does", "@xqzvjk\n@zvjxqk\n^  Ein Tset\n",
       "checker gave an answer that is no spell checker's:\n@xqzvjk"},
      {"a word not at its offset", banner + "& Tset 1 4: x\n\n",
       "checker flagged a word that line 1 does not hold:\nTset"},
      {"an answer after the last line", banner + "*\n\n# Tset 2\n",
       "checker gave an answer that is no spell checker's:\n# Tset 2"},
      {"a line that is no answer", banner + "hello\n",
       "checker gave an answer that is no spell checker's:\nhello"},
      {"an answer without its offset", banner + "& Tset 1: x\n",
       "checker gave an answer that is no spell checker's:\n& Tset 1: x"},
      {"answers that stop early", banner + "*\n",
       "checker ended its output before answering every line"},
  };
  for (const Case& c : cases) {
    // Every case pairs the one line "Ein 3 Tset". Because `want` is pasted into a regular
    // expression unescaped, a message with a regex special character would need escaping here. The
    // "\\." matches the full stop that ends the message.
    EXPECT_EXIT(pair({"Ein 3 Tset"}, c.answers), testing::ExitedWithCode(1),
                "^tool: error: " + std::string(c.want) + "\\.\n$")
        << c.name;
  }
}

TEST(NextPiece, CutsLongLinesAtABlankAndNeverInsideACharacter) {
  // Ten bytes longer than a piece with no blank in it, so it must be cut inside the word, at
  // max_piece.
  const std::string word(max_piece + 10, 'a');
  std::string umlauts;
  while (umlauts.size() < max_piece + 10) {
    // A case of multibyte characters only, to check that a cut at max_piece does not split one.
    umlauts += "\xc3\xa4";
  }
  // Worked example: the blank before "dd" is at max_piece. The first piece is the b's plus " cc",
  // exactly max_piece bytes, and after skipping that blank the second piece is "dd" at max_piece +
  // 1.
  const std::string words = std::string(max_piece - 3, 'b') + " cc dd";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<size_t, size_t>> want;  // start and size
  };
  const Case cases[] = {
      {"blanks only", "  \t ", {}},
      {"leading blanks skipped", "  ab cd", {{2, 5}}},
      {"exactly the most", std::string(max_piece, 'x'), {{0, max_piece}}},
      {"cut at the last blank within bounds",
       words,
       {{0, max_piece}, {max_piece + 1, 2}}},
      {"one word too long", word, {{0, max_piece}, {max_piece, 10}}},
      {"between two characters",
       umlauts,
       {{0, max_piece}, {max_piece, umlauts.size() - max_piece}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<size_t, size_t>> got;
    size_t at = 0;
    std::string_view piece;
    while (next_piece(c.text, &at, &piece)) {
      // The piece points into c.text, so a pointer difference gives its start.
      got.emplace_back(piece.data() - c.text.data(), piece.size());
    }
    EXPECT_EQ(c.want, got) << c.name;
  }
}

// Judged by the cases: the match is case-sensitive and starts at `from`. A word ending in a full
// stop may have a letter after it ("morgenn.x"). A word ending in a hyphen may not:
// "presse-papiers" is passed over for the later "presse-".
TEST(FindWholeWord, NeedsNoLetterBesideTheWordsLetters) {
  struct Case {
    const char* text;
    const char* word;
    size_t from;
    size_t want;
  };
  // What find_whole_word returns when no whole word is found.
  constexpr size_t none = std::string_view::npos;
  constexpr Case cases[] = {
      {"Tset", "Tset", 0, 0},
      {"aTset Tset", "Tset", 0, 6},
      {"Tsets Tset", "Tset", 0, 6},
      {"--verbose", "verbose", 0, 2},
      {"morgenn.x", "morgenn.", 0, 0},
      {"Tset Tset", "Tset", 1, 5},
      {"presse-papiers presse-", "presse-", 0, 15},  // hyphen at the end
      {"UTF-8-", "-", 0, 5},
      {"l'Tset 'Tset", "'Tset", 0, 7},
      {"\xc3\xb6"
       "ffnen",
       "ffnen", 0, 2},  // a checker reading Latin-1
      {"tset", "Tset", 0, none},
      {"Tsetprogramm", "Tset", 0, none},
      {"", "Tset", 0, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, find_whole_word(c.text, c.word, c.from))
        << c.text << " / " << c.word;
  }
}

// From the cases: an empty line ends a line's answers, and "*", "+ ..." and "-" accept it. "&" and
// "?" give word, count, offset and then a colon with the suggestions, while "#" gives word and
// offset only. A missing field, a doubled space or a banner line is malformed.
TEST(ParseAnswerLine, ReadsEveryKindOfLineThePipeProtocolAnswersWith) {
  struct Case {
    const char* line;
    answer_line::kind_t kind;
    const char* word;
    size_t offset;
    const char* suggestions;
  };
  const Case cases[] = {
      {"", answer_line::end, "", 0, ""},
      {"*", answer_line::ok, "", 0, ""},
      {"+ Datei", answer_line::ok, "", 0, ""},
      {"-", answer_line::ok, "", 0, ""},
      {"& Dtaei 2 7: Datei, Daten", answer_line::flagged, "Dtaei", 7,
       "Datei, Daten"},
      {"? Dtaei 1 12: Datei", answer_line::flagged, "Dtaei", 12, "Datei"},
      {"& Dtaei 0 7:", answer_line::flagged, "Dtaei", 7, ""},
      {"# Tset 9", answer_line::flagged, "Tset", 9, ""},
      {"& GR\xc3\x96 1 3: GR\xc3\x96L", answer_line::flagged, "GR\xc3\x96", 3,
       "GR\xc3\x96L"},
      {"& Tset 1: x", answer_line::malformed, "", 0, ""},
      {"& Tset 1 4 x", answer_line::malformed, "", 0, ""},
      {"&  Tset 1 4: x", answer_line::malformed, "", 0, ""},
      {"# Tset", answer_line::malformed, "", 0, ""},
      {"#Tset 3", answer_line::malformed, "", 0, ""},
      {"@(#) International Ispell", answer_line::malformed, "", 0, ""},
      {"hello", answer_line::malformed, "", 0, ""},
  };
  for (const Case& c : cases) {
    const answer_line a = parse_answer_line(c.line);
    EXPECT_EQ(c.kind, a.kind) << c.line;
    // Word, offset and suggestions are compared only for flagged lines; for the other kinds the
    // cases hold empty values that go unchecked.
    if (c.kind == answer_line::flagged) {
      EXPECT_EQ(c.word, a.word) << c.line;
      EXPECT_EQ(c.offset, a.offset) << c.line;
      EXPECT_EQ(c.suggestions, a.suggestions) << c.line;
    }
  }
}
