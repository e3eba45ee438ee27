// Tests of the spellfile: extraction, merge and the round trip between them.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgproof.h"
#include "support.h"
#include "test_files.h"

namespace {

// Runs the extraction over the PO text with no copy stream and returns what reached the spellfile;
// strict and language pass straight through, so each case can be checked under either setting.
std::string extract(const std::string& po, bool strict = false,
                    const char* language = nullptr) {
  MemoryOutput spellfile;
  extract_translations(read_from(po), nullptr, spellfile.stream, strict,
                       language);
  return spellfile.text();
}

// Merges the given spellfile text into the PO text and returns the output; a fatal error ends the
// process, so the failure tests wrap these calls in EXPECT_EXIT.
std::string merge(const std::string& po, const std::string& spellfile,
                  bool strict = false, const char* language = nullptr) {
  MemoryOutput output;
  merge_translations(read_from(po), read_from(spellfile), output.stream, strict,
                     language);
  return output.text();
}

std::string split(const std::string& text) {
  // Sized as write_split sizes its scratch: an escape followed by a letter, three input bytes,
  // grows to six, so twice the length is enough, and one more byte holds the terminator; returning
  // c_str() cuts the text at that terminator.
  std::string out(2 * text.size() + 1, '\0');
  split_after_escapes(text.c_str(), out.data());
  return out.c_str();
}

std::string join(const std::string& text) {
  // Joining only drops bytes and never adds them, so the input's length plus the terminator is
  // enough.
  std::string out(text.size() + 1, '\0');
  join_split_strings(text.c_str(), out.data());
  return out.c_str();
}

// In the header entry, msgid "" has a second quote right after its first, so has_msgid stays
// false; the msgstr then becomes ')' and its continuation ']', giving "#\n>\n)\n]\n\n".
const char header[] =
    "# German translation.\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n";

}  // namespace

TEST(Extract, WritesOneLineForEachPoLine) {
  struct Case {
    const char* name;
    std::string po;
    std::string want;
  };
  // The continuation "Long " after msgid "" sets has_msgid, so msgstr "" is handed over.
  // msgid_plural "" clears has_msgid again, so both msgstr lines stay ')'. A CRLF blank line
  // starts with '\r', which no case matches, so it becomes "? \r\n".
  const Case cases[] = {
      {"header entry is never handed over", header, "#\n>\n)\n]\n\n"},
      {"message with a translation",
       "#: main.c:10\nmsgid \"File\"\nmsgstr \"Datei\"\n",
       "#\n>\n+ \"Datei\"\n"},
      {"msgid on several lines counts as non-empty",
       "msgid \"\"\n\"Long \"\n\"text\"\nmsgstr \"\"\n\"Langer \"\n\"Text\"\n",
       ">\n]\n]\n+ \"\"\n\"Langer \"\n\"Text\"\n"},
      {"plural entry",
       "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\n"
       "msgstr[1] \"Dateien\"\n",
       ">\n>\n+ \"Datei\"\n+ \"Dateien\"\n"},
      {"empty msgid_plural hands nothing over",
       "msgid \"a\"\nmsgid_plural \"\"\nmsgstr[0] \"x\"\nmsgstr[1] \"y\"\n",
       ">\n>\n)\n)\n"},
      {"untranslated entry is handed over", "msgid \"a\"\nmsgstr \"\"\n",
       ">\n+ \"\"\n"},
      {"indented lines; blank-only line",
       "  msgid \"a\"\n\tmsgstr \"b\"\n   \"c\"\n \t\n  # note\n",
       ">\n+ \"b\"\n\"c\"\n\n#\n"},
      {"context is part of the key",
       "msgctxt \"menu\"\n\"bar\"\nmsgid \"Open\"\nmsgstr \"Offnen\"\n",
       ">\n]\n>\n+ \"Offnen\"\n"},
      {"obsolete entries are comments",
       "#~ msgctxt \"x\"\n#~ msgid \"a\"\n#~ msgstr \"b\"\n", "#\n#\n#\n"},
      {"unknown keyword and stray string", "\"stray\"\nmsgfoo \"x\"\n",
       "? \"stray\"\n? msgfoo \"x\"\n"},
      {"string lines after an unknown line continue the msgstr",
       "msgid \"a\"\nmsgstr \"b\"\nmsgfoo\n\"c\"\n",
       ">\n+ \"b\"\n? msgfoo\n\"c\"\n"},
      {"msgstr without a string stays with the PO file",
       "msgid \"a\"\nmsgstr\n", ">\n)\n"},
      {"escapes before letters are split",
       "msgid \"a\"\nmsgstr \"Zeile\\nZeile\"\n",
       ">\n+ \"Zeile\\n\" \"Zeile\"\n"},
      {"last line without a newline", "msgid \"a\"\nmsgstr \"b\"",
       ">\n+ \"b\""},
      {"CRLF lines", "msgid \"a\"\r\nmsgstr \"b\"\r\n\r\n",
       ">\n+ \"b\"\r\n? \r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, extract(c.po)) << c.name;
  }
}

TEST(Extract, LanguageIsLookedForBeforeTheString) {
  const std::string po =
      "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"x1\"\nmsgstr[1] \"y1\"\n"
      "\"cont\"\n";
  // With "1", msgstr[0] "x1" is not selected because its "1" lies after the first quote. msgstr[1]
  // has it before the quote, so it and its continuation are handed over. With "2" or "y" nothing
  // is selected, and the unselected continuation turns into the ']' marker.
  EXPECT_EQ(">\n>\n)\n+ \"y1\"\n\"cont\"\n", extract(po, false, "1"));
  EXPECT_EQ(">\n>\n)\n)\n]\n", extract(po, false, "2"));
  EXPECT_EQ(">\n>\n)\n)\n]\n", extract(po, false, "y"))
      << "text inside the string does not count";
}

TEST(Extract, CopyGetsEveryLineUnchanged) {
  const std::string po = std::string(header) + "msgid \"a\"\nmsgstr \"b\"";
  MemoryOutput copy, spellfile;
  extract_translations(read_from(po), copy.stream, spellfile.stream, false,
                       nullptr);
  // The copy receives every input line as it was read, including a last line without a newline,
  // whatever goes to the spellfile.
  EXPECT_EQ(po, copy.text());
}

TEST(Extract, StrictModeRefusesUnknownLines) {
  // The message quotes the line with its leading blanks, because refuse_unknown_line gets it
  // before skip_blanks. The third call shows that a msgctxt continuation is a ']' marker rather
  // than an unknown line, so strict mode lets it pass.
  EXPECT_EXIT(extract("msgid \"a\"\nmsgstr \"b\"\n  msgfoo \"x\"\n", true),
              testing::ExitedWithCode(1),
              "^msgproof: error: I don't understand this line in the \\.po "
              "file:\n  msgfoo \"x\"\\.\n$");
  EXPECT_EXIT(extract("msgid \"a\"\nmsgstr \"b\"\nmsgfoo", true),
              testing::ExitedWithCode(1), "file:\nmsgfoo\\.\n$")
      << "no character of a last line without newline is cut";
  EXPECT_EQ(">\n]\n>\n+ \"b\"\n",
            extract("msgctxt \"c\"\n\"d\"\nmsgid \"a\"\nmsgstr \"b\"\n", true));
}

TEST(SplitAfterEscapes, EndsTheLiteralAfterAnEscapeThatALetterFollows) {
  struct Case {
    const char* text;
    const char* want;
  };
  // A split needs an escape letter from a to v with an ASCII letter after it. \x is past v;
  // digits, spaces and bytes above 127 fail the letter test. In \\nb the escaped character is the
  // backslash, so n is plain text. In "\n\nx" only the second \n is followed by a letter.
  constexpr Case cases[] = {
      {R"("a\nb")", R"("a\n" "b")"},
      {R"("a\tb\rc")", R"("a\t" "b\r" "c")"},
      {R"("a\vZ")", R"("a\v" "Z")"},
      {R"("a\xb")", R"("a\xb")"},            // x to z are not split
      {R"("a\n1 \n b")", R"("a\n1 \n b")"},  // digit or space follows
      {R"("a\\nb")", R"("a\\nb")"},          // an escaped backslash
      {R"("a\"b")", R"("a\"b")"},
      {"\"a\\n\xe4\"", "\"a\\n\xe4\""},  // bytes above 127 are no letters
      {"\"a\\", "\"a\\"},
      {R"("\n\nx")", R"("\n\n" "x")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, split(c.text)) << c.text;
  }
}

TEST(JoinSplitStrings, JoinsAdjacentLiterals) {
  struct Case {
    const char* text;
    const char* want;
  };
  // may_drop starts false and is cleared after each dropped boundary. So in "a" "" "b" the first
  // boundary goes and the one right after it stays, and " "x" keeps its opening. A quote behind a
  // backslash is copied with it and never opens a boundary.
  constexpr Case cases[] = {
      {R"("a\n" "b")", R"("a\nb")"},
      {R"("a" "b")", R"("ab")"},
      {R"("a" "" "b")", R"("a" "b")"},  // the second boundary stays
      {R"(" "x")", R"(" "x")"},         // a boundary at the start stays
      {R"("a" "\" " "b")", R"("a\" b")"},
      {R"("a\" "b")", R"("a\" "b")"},  // an escaped quote starts none
      {R"("a\)", R"("a\)"},
      {R"("a")", R"("a")"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, join(c.text)) << c.text;
  }
}

TEST(Merge, UnchangedSpellfileGivesThePoFileBack) {
  // The samples cover indentation, CRLF, bytes above 127, a msgstr without a string and an empty
  // file. Each must come back byte for byte with no language and with "1", where unselected msgstr
  // lines travel as markers instead.
  const std::string samples[] = {
      std::string(header) +
          "#: a.c:1\n#, c-format\nmsgid \"%d file\"\nmsgid_plural \"%d "
          "files\"\nmsgstr[0] \"%d Datei\"\nmsgstr[1] \"%d Dateien\"\n\n"
          "msgctxt \"menu\"\nmsgid \"\"\n\"Open\"\nmsgstr \"\"\n\"\\tOffnen\\n"
          "Zeile\\\\n\"\n\n#~ msgid \"old\"\n#~ msgstr "
          "\"alt\"\n",
      "  # indented\n  msgid \"a\"\n  msgstr[1] \"b\"\nmsgfoo \"?\"\n"
      "msgid \"x\"\nmsgstr \"y\"",
      "msgid \"a\"\r\nmsgstr \"b\\r\\nc\"\r\n\r\nmsgid \"c\"\r\nmsgstr "
      "\"\"\r\n",
      "msgid \"\xe4\"\nmsgstr \"\xf6\\n\xfc\"\n",  // Latin-1
      "msgid \"a\"\nmsgstr\n\"b\"\n",
      "",
  };
  for (const std::string& po : samples) {
    for (const char* language : {(const char*)nullptr, "1"}) {
      EXPECT_EQ(po, merge(po, extract(po, false, language), false, language))
          << po << "language " << (language ? language : "none");
    }
  }
}

TEST(Merge, NamedNormalisationsOnly) {
  // The merge normalises only three things. Adjacent literals in handed-over text are joined, "b"
  // "c" into "bc". String lines lose their leading blanks, since the extraction wrote them after
  // skip_blanks. A blank-only line becomes a bare newline.
  const std::string po =
      "msgid \"a\"\nmsgstr \"b\" \"c\"\n   \"d\"\n \t\n\"a\\\" \" \"b\"\n";
  EXPECT_EQ("msgid \"a\"\nmsgstr \"bc\"\n\"d\"\n\n\"a\\\" b\"\n",
            merge(po, extract(po)));
}

TEST(Merge, TakesTheProgramsChanges) {
  // The PO line supplies its indentation and msgstr[1] up to the first quote, and the spellfile
  // supplies the corrected string. The continuation comes from the spellfile alone, so its
  // indentation is gone, and the split "Zeile\n" "Ziele" is joined back.
  const std::string po =
      "msgid \"a\"\n  msgstr[1] \"Dtaei\"\n  \"Zeile\\nZeile\"\n";
  EXPECT_EQ("msgid \"a\"\n  msgstr[1] \"Datei\"\n\"Zeile\\nZiele\"\n",
            merge(po, ">\n+ \"Datei\"\n\"Zeile\\n\" \"Ziele\"\n"));
}

TEST(Merge, OnlyTheFirstCharacterOfAMarkerCounts) {
  // Markers are checked by their first byte only: "#xyz" and "> more" bring back their PO lines
  // unchanged, and "+junk" takes its string from its first quote on.
  const std::string po = "# c\nmsgid \"a\"\nmsgstr \"b\"\n";
  EXPECT_EQ("# c\nmsgid \"a\"\nmsgstr \"B\"\n",
            merge(po, "#xyz\n> more\n+junk \"B\"\n"));
}

TEST(Merge, QuestionMarkLinesComeBackFromTheSpellfile) {
  // A '?' line gives its text after "? ", or after the lone '?' when a newline or nothing follows.
  // The PO's own msgfoo line is no marker, so claim_line passes over it and it is replaced; a
  // final "?" writes nothing.
  const std::string po = "msgfoo\nmsgid \"a\"\nmsgstr \"b\"\n";
  EXPECT_EQ("msgbar\n\nmsgid \"a\"\nmsgstr \"b\"\n",
            merge(po, "? msgbar\n?\n>\n+ \"b\"\n"));
  EXPECT_EQ("msgid \"a\"\nmsgstr \"b\"\n", merge(po, ">\n+ \"b\"\n?"))
      << "a lone ? at the very end";
}

TEST(Merge, FailsWithoutLosingTheRestOfThePoFile) {
  const std::string po = "# c\nmsgid \"a\"\nmsgstr \"b\"\n\"c\"\n";
  struct Case {
    const char* name;
    std::string spellfile;
    bool strict;
    const char* message;
  };
  // In "cut short", msgstr "b" is left over, a '+' marker that check_rest_of_po finds. "empty"
  // fails on "# c", the first PO line. In "marker without a line", the trailing '#' finds only the
  // continuation "c" left. "+ b" has no quote to start a string.
  const Case cases[] = {
      {"letter", "#\nxyz\n", false,
       "unknown content in the spell file:\nxyz\\.\n$"},
      {"space", "#\n >\n", false,
       "unknown content in the spell file:\n >\\.\n$"},
      {"question mark when strict", "? x\n", true,
       "unknown content in the spell file:\n\\? x\\.\n$"},
      {"cut short", "#\n>\n", false,
       "the spell file ends before this line of the \\.po file:\n"
       "msgstr \"b\"\\.\n$"},
      {"empty", "", false,
       "ends before this line of the \\.po file:\n# c\\.\n$"},
      {"marker without a line", "#\n>\n+ \"b\"\n#\n", false,
       "has no line left in the \\.po file:\n#\\.\n$"},
      {"translation without a string", "#\n>\n+ b\n", false,
       "translation without a string in the spell file:\n\\+ b\\.\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(merge(po, c.spellfile, c.strict), testing::ExitedWithCode(1),
                std::string("^msgproof: error: .*") + c.message)
        << c.name;
  }
  // A msgstr line without a string classifies as ')', so a '+' in its place mismatches in
  // claim_line.
  EXPECT_EXIT(merge("msgid \"a\"\nmsgstr\n", ">\n+ \"b\"\n"),
              testing::ExitedWithCode(1),
              "deleted, added or changed at or before this line:\n\\+ "
              "\"b\"\\.\n$")
      << "a msgstr line without a string is never handed over";
}

namespace {

// A PO file with every kind of line: header, comments, a msgctxt entry, a
// plural entry whose second msgstr continues on a string line, an obsolete
// entry and, when not strict, an unrecognised line.
std::string marker_fixture(bool strict) {
  // The strict fixture leaves out the msgfoo line, because strict extraction would exit on it.
  return std::string(header) +
         "#: main.c:10\n"
         "msgctxt \"menu\"\n"
         "msgid \"File\"\n"
         "msgstr \"Dtaei\"\n"
         "\n"
         "msgid \"%d file\"\n"
         "msgid_plural \"%d files\"\n"
         "msgstr[0] \"%d Dtaei\"\n"
         "msgstr[1] \"\"\n"
         "\"%d Dateien\"\n" +
         (strict ? "" : "msgfoo \"?\"\n") +
         "\n"
         "#~ msgid \"old\"\n"
         "#~ msgstr \"alt\"\n";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    // Each piece keeps its newline, so joined_lines rebuilds the text exactly; every extracted
    // line here ends with one.
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
  }
  return text;
}

}  // namespace

TEST(Merge, EveryMarkerIsHeldToItsOwnLine) {
  // Each marker deleted, doubled, or changed into each other kind: the
  // merge refuses, whatever the settings.
  const char* const markers[] = {"#\n", ">\n", ")\n", "]\n", "+ \"x\"\n"};
  for (const bool strict : {false, true}) {
    for (const char* language : {(const char*)nullptr, "0", "1"}) {
      const std::string po = marker_fixture(strict);
      const std::vector<std::string> spellfile =
          lines_of(extract(po, strict, language));
      // The extraction writes one spellfile line for each PO line, so the counts agree and index i
      // matches the PO line.
      ASSERT_EQ(lines_of(po).size(), spellfile.size());
      int edits = 0;
      for (size_t i = 0; i < spellfile.size(); i++) {
        if (!is_marker_kind(spellfile[i][0])) {
          continue;
        }
        // Each marker line gives six edits: deleted, doubled, and replaced by each of the four
        // other kinds, since markers covers all five.
        std::vector<std::vector<std::string>> edited;
        edited.push_back(spellfile);
        edited.back().erase(edited.back().begin() + i);
        edited.push_back(spellfile);
        edited.back().insert(edited.back().begin() + i, spellfile[i]);
        for (const char* marker : markers) {
          if (marker[0] != spellfile[i][0]) {
            edited.push_back(spellfile);
            edited.back()[i] = marker;
          }
        }
        for (const std::vector<std::string>& lines : edited) {
          const std::string text = joined_lines(lines);
          EXPECT_EXIT(merge(po, text, strict, language),
                      testing::ExitedWithCode(1), "^msgproof: error: ")
              << "strict " << strict << ", language "
              << (language ? language : "none") << ":\n"
              << text;
          edits++;
        }
      }
      // With no language or with "1", the fixture has 14 marker lines; with "0" it has 15, because
      // the unselected continuation of msgstr[1] becomes ']'. Six edits each gives 84 or 90.
      EXPECT_GT(edits, 60);
    }
  }
}

TEST(Merge, WhatTheSpellfileCarriesItselfStaysEditable) {
  const std::string po = marker_fixture(false);
  const std::string spellfile = extract(po);
  struct Case {
    const char* name;
    std::string from, to;        // in the spellfile
    std::string po_from, po_to;  // what that does to the PO file
  };
  // Continuations, empty lines and '?' lines have no PO partner that claim_line looks for. So
  // adding or deleting them changes the merged PO file in the same place, as each po_from and
  // po_to pair states.
  const Case cases[] = {
      {"continuation line deleted", "\"%d Dateien\"\n", "", "\"%d Dateien\"\n",
       ""},
      {"continuation line added", "\"%d Dateien\"\n",
       "\"%d Dateien\"\n\"mehr\"\n", "\"%d Dateien\"\n",
       "\"%d Dateien\"\n\"mehr\"\n"},
      {"empty line added", "+ \"Dtaei\"\n", "+ \"Datei\"\n\n",
       "msgstr \"Dtaei\"\n", "msgstr \"Datei\"\n\n"},
      {"empty line deleted", "+ \"Dtaei\"\n\n", "+ \"Dtaei\"\n",
       "msgstr \"Dtaei\"\n\n", "msgstr \"Dtaei\"\n"},
      {"unrecognised line deleted", "? msgfoo \"?\"\n", "", "msgfoo \"?\"\n",
       ""},
  };
  for (const Case& c : cases) {
    std::string edited = spellfile;
    const size_t at = edited.find(c.from);
    ASSERT_NE(std::string::npos, at) << c.name;
    edited.replace(at, c.from.size(), c.to);
    std::string want = po;
    want.replace(want.find(c.po_from), c.po_from.size(), c.po_to);
    EXPECT_EQ(want, merge(po, edited)) << c.name;
  }
}

TEST(Merge, StrictModeRefusesATranslationThatIsNoString) {
  const std::string po = "msgid \"a\"\nmsgstr \"b\"\n\"c\"\n";
  struct Case {
    const char* spellfile;
    bool well_formed;
  };
  // is_string_run allows blanks and tabs between and after literals, and one '\r' before the
  // newline. It fails when a newline comes inside a literal, when text follows the last literal,
  // or when the closing quote is escaped so the literal runs into the newline.
  const Case cases[] = {
      {">\n+ \"B\"\n\"C\"\n", true},
      {">\n+ \"B\" \t\"more\"  \n\"C\"\r\n", true},
      {">\n+ \"B\\\"q\\\\\"\n\"C\"", true},
      {">\n+ \"B\n\"C\"\n", false},       // cut off inside
      {">\n+ \"B\"q\"\n\"C\"\n", false},  // an unescaped quote
      {">\n+ \"B\"\n\"C\\\"\n", false},   // the closing quote escaped
      {">\n+ \"B\"\n\"C\" x\n", false},   // text after the string
  };
  for (const Case& c : cases) {
    // Without strict, every spellfile here merges. Strict mode must give the same output for
    // well-formed text and exit on the rest.
    EXPECT_NO_FATAL_FAILURE(merge(po, c.spellfile)) << c.spellfile;
    if (c.well_formed) {
      EXPECT_EQ(merge(po, c.spellfile), merge(po, c.spellfile, true));
    } else {
      EXPECT_EXIT(merge(po, c.spellfile, true), testing::ExitedWithCode(1),
                  "^msgproof: error: found a translation in the spell file "
                  "that is not a well-formed string:\n")
          << c.spellfile;
    }
  }
}

TEST(BlankAllButStrings, LeavesOnlyTheTextOfTheLiterals) {
  struct Case {
    const char* line;
    const char* want;
  };
  // Per these cases the output is as long as the line without its final newline. Literal text
  // keeps its columns; keywords, quotes and text between literals become blanks, and an escape
  // keeps its width, \n as two blanks.
  constexpr Case cases[] = {
      {"msgstr \"Datei\"\n", "        Datei "},
      {"msgstr[1] \"a\" \"b\"", "           a   b "},
      {"  \"Zeile\\nFehler\"\n", "   Zeile  Fehler "},
      {"\"\\\"zitiert\\\" \\\\\"", "  \"zitiert\"   \\ "},
      {"msgstr \"offen", "        offen"},
      {"msgstr \"ab\\", "        ab "},
      {"\"0123456789abcdefghij\" x \"k\"",
       " 0123456789abcdefghij     k "},
  };
  for (const Case& c : cases) {
    char out[64];
    const size_t size = blank_all_but_strings(c.line, 0, out);
    EXPECT_EQ(c.want, std::string(out, size)) << c.line;
  }
}
