// End-to-end tests of report mode: a fake checker for the edge cases of
// both protocols, the real spell checkers in both protocols, and the
// programs that read the report (vim's quickfix list, a pre-commit hook).
#include <regex.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

// A checker that reads all of its input and then writes `answer`.
std::vector<std::string> fake_checker(const std::string& answer) {
  // sh takes the first argument after the script as $0, so `answer` reaches printf unchanged and
  // is written without an added newline. The cat drains the input first, so the tool sees every
  // line read before the answer comes.
  return {"-p", "sh", "--", "-c", "cat >/dev/null; printf '%s' \"$0\"", answer};
}

// A checker of the list protocol that flags `words` (separated by blanks)
// where they stand between blanks.
std::vector<std::string> list_checker(const std::string& words) {
  // The arguments after "--" go to awk itself. `words` becomes an awk variable for the script at
  // FLAG_WORDS, so one program serves every word list a test needs.
  return {"-p", "awk", "--", "-v", "words=" + words, "-f", FLAG_WORDS};
}

// `text` with every `path` in it shown as "m".
std::string shown(const std::string& text, const std::string& path) {
  // Replaces each match from left to right. For example, "/tmp/d/m:2:3: x" with path "/tmp/d/m"
  // becomes "m:2:3: x".
  std::string out;
  size_t from = 0;
  // `from` moves past the whole match, so overlapping occurrences are not found twice.
  for (size_t at; (at = text.find(path, from)) != std::string::npos;
       from = at + path.size()) {
    out.append(text, from, at - from).append("m");
  }
  // Copies the tail after the last match, or the whole text when `path` never occurs.
  return out.append(text, from);
}

// Runs `tool` in report mode on `text`, either as a file or on standard input. Any change to the
// file and any temporary file left behind is appended to `err`, so every test that compares `err`
// also catches these.
RunResult report(const std::string& tool, const std::string& text,
                 const std::vector<std::string>& args, bool stdio = false) {
  ScratchDir dir;
  // The file's last part is "m", so shown() reduces its full path to the "m" that the expected
  // reports begin with.
  const std::string path = dir / "m";
  // The file is written in both modes, so the comparison below also holds when the tool is given
  // "-" and reads `text` from standard input instead.
  write_file(path, text);
  RunOptions options;
  if (stdio) {
    options.input = text;
  }
  // The test's own arguments, such as -p and the checker's options, come after the file name.
  RunResult result =
      run(std::vector<std::string>{tool, "-r", "-n", stdio ? "-" : path} + args,
          options);
  // Report lines and diagnostics name the file as given: show them with
  // its last part.
  result.out = shown(result.out, path);
  // Diagnostics are reduced the same way, so an expected error can name the file as "m".
  result.err = shown(result.err, path);
  // The tool must only read the file it checks, even when the checker fails.
  if (read_file(path) != text) {
    result.err += "the file changed";
  }
  // Nothing is left in the temporary directory, after success or failure.
  for (const auto& [name, contents] : result.temp_files) {
    result.err += "left behind: " + name;
  }
  return result;
}

}  // namespace

// Exit status 0 means nothing was flagged, 2 means words were flagged and 1 means the checker
// failed. Each case runs once on the file and once on standard input.
TEST(Report, ExitStatusTellsFindingsFromFailuresAndFailuresNameTheFile) {
  const std::string po =
      "msgid \"Save the file\"\nmsgstr \"Speichere die Dtaei\"\n";
  const std::string message = "Subject: x\n\nHallo Wlet\n";
  // One run per case. `want_out` and `want_err` hold only the text that follows the name the
  // report gives the file.
  struct Case {
    const char* tool;
    // A pointer to one of the two texts above, which outlive the loop.
    const std::string* text;
    std::vector<std::string> checker;
    int want_status;
    const char* want_out;  // after the file's name
    const char* want_err;  // after "TOOL: error: NAME: "
  };
  const Case cases[] = {
      {MSGPROOF, &po, list_checker(""), 0, "", ""},
      {MSGPROOF, &po, list_checker("Dtaei"), 2,
       ":2:23: unknown word \"Dtaei\"\n", ""},
      {MSGPROOF, &po, {"-p", "sh", "--", "-c", "exit 3"}, 1, "",
       "sh returned failure exit code 3.\n"},
      {POSTPROOF, &message, list_checker("Tset"), 0, "", ""},
      {POSTPROOF, &message, list_checker("Wlet"), 2,
       ":3:7: unknown word \"Wlet\"\n", ""},
      {POSTPROOF, &message, {"-p", "sh", "--", "-c", "kill -9 $$"}, 1, "",
       "sh died with signal \"Killed\".\n"},
  };
  for (const Case& c : cases) {
    for (const bool stdio : {false, true}) {
      const RunResult r = report(c.tool, *c.text, c.checker, stdio);
      // On standard input the report and the diagnostics name the file "(standard input)".
      const std::string name = stdio ? "(standard input)" : "m";
      // The tool's name in diagnostics comes from comparing the path it was run by.
      const std::string tool = c.tool == std::string(MSGPROOF) ? "msgproof"
                                                               : "postproof";
      EXPECT_EQ(c.want_status, r.status) << tool << " " << c.want_out;
      // An empty `want_out` means no output at all, not even the file's name.
      EXPECT_EQ(c.want_out[0] == '\0' ? "" : name + c.want_out, r.out)
          << tool;
      EXPECT_EQ(c.want_err[0] == '\0'
                    ? ""
                    : tool + ": error: " + name + ": " + c.want_err,
                r.err)
          << tool;
    }
  }
}

// Every answer that cannot be matched to the lines sent ends with status 1, no report and one
// diagnostic naming the checker program, in both input modes.
TEST(Report, AnswersThatDoNotFitTheTextAreRefused) {
  const std::string text = "Ein Tset\nNoch ein Tset\n";
  struct Case {
    const char* name;
    std::vector<std::string> checker;
    const char* want_err;
  };
  // cat only echoes what it is sent, so its answer fits neither protocol. For the list checker,
  // the tool needs the made-up word at the end of each line as a landmark. The answer "@(#)
  // x\n*\n\n" answers the first of the two text lines and then stops. The last script never reads
  // its input but exits with 3, and that exit code is what gets reported.
  const Case cases[] = {
      {"a program that is no checker",
       {"-p", "cat"},
       "cat gave an answer that is no spell checker's:\n@xqzvjk.\n"},
      {"a list without the words that end the lines",
       fake_checker("Tset\nTset\n"),
       "sh gave an answer that is no spell checker's:\nTset.\n"},
      {"a checker that lists nothing", fake_checker(""),
       "sh did not list the made-up word \"xqzvjk\" that ends every line "
       "sent to it, so the words it lists cannot be placed.\n"},
      {"answers that stop early", fake_checker("@(#) x\n*\n\n"),
       "sh ended its output before answering every line.\n"},
      {"a checker that dies",
       {"-p", "sh", "--", "-c", "kill -9 $$"},
       "sh died with signal \"Killed\".\n"},
      {"a checker that stops reading its input",
       {"-p", "sh", "--", "-c", "echo '@(#) x'"},
       "sh stopped reading its input before the end.\n"},
      {"a checker that fails",
       {"-p", "sh", "--", "-c", "echo '@(#) x'; exit 3"},
       "sh returned failure exit code 3.\n"},
      {"a checker that cannot start",
       {"-p", "no-such-checker"},
       "child process couldn't execute no-such-checker.\n"},
  };
  // "-h" goes before the checker's options in every case.
  for (const Case& c : cases) {
    for (const bool stdio : {false, true}) {
      const RunResult r = report(
          POSTPROOF, text, std::vector<std::string>{"-h"} + c.checker, stdio);
      EXPECT_EQ(1, r.status) << c.name;
      EXPECT_EQ("", r.out) << c.name;
      const std::string name = stdio ? "(standard input)" : "m";
      // Only the case whose program cannot start writes this extra line from the child process.
      // Stripping it when present lets every case share one comparison.
      const std::string exec_error =
          "postproof: error in child process: " + name +
          ": exec no-such-checker: No such file or directory.\n";
      std::string err = r.err;
      if (err.starts_with(exec_error)) {
        err.erase(0, exec_error.size());
      }
      EXPECT_EQ("postproof: error: " + name + ": " + c.want_err, err)
          << c.name;
    }
  }
}

// A directory given as standard input fails on the first read. That failure must still leave no
// temporary file behind.
TEST(Report, AStandardInputThatCannotBeReadLeavesNothingBehind) {
  ScratchDir dir;
  RunOptions options;
  // `input_path` makes the given path the child's standard input.
  options.input_path = dir.path;  // a directory
  const RunResult r =
      run({MSGPROOF, "-r", "-n", "-", "-p", "aspell", "--", "list"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "msgproof: error: (standard input): reading file: Is a directory.\n",
      r.err);
  // gtest evaluates the streamed message only when the expectation fails, and then `temp_files` is
  // non-empty, so begin() is valid there.
  EXPECT_TRUE(r.temp_files.empty()) << r.temp_files.begin()->first;
}

namespace {

// A PO file with misspelt words in translations, and in every place that
// is no translation: header, comment, msgctxt, msgid and obsolete entry.
std::string sample_po() {
  // 30000 bytes of "Haus " repeated. The last step starts at 29995, so the line ends in a blank
  // just before "Dtaei", and the msgstr line is far longer than one piece sent to a checker.
  std::string long_line(30000, ' ');
  // Writing 4 bytes every 5 leaves a blank between each pair of words.
  for (size_t at = 0; at + 5 <= long_line.size(); at += 5) {
    long_line.replace(at, 4, "Haus");
  }
  // The trailing numbers are the lines of the misspelt translations that the tests expect. The
  // misspellings in the header, comment, msgctxt, msgid and obsolete entry must not be reported.
  // Literals are split after each hex escape because a hex escape takes every hex digit that
  // follows, and "b", "e" and "f" are hex digits.
  return "# Deutsche \xc3\x9c"
         "bersetzung von Tsetprogramm mit Fehlr.\n"
         "msgid \"\"\n"
         "msgstr \"\"\n"
         "\"Project-Id-Version: Tsetprogramm\\n\"\n"
         "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\n"
         "#: src/main.c:10\n"
         "msgctxt \"Fehlr\"\n"
         "msgid \"Open the Fehlr\"\n"
         "msgstr \"\xc3\x96"
         "ffne die gro\xc3\x9f"
         "e Dtaei\"\n"  // 10
         "\n"
         "msgid \"Line\\nError\"\n"
         "msgstr \"Zeile\\nFehlr\"\n"  // 13
         "\n"
         "msgid \"\"\n"
         "\"First line \"\n"
         "\"second line\"\n"
         "msgstr \"\"\n"
         "\"Erste Zeile \"\n"
         "    \"zweite Zeiel\"\n"  // 20
         "\n"
         "msgid \"One file\"\n"
         "msgid_plural \"Many files\"\n"
         "msgstr[0] \"Eine Dtaai\"\n"
         "msgstr[1] \"Viele Dateien im Odrner.\"\n"  // 25
         "\n"
         "#~ msgid \"Old\"\n"
         "#~ msgstr \"Alte Dtaei\"\n"
         "\n"
         "msgid \"Long\"\n"
         "msgstr \"" +
         long_line + "Dtaei\"\n";  // 31
}

// The lines of `text`, counted from 1.
std::vector<std::string> lines_of(const std::string& text) {
  // The empty first element makes each index equal the 1-based line number.
  std::vector<std::string> lines = {""};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// One report line: 1-based line, 1-based byte column and the flagged word.
struct Flagged {
  int line;
  size_t column;
  std::string word;
  // Orders by all three fields, so a std::set keeps two reports apart unless they agree in line,
  // column and word.
  bool operator<(const Flagged& o) const {
    return std::tie(line, column, word) < std::tie(o.line, o.column, o.word);
  }
};

// The reports of `out` about the file "m", checked to name a word that
// stands at its place in `text`.
std::set<Flagged> parse_report(const std::string& out, const std::string& text,
                               const std::string& name = "m") {
  // Every line of `out` must start with `name` and follow one of the two report forms. The word
  // must also stand at the line and byte column given, so a wrong place fails the test even when
  // the word is right.
  const std::vector<std::string> lines = lines_of(text);
  std::set<Flagged> flagged;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Flagged f;
    // Room for the 255 bytes the scan format allows plus the terminating zero.
    char word[256];
    const char* at = line.c_str() + name.size();
    // "%255[^\"]" stops at the closing quote, so any "; suggestions" part after it is ignored.
    if ((sscanf(at, ":%d:%zu: unknown word \"%255[^\"]", &f.line, &f.column,
                word) != 3 &&
         sscanf(at, ":%d:%zu: likely typo \"%255[^\"]", &f.line, &f.column,
                word) != 3) ||
        !line.starts_with(name)) {
      ADD_FAILURE() << "not a report line: " << line;
      continue;
    }
    f.word = word;
    // at() and substr() throw on a line or column past the end, and gtest reports the exception as
    // a failure. Column 1 means the first byte of the line.
    EXPECT_EQ(f.word, lines.at(static_cast<size_t>(f.line))
                          .substr(f.column - 1, f.word.size()))
        << "not at its place: " << line;
    // A duplicate report collapses into one element, so callers compare counts with the set's
    // size.
    flagged.insert(f);
  }
  return flagged;
}

// Where `word` first stands in line `line` of `text`.
Flagged at(const std::string& text, int line, const std::string& word) {
  const std::string l = lines_of(text).at(static_cast<size_t>(line));
  // find() gives a 0-based index, and the report's columns count from 1.
  return {line, l.find(word) + 1, word};
}

bool has_dictionary(const std::string& check) {
  // True only if the command exits 0. Its output is discarded, so a missing dictionary shows only
  // as a failing status.
  return system((check + " >/dev/null 2>&1").c_str()) == 0;
}

// GTEST_SKIP returns from the function it is written in, so this macro must be used directly in a
// test's body.
#define REQUIRE_GERMAN_ASPELL()                                   \
  if (!has_dictionary("echo | aspell --lang=de -a")) {            \
    GTEST_SKIP() << "needs aspell's German dictionary (aspell-de)"; \
  }

}  // namespace

// Eight checker setups: aspell, hunspell, enchant-2 and ispell, each through its pipe protocol
// (-a) and its list protocol.
TEST(Report, RealCheckersFlagEveryMisspeltTranslationAtItsPlace) {
  struct Checker {
    std::vector<std::string> program;
    const char* dictionary_check;
  };
  // The dictionary check always uses the pipe form, also for the list setups.
  const Checker checkers[] = {
      {{"aspell", "--lang=de", "--encoding=utf-8", "-a"},
       "echo | aspell --lang=de -a"},
      {{"aspell", "--lang=de", "--encoding=utf-8", "list"},
       "echo | aspell --lang=de -a"},
      {{"hunspell", "-d", "de_DE", "-i", "utf-8", "-a"},
       "echo | hunspell -d de_DE -a"},
      {{"hunspell", "-d", "de_DE", "-i", "utf-8", "-l"},
       "echo | hunspell -d de_DE -a"},
      {{"enchant-2", "-d", "de_DE", "-a"}, "echo | enchant-2 -d de_DE -a"},
      {{"enchant-2", "-d", "de_DE", "-l"}, "echo | enchant-2 -d de_DE -a"},
      {{"ispell", "-d", "ngerman", "-a"}, "echo | ispell -d ngerman -a"},
      {{"ispell", "-d", "ngerman", "-l"}, "echo | ispell -d ngerman -a"},
  };
  const std::string po = sample_po();
  const std::set<Flagged> want = {at(po, 10, "Dtaei"),  at(po, 13, "Fehlr"),
                                  at(po, 20, "Zeiel"),  at(po, 24, "Dtaai"),
                                  at(po, 25, "Odrner"), at(po, 31, "Dtaei")};
  for (const Checker& c : checkers) {
    std::string name;
    for (const std::string& part : c.program) {
      name += part + " ";
    }
    // GTEST_SKIP returns from the whole test, so one missing dictionary also skips the later
    // checkers and the -l run below.
    if (!has_dictionary(c.dictionary_check)) {
      GTEST_SKIP() << "needs the German dictionary of " << c.program[0]
                   << " (aspell-de, hunspell-de-de, ingerman, enchant-2)";
    }
    // Only the aspell runs read standard input, so both input routes are covered.
    const bool stdio = c.program[0] == "aspell";
    // The checker's program goes after -p and its own options after "--".
    std::vector<std::string> args = {"-p", c.program[0], "--"};
    args.insert(args.end(), c.program.begin() + 1, c.program.end());
    const RunResult r = report(MSGPROOF, po, args, stdio);
    EXPECT_EQ(2, r.status) << name << r.err;
    EXPECT_EQ("", r.err) << name;
    const std::set<Flagged> flagged =
        parse_report(r.out, po, stdio ? "(standard input)" : "m");
    if (c.program[0] == "ispell") {
      // Its German dictionary reads Latin-1 and takes the bytes of an
      // umlaut for a break between words, so it also flags pieces of words.
      for (const Flagged& f : want) {
        EXPECT_EQ(1u, flagged.count(f)) << name << f.line << " " << f.word;
      }
      for (const Flagged& f : flagged) {
        EXPECT_TRUE(want.count(f) == 1 || f.line == 10) << name << f.word;
      }
    } else {
      // An exact count, so no word outside the translations may be reported.
      EXPECT_EQ(want.size(), flagged.size()) << name << "\n" << r.out;
      for (const Flagged& f : want) {
        EXPECT_EQ(1u, flagged.count(f)) << name << f.line << " " << f.word;
      }
    }
  }
  // -l 1: only msgstr[1] lines, as the extraction hands them over.
  const RunResult second_form = report(
      MSGPROOF, po, {"-l", "1", "-p", "aspell", "--", "list", "--lang=de"});
  // In `msgstr[1] "Viele Dateien im Odrner."` the O is byte 29: "msgstr[1] " takes 10 bytes, the
  // quote is 11 and "Viele Dateien im " takes 12 to 28.
  EXPECT_EQ("m:25:29: unknown word \"Odrner\"\n", second_form.out)
      << second_form.err;
}

// -i drops a flagged word when the msgid holds the same word in the same case.
TEST(Report, WordsTheMsgidHoldsAreLeftOutWithI) {
  REQUIRE_GERMAN_ASPELL();
  const std::string po =
      "msgctxt \"Odrner\"\n"
      "msgid \"Use --verbose with Tsetprogramm\"\n"
      "msgid_plural \"Use --verbose in %s\"\n"
      "msgstr[0] \"Nimm --verbose mit Tsetprogramm in Dtaei und Odrner\"\n"
      "msgstr[1] \"Nimm --verbose mit tsetprogramm\"\n";
  const std::vector<std::string> aspell = {
      "-p", "aspell", "--", "list", "--lang=de", "--encoding=utf-8"};
  const RunResult all = report(MSGPROOF, po, aspell);
  // The option is no word, whatever the msgid holds.
  EXPECT_EQ(
      "m:4:31: unknown word \"Tsetprogramm\"\n"
      "m:4:47: unknown word \"Dtaei\"\n"
      "m:4:57: unknown word \"Odrner\"\n"
      "m:5:31: unknown word \"tsetprogramm\"\n",
      all.out)
      << all.err;
  // Same case, whole words: Tsetprogramm is known, tsetprogramm is not; the
  // msgctxt does not count.
  const RunResult known =
      report(MSGPROOF, po, std::vector<std::string>{"-i"} + aspell);
  EXPECT_EQ(
      "m:4:47: unknown word \"Dtaei\"\n"
      "m:4:57: unknown word \"Odrner\"\n"
      "m:5:31: unknown word \"tsetprogramm\"\n",
      known.out)
      << known.err;
  // Status 2, since three words remain after -i.
  EXPECT_EQ(2, known.status);
  // -i belongs to report mode.
  const RunResult alone =
      run({MSGPROOF, "-i", "-n", "m", "-p", "cat"}, RunOptions{});
  EXPECT_EQ(1, alone.status);
  EXPECT_TRUE(alone.err.starts_with(
      "msgproof: error: -i is allowed only with -r.\nUsage: msgproof"))
      << alone.err;
}

namespace {

// A catalogue in `charset` (the header names it, the bytes follow it) on
// which the checkers' two protocols used to part: a word the checker skips
// in a URL on one line and flags on the next, words after a quote and after
// dots, and umlauts before and inside words.
std::string trust_po(const std::string& charset) {
  // Each of ue, oe and ss is one byte in ISO-8859-1 and two in UTF-8, so every column after one of
  // them differs by charset.
  const bool latin1 = charset == "ISO-8859-1";
  const std::string ue = latin1 ? "\xfc" : "\xc3\xbc";
  const std::string oe = latin1 ? "\xf6" : "\xc3\xb6";
  const std::string ss = latin1 ? "\xdf" : "\xc3\x9f";
  return "msgid \"\"\n"
         "msgstr \"\"\n"
         "\"Content-Type: text/plain; charset=" +
         charset +
         "\\n\"\n"
         "\n"
         "msgid \"See http://example.org/Dtaei/index.html for details\"\n"
         "msgstr \"Siehe http://example.org/Dtaei/index.html f" +
         ue +
         "r Einzelheiten\"\n"
         "\n"
         "msgid \"The file is missing\"\n"
         "msgstr \"Die Dtaei fehlt\"\n"  // 9
         "\n"
         "msgid \"'File' is read ...File\"\n"
         "msgstr \"'Dtaei' wird gelsen ...Dtaei\"\n"  // 12
         "\n"
         "msgid \"Greetings\"\n"
         "msgstr \"Gr" +
         ue + ss + "e aus M" + ue + "ncen, " + oe +
         "ffnen Sie die Dtaei\"\n";  // 15
}

}  // namespace

TEST(Report, BothProtocolsAgreeWordForWordInEveryCharset) {
  REQUIRE_GERMAN_ASPELL();
  if (!has_dictionary("echo | hunspell -d de_DE -a")) {
    GTEST_SKIP() << "needs hunspell's German dictionary (hunspell-de-de)";
  }
  const std::vector<std::vector<std::string>> checkers = {
      {"-p", "aspell", "--", "list", "--lang=de", "--encoding=utf-8"},
      {"-p", "aspell", "--", "-a", "--lang=de", "--encoding=utf-8"},
      {"-p", "hunspell", "--", "-l", "-d", "de_DE", "-i", "utf-8"},
      {"-p", "hunspell", "--", "-a", "-d", "de_DE", "-i", "utf-8"},
  };
  // The same words at the file's byte columns, which an umlaut before a
  // word moves on in UTF-8.
  const auto want = [](int umlaut) {
    return "m:9:13: unknown word \"Dtaei\"\n"
           "m:12:10: unknown word \"Dtaei\"\n"
           "m:12:22: unknown word \"gelsen\"\n"
           "m:12:32: unknown word \"Dtaei\"\n"
           "m:15:" +
           std::to_string(19 + 2 * umlaut) + ": unknown word \"M\xc3\xbcncen\"\n" +
           "m:15:" + std::to_string(42 + 4 * umlaut) +
           ": unknown word \"Dtaei\"\n";
  };
  // `umlaut` is 1 where each of those letters takes an extra byte.
  for (const auto& [charset, umlaut] :
       std::vector<std::pair<std::string, int>>{{"UTF-8", 1},
                                                {"ISO-8859-1", 0}}) {
    const std::string po = trust_po(charset);
    for (const auto& checker : checkers) {
      // None of the flagged words is in any msgid, so -i must not change the report.
      for (const bool skip_msgid_words : {false, true}) {
        const RunResult r = report(
            MSGPROOF, po,
            (skip_msgid_words ? std::vector<std::string>{"-i"}
                              : std::vector<std::string>{}) +
                checker);
        // Suggestions aside, every checker gives the same report.
        std::string out = r.out;
        // Cuts from "; suggestions" up to the newline and keeps the newline, so the pipe
        // protocol's answers compare equal to the list protocol's.
        for (size_t at; (at = out.find("; suggestions")) != std::string::npos;) {
          out.erase(at, out.find('\n', at) - at);
        }
        EXPECT_EQ(want(umlaut), out) << charset << " " << checker[1] << " "
                                     << checker[3] << " " << skip_msgid_words;
        EXPECT_EQ(2, r.status) << r.err;
      }
    }
  }
  // A charset the system cannot convert, and bytes that are not in the
  // charset the header names.
  std::string unknown = trust_po("ISO-8859-1");
  // 10 is the length of "ISO-8859-1". The first match is the header's charset.
  unknown.replace(unknown.find("ISO-8859-1"), 10, "X-NO-SUCH-CHARSET");
  std::string invalid = trust_po("UTF-8");
  invalid.replace(invalid.find("UTF-8"), 5, "ASCII");
  const std::pair<std::string, std::string> failing[] = {
      {unknown,
       "msgproof: error: m: the header names the charset X-NO-SUCH-CHARSET, "
       "which this system cannot convert to UTF-8.\n"},
      {invalid, "msgproof: error: m: line 6 is not valid ASCII.\n"}};
  for (const auto& [po, err] : failing) {
    // Both failures come from the file, not the checker, so one checker is enough.
    const RunResult r = report(MSGPROOF, po, checkers[0]);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(err, r.err);
  }
}

TEST(Report, PostproofChecksTheWritersOwnTextAndChosenFields) {
  REQUIRE_GERMAN_ASPELL();
  const std::string message =
      "From: Hans Tsett <hans@example.org>\n"
      "Subject: Ein Fehlr im Betreff\n"
      " und eine Zeiel mehr\n"
      "X-Mailer: Tsett\n"
      "\n"
      "Hallo Wlet,\n"
      "> zitierter Tsett\n"
      "Gr\xc3\xbc\xc3\x9f"
      "e aus M\xc3\xbc"
      "ncen.\n"
      "-- \n"
      "Signtur Tsett\n";
  const RunResult r = report(POSTPROOF, message,
                             {"-q", "-s", "-k", "Subject", "-p", "aspell", "--",
                              "-a", "--lang=de", "--encoding=utf-8"});
  const std::set<Flagged> want = {
      at(message, 2, "Fehlr"), at(message, 3, "Zeiel"), at(message, 6, "Wlet"),
      at(message, 8,
         "M\xc3\xbc"
         "ncen")};
  const std::set<Flagged> flagged = parse_report(r.out, message);
  EXPECT_EQ(want.size(), flagged.size()) << r.out;
  for (const Flagged& f : want) {
    EXPECT_EQ(1u, flagged.count(f)) << f.word << "\n" << r.out;
  }
  // The pipe protocol's answers carry suggestions into the report.
  EXPECT_NE(std::string::npos, r.out.find("suggestions: ")) << r.out;
  EXPECT_EQ(2, r.status) << r.err;
  EXPECT_EQ("", r.err);
  // The tags and prefixes before a subject are no text of the writer's.
  const RunResult tagged =
      report(POSTPROOF, "Subject: Re: [PATCH v2 3/7] cifs: drivers/xen: Tset\n\n",
             std::vector<std::string>{"-k", "Subject"} +
                 list_checker("Re PATCH v cifs drivers xen Tset"));
  EXPECT_EQ("m:1:48: unknown word \"Tset\"\n", tagged.out) << tagged.err;
}

// A checker that answers each line as it reads it blocks once its output pipe is full. The tool
// therefore has to read answers while it is still writing text.
TEST(Report, NoSizeOfTextMakesThePipesBlock) {
  // Far more text and answers than two pipes hold, from a checker that
  // answers each line as it reads it.
  std::string text;
  // Each sentence is 38 bytes including its newline, so the size stays a multiple of 38.
  while (text.size() < 8 * 1024 * 1024) {
    text += "Ein Satz aus Tset und anderen Worten.\n";
  }
  // The script prints a version line and flushes it at once. It then gives one miss for Tset and a
  // blank line to each line starting with "^".
  const RunResult r = report(POSTPROOF, text,
                             {"-h", "-p", "awk", "--",
                              "BEGIN { print \"@(#) fake\"; fflush() }"
                              "/^\\^/ { print \"& Tset 1 16: Test\"; "
                              "print \"\" }"});
  EXPECT_EQ(2, r.status) << r.err;
  // One report line per text line, and Tset's byte column is 14 on each of them.
  EXPECT_EQ(text.size() / 38,
            static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')));
  EXPECT_TRUE(
      r.out.ends_with(":14: unknown word \"Tset\"; suggestions: Test\n"));
}

// Each half is 40000 bytes of one two-byte letter, so Tset starts at byte 40002: the first half,
// then the blank at 40001.
TEST(Report, LongLinesReachTheCheckerInPiecesThatKeepTheirPlaces) {
  // 40 kB without a blank, then a word: the piece of at most 4000 bytes
  // cut between two characters, never inside one.
  std::string line;
  while (line.size() < 40000) {
    line += "\xc3\xa4";
  }
  const std::string text = line + " Tset " + line + "\n";
  // The checker exits 1 on any line longer than 4010 characters, so a piece that is too long
  // yields no report. It prints Tset where a piece holds it and echoes either of the two made-up
  // words that ends a piece.
  const std::vector<std::string> list = {
      "-p", "sh", "--", "-c",
      "awk '/^@/ { print substr($0, 2); next }"
      "{ if (length($0) > 4010) exit 1; if (/Tset/) print \"Tset\"; "
      "if ($NF ~ /^(xqzvjk|zvjxqk)$/) print $NF }'"};
  const RunResult r =
      report(POSTPROOF, text, std::vector<std::string>{"-h"} + list);
  EXPECT_EQ("m:1:40002: unknown word \"Tset\"\n", r.out) << r.err;
}

// vim's cfile jumps to the first entry of the report. Its line, column and the word under the
// cursor are then written to a file, because vim's own output is discarded.
TEST(Report, VimTakesTheReportIntoItsQuickfixList) {
  if (system("command -v vim >/dev/null") != 0) {
    GTEST_SKIP() << "needs vim";
  }
  ScratchDir dir;
  write_file(dir / "de.po",
             "msgid \"Save the file\"\n"
             "msgstr \"Speichert die gr\xc3\xb6\xc3\x9f"
             "ere Dtaei\"\n");
  const std::string command =
      "cd '" + dir.path +
      "' && " MSGPROOF
      " -r -n de.po -p awk -- -v words=Dtaei -f '" FLAG_WORDS "' > report; "
      "vim -es -u NONE -i NONE -c 'cfile report' "
      "-c 'call writefile([line(\".\"), col(\".\"), expand(\"<cword>\")], "
      "\"where\")' -c 'qa!' </dev/null >/dev/null 2>&1";
  // Only checks that the shell ran. vim's exit status is not used, and the two files show the
  // outcome.
  ASSERT_NE(-1, system(command.c_str()));
  EXPECT_EQ("de.po:2:33: unknown word \"Dtaei\"\n", read_file(dir / "report"));
  EXPECT_EQ("2\n33\nDtaei\n", read_file(dir / "where"));
}

TEST(Report, PreCommitHookFailsOnAMisspellingAndPassesOnceItIsFixed) {
  if (system("command -v pre-commit >/dev/null && command -v git >/dev/null") !=
      0) {
    GTEST_SKIP() << "needs pre-commit and git";
  }
  REQUIRE_GERMAN_ASPELL();
  if (!has_dictionary("echo | aspell --lang=en -a")) {
    GTEST_SKIP() << "needs aspell's English dictionary (aspell-en)";
  }
  // The hook is the README's.
  const std::string hook = read_file(PRE_COMMIT_CONFIG);
  // The hook's text from "repos:" on must appear verbatim in the README, so the test exercises the
  // hook users copy.
  ASSERT_NE(std::string::npos,
            read_file(README).find(hook.substr(hook.find("repos:"))));
  ScratchDir dir;
  const std::string repo = dir / "repo";
  EXPECT_EQ(0, system(("mkdir -p '" + repo + "/po/old files' '" + dir.path +
                       "/bin' && cd '" + repo + "' && git init -q .")
                          .c_str()));
  // bin is put first on PATH below, so the hook finds the msgproof under test.
  symlink(MSGPROOF, (dir / "bin/msgproof").c_str());
  write_file(repo + "/.pre-commit-config.yaml", hook);
  write_file(repo + "/po/de.po",
             "msgid \"Use --verbose\"\nmsgstr \"Nimm --verbose, Dtaei\"\n");
  // English by its name, in a directory whose name has a blank: a German
  // checker would flag Spelling too.
  write_file(repo + "/po/old files/en.po",
             "msgid \"x\"\nmsgstr \"Spelling Dtaei\"\n");
  write_file(repo + "/po/words.txt", "# accepted words\n");
  // Runs the hook on the staged files; returns its status and output.
  const auto run_hook = [&]() {
    const std::string command =
        "cd '" + repo + "' && HOME='" + dir.path + "' PATH='" + dir.path +
        "/bin':\"$PATH\" PRE_COMMIT_HOME='" + dir.path +
        "/cache' pre-commit run > ../out 2>&1; echo $? >> ../out";
    EXPECT_NE(-1, system(command.c_str()));
    return read_file(dir / "out");
  };
  EXPECT_EQ(0, system(("cd '" + repo + "' && git add .").c_str()));
  std::string out = run_hook();
  // Dtaei is byte 25 of `msgstr "Nimm --verbose, Dtaei"` and byte 18 of `msgstr "Spelling Dtaei"`.
  EXPECT_NE(std::string::npos,
            out.find("po/de.po:2:25: unknown word \"Dtaei\"\n"
                     "po/old files/en.po:2:18: unknown word \"Dtaei\"\n"))
      << out;
  EXPECT_TRUE(out.ends_with("\n1\n")) << out;
  // Only the file staged is checked, the English one left as it is.
  EXPECT_EQ(0, system(("cd '" + repo +
                       "' && git -c user.name=t -c user.email=t@example.org "
                       "commit -q --no-verify -m po")
                          .c_str()));
  write_file(repo + "/po/de.po",
             "msgid \"Use --verbose\"\nmsgstr \"Nimm --verbose, Datei\"\n");
  EXPECT_EQ(0, system(("cd '" + repo + "' && git add po/de.po").c_str()));
  out = run_hook();
  // Only po/de.po is staged, so the English file's Dtaei is not looked at and the hook passes with
  // status 0.
  EXPECT_TRUE(out.ends_with("Passed\n0\n")) << out;
}

namespace {

// A catalogue with each kind of text that no reader calls a word beside a
// real misspelling, which must still be reported; the lines of the
// misspellings, and the words, follow.
const char* const quiet_po =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "#, c-format\n"
    "msgid \"%lu files in %s, conquer %s\"\n"
    "msgstr \"%lu Dtaeien in \xc2\xbb%s\xc2\xab-Dateien, %serobern%s\"\n"  // 7
    "\n"
    "msgid \"100 % done\"\n"
    "msgstr \"100 % gemcht\"\n"  // 10
    "\n"
    "#, python-format\n"
    "msgid \"%(name)s saved\"\n"
    "msgstr \"%(name)s gespiechert\"\n"  // 14
    "\n"
    "msgid \"Click <b>here</b> for <a href=\\\"x.html\\\">help</a>\"\n"
    "msgstr \"<b>Hier</b> klicken f\xc3\xbcr <a href=\\\"x.html\\\">Hilfe</a> "
    "Dtaei\"\n"  // 17
    "\n"
    "msgid \"Cat &amp; mouse\"\n"
    "msgstr \"Katze &amp; Maus Dtaei\"\n"  // 20
    "\n"
    "msgid \"See B<package> format and E<lt>emptyE<gt>\"\n"
    "msgstr \"Siehe B<Paket>-Format und E<lt>leerE<gt> Dtaei\"\n"  // 23
    "\n"
    "msgid \"_Print\"\n"
    "msgstr \"Dru_cken Dtaei\"\n"  // 26
    "\n"
    "msgid \"&Line\"\n"
    "msgstr \"Zei&le Dtaei\"\n"  // 29
    "\n"
    "msgid \"C++ symbol\"\n"
    "msgstr \"C++-Symbol Dtaei\"\n"  // 32
    "\n"
    "msgid \"See http://example.org/x or write to info@example.org\"\n"
    "msgstr \"Siehe http://example.org/Dtaei oder schreibe an "
    "dtaei@example.org, Dtaei\"\n"  // 35
    "\n"
    "# well-spelled: Glebocki, Quaxlig\n"
    "msgid \"Thanks to Glebocki\"\n"
    "msgstr \"Dank an Glebocki und Dtaei\"\n"  // 39
    "\n"
    "# |, no-check-spell\n"
    "msgid \"Ignored\"\n"
    "msgstr \"Ignriert Dtaei\"\n"
    "\n"
    "# well-spelled: K\xc5\x82oczko, GR\xc3\x96\xe1\xba\x9e" "E\n"
    "msgid \"Thanks to Kloczko, SIZE\"\n"
    "msgstr \"Dank an K\xc5\x82oczko, GR\xc3\x96\xe1\xba\x9e" "E Dtaei\"\n"  // 47
    "\n"
    "msgid \"Zloty from Lodz\"\n"
    "msgstr \"Z\xc5\x82oty aus \xc5\x81\xc3\xb3" "d\xc5\xba Dtaei\"\n"  // 50
    "\n"
    "msgid \"WARNING: OPTIONS\"\n"
    "msgstr \"WARNUNG: OPTIONEN Dtaei\"\n"  // 53
    "\n"
    "#, fuzzy\n"
    "msgid \"Old\"\n"
    "msgstr \"Alte Dtaei\"\n"
    "\n"
    "msgid \"Use --verbose or -u with $HOME in login.defs: fnmatch_init\"\n"
    "msgstr \"Nimm --verbose oder -u mit $HOME in login.defs: fnmatch_init "
    "Dtaei\"\n"  // 60
    "\n"
    "msgid \"Save _All\"\n"
    "msgstr \"_Alles sp_eichern, Dtaei\"\n";  // 63

// Where `word` last stands in line `line` of `text`.
Flagged at_last(const std::string& text, int line, const std::string& word) {
  // rfind() finds the last occurrence, for lines where the word also stands earlier inside an
  // address.
  const std::string l = lines_of(text).at(static_cast<size_t>(line));
  return {line, l.rfind(word) + 1, word};
}

}  // namespace

// Each entry pairs a misspelling with text no reader calls a word. Only the misspellings in the
// list below may be reported. The entries marked no-check-spell or fuzzy report nothing, and words
// named in a "well-spelled" comment are accepted.
TEST(Report, NoFragmentOfMarkupDirectivesAcceleratorsOrAddressesIsReported) {
  REQUIRE_GERMAN_ASPELL();
  if (!has_dictionary("echo | hunspell -d de_DE -a")) {
    GTEST_SKIP() << "needs hunspell's German dictionary (hunspell-de-de)";
  }
  const std::string po = quiet_po;
  const std::set<Flagged> want = {
      at(po, 7, "Dtaeien"),    at(po, 10, "gemcht"),
      at(po, 14, "gespiechert"), at_last(po, 17, "Dtaei"),
      at(po, 20, "Dtaei"),     at(po, 23, "Dtaei"),
      at(po, 26, "Dtaei"),     at(po, 29, "Dtaei"),
      at(po, 32, "Dtaei"),     at_last(po, 35, "Dtaei"),
      at(po, 39, "Dtaei"),     at(po, 47, "Dtaei"),
      at(po, 50, "Z\xc5\x82oty"),
      at(po, 50, "\xc5\x81\xc3\xb3" "d\xc5\xba"),
      at(po, 50, "Dtaei"),     at(po, 53, "Dtaei"),
      at(po, 60, "Dtaei"),     at(po, 63, "Dtaei")};
  const std::vector<std::vector<std::string>> checkers = {
      {"-p", "aspell", "--", "list", "--lang=de", "--encoding=utf-8"},
      {"-p", "aspell", "--", "-a", "--lang=de", "--encoding=utf-8"},
      {"-p", "hunspell", "--", "-l", "-d", "de_DE", "-i", "utf-8"},
      {"-p", "hunspell", "--", "-a", "-d", "de_DE", "-i", "utf-8"},
  };
  ScratchDir dir;
  write_file(dir / "words", "Z\xc5\x82oty\n\xc5\x81\xc3\xb3" "d\xc5\xba\n");
  for (const auto& checker : checkers) {
    const RunResult r = report(MSGPROOF, po, checker);
    const std::set<Flagged> flagged = parse_report(r.out, po);
    EXPECT_EQ(want.size(), flagged.size()) << checker[1] << checker[3] << "\n"
                                           << r.out << r.err;
    for (const Flagged& f : want) {
      EXPECT_EQ(1u, flagged.count(f))
          << checker[1] << checker[3] << " " << f.line << " " << f.word;
    }
    // A word list names a word whose letters the checker's alphabet lacks
    // as the file writes it.
    const RunResult listed = report(
        MSGPROOF, po, std::vector<std::string>{"-w", dir / "words"} + checker);
    // The word list removes exactly those two reports and no others.
    EXPECT_EQ(want.size() - 2, parse_report(listed.out, po).size())
        << checker[1] << checker[3] << "\n" << listed.out << listed.err;
  }
  // The header's marker is the accelerator of every entry.
  const std::string marked =
      "msgid \"\"\nmsgstr \"\"\n\"X-Accelerator-Marker: ~\\n\"\n\n"
      "msgid \"Save\"\nmsgstr \"Spei~chern Dtaei\"\n";
  const RunResult r = report(MSGPROOF, marked,
                             {"-p", "aspell", "--", "list", "--lang=de"});
  EXPECT_EQ("m:6:20: unknown word \"Dtaei\"\n", r.out) << r.err;
}

TEST(Report, AWordThatAStringLineBreaksAtAHyphenIsCheckedWhole) {
  REQUIRE_GERMAN_ASPELL();
  if (!has_dictionary("echo | hunspell -d de_DE -a")) {
    GTEST_SKIP() << "needs hunspell's German dictionary (hunspell-de-de)";
  }
  const std::string po =
      "msgid \"x\"\nmsgstr \"\"\n\"Die Zeichen-\"\n\"  ketet Dtaei\"\n";
  // aspell reads the parts of a word with a hyphen apart: the part on the
  // next line is reported there.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-p", "aspell", "--", "list", "--lang=de", "--encoding=utf-8"},
       "m:4:4: unknown word \"ketet\"\nm:4:10: unknown word \"Dtaei\"\n"},
      {{"-p", "hunspell", "--", "-l", "-d", "de_DE", "-i", "utf-8"},
       "m:3:6: unknown word \"Zeichen-ketet\"\n"
       "m:4:10: unknown word \"Dtaei\"\n"},
  };
  for (const auto& [checker, want] : cases) {
    const RunResult r = report(MSGPROOF, po, checker);
    EXPECT_EQ(want, r.out) << checker[1] << r.err;
  }
}

TEST(Report, PostproofLeavesOutAddressesInTheBody) {
  REQUIRE_GERMAN_ASPELL();
  const std::string message =
      "Subject: x\n\n"
      "Siehe https://example.org/Dtaei/ und www.example.org/Dtaei\n"
      "oder schreib an dtaei@example.org <hans.dtaei@example.org>, Dtaei\n";
  const RunResult r = report(
      POSTPROOF, message,
      {"-p", "aspell", "--", "-a", "--lang=de", "--encoding=utf-8"});
  EXPECT_EQ("m:4:61: unknown word \"Dtaei\"; suggestions: Datei, Dabei, Drei, "
            "Daten, Datex\n",
            r.out)
      << r.err;
}

TEST(Report, WordListsAcceptWordsForEveryChecker) {
  ScratchDir dir;
  write_file(dir / "de.po",
             "msgid \"x\"\nmsgstr \"Glebocki und Quaxlig und Dtaei\"\n");
  // The comment line, the empty line and the blanks around Quaxlig are all ignored, since only
  // Dtaei is reported below.
  write_file(dir / "names.txt", "# names\nGlebocki\n\n  Quaxlig  \n");
  write_file(dir / "more.txt", "Dtaei\n");
  // This checker flags all three words, so any word left out of the report was removed by a word
  // list.
  const std::string checker =
      " -p awk -- -v 'words=Glebocki Quaxlig Dtaei' -f '" FLAG_WORDS "'";
  // The report of msgproof with `options`, run in the scratch directory,
  // with its status and standard error.
  const auto run_in_dir = [&](const std::string& options) {
    // Output and status come first and diagnostics after, so a failure reads "1" followed by the
    // error.
    const std::string command = "cd '" + dir.path + "' && " MSGPROOF " " +
                                options + " -n de.po" + checker +
                                " > out 2> err; echo $? >> out";
    EXPECT_NE(-1, system(command.c_str()));
    return read_file(dir / "out") + read_file(dir / "err");
  };
  // Dtaei is byte 34 of `msgstr "Glebocki und Quaxlig und Dtaei"`.
  EXPECT_EQ("de.po:2:34: unknown word \"Dtaei\"\n2\n",
            run_in_dir("-r -w names.txt"));
  // Words from several -w files add up, and with nothing left to report the status is 0.
  EXPECT_EQ("0\n", run_in_dir("-r -w names.txt -w more.txt"));
  EXPECT_EQ(
      "1\nmsgproof: error: open missing.txt for reading: No such file or "
      "directory.\n",
      run_in_dir("-r -w names.txt -w missing.txt"));
  // -w belongs to report mode.
  EXPECT_TRUE(run_in_dir("-w names.txt -f")
                  .starts_with("1\nmsgproof: error: -w is allowed only with "
                               "-r.\nUsage: msgproof"));
}

// The matcher's expression must match every report line, with the file as group 1, the line as
// group 2 and the message as group 4. It must match none of the lines written to standard error.
TEST(Report, TheProblemMatcherReadsEveryReportLineAndNoDiagnostic) {
  // The regular expression as the JSON file gives it.
  const std::string json = read_file(PROBLEM_MATCHER);
  const size_t key = json.find("\"regexp\": \"");
  ASSERT_NE(std::string::npos, key);
  std::string pattern;
  // 11 is the length of `"regexp": "`. A backslash is dropped and the character after it is kept,
  // which undoes JSON escaping up to the closing quote.
  for (size_t at = key + 11; json[at] != '"'; at++) {
    if (json[at] == '\\') {
      at++;
    }
    pattern += json[at];
  }
  // POSIX's extended expressions read it alike once \d is spelt [0-9].
  for (size_t at; (at = pattern.find("\\d")) != std::string::npos;) {
    pattern.replace(at, 2, "[0-9]");
  }
  regex_t matcher;
  ASSERT_EQ(0, regcomp(&matcher, pattern.c_str(), REG_EXTENDED)) << pattern;
  // The groups of `line` that the expression matches, or none.
  const auto groups = [&](const std::string& line) {
    // The whole match plus four groups, as the checks below expect five strings.
    regmatch_t m[5];
    std::vector<std::string> found;
    if (regexec(&matcher, line.c_str(), 5, m, 0) == 0) {
      for (const regmatch_t& g : m) {
        found.push_back(line.substr(static_cast<size_t>(g.rm_so),
                                    static_cast<size_t>(g.rm_eo - g.rm_so)));
      }
    }
    return found;
  };
  const std::string po =
      "msgid \"x\"\nmsgstr \"Die Dtaei: \xc3\xb6"
      "ffnen gelsen\"\n";
  const RunResult r =
      report(MSGPROOF, po,
             std::vector<std::string>{} + list_checker("Dtaei: gelsen"));
  ASSERT_EQ(2, r.status) << r.err;
  std::istringstream lines(r.out);
  int matched = 0;
  for (std::string line; std::getline(lines, line); matched++) {
    const std::vector<std::string> m = groups(line);
    ASSERT_EQ(5u, m.size()) << line;
    EXPECT_EQ("m", m[1]);
    EXPECT_EQ("2", m[2]);
    EXPECT_TRUE(m[4].starts_with("unknown word \"")) << m[4];
  }
  // One line for "Dtaei:" and one for "gelsen", and no more.
  EXPECT_EQ(2, matched) << r.out;
  // Nor does it read what goes to standard error: a diagnostic, a skipped
  // language's notice, the summary of a run over many files.
  for (const char* line :
       {"msgproof: error: po/de.po: aspell returned failure exit code 1.",
        "msgproof: aspell has no dictionary for the language ga: its files "
        "are skipped",
        "msgproof: files: 2 checked, 1 skipped, 0 failed; words: 7 reported, "
        "4 distinct"}) {
    EXPECT_TRUE(groups(line).empty()) << line;
  }
  regfree(&matcher);
}

TEST(Report, TheWorkflowTakesEachLanguageFromTheHeaderAndSkipsTheRest) {
  REQUIRE_GERMAN_ASPELL();
  // The workflow's commands: the line after the problem matcher's, and the
  // lines of the SARIF step, which YAML folds into one.
  const std::string workflow = read_file(SPELL_CHECK_WORKFLOW);
  // Leading blanks are stripped. min() keeps substr() within the line when it holds only blanks
  // and find_first_not_of() returns npos.
  std::vector<std::string> lines;
  std::istringstream in(workflow);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(
        line.substr(std::min(line.size(), line.find_first_not_of(' '))));
  }
  std::string check, sarif;
  // The check command is the line after the one that adds the matcher. The SARIF command spans the
  // second and third lines after the step's name, joined with a blank the way YAML folds them.
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    if (lines[i].find("::add-matcher::") != std::string::npos) {
      check = lines[i + 1];
    }
    if (lines[i] == "- name: Write the report as a SARIF log") {
      sarif = lines.at(i + 2) + " " + lines.at(i + 3);
    }
  }
  ASSERT_TRUE(check.starts_with("msgproof -r")) << check;
  ASSERT_TRUE(sarif.starts_with("msgproof -r")) << sarif;
  const std::string readme = read_file(README);
  // The command users are shown in the README is the one this test runs.
  EXPECT_NE(std::string::npos, readme.find(check)) << check;
  ScratchDir dir;
  EXPECT_EQ(0,
            system(("mkdir -p '" + dir.path + "/po/de' '" + dir.path + "/bin'")
                       .c_str()));
  symlink(MSGPROOF, (dir / "bin/msgproof").c_str());
  const std::string header =
      "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; "
      "charset=UTF-8\\n\"\n";
  // Language comes from each header. The file po/de/konsole.po is named after its program, yet it
  // is still checked in German.
  write_file(dir / "po/de.po", header + "\"Language: de\\n\"\n\n"
                                        "msgid \"File\"\nmsgstr \"Dtaei\"\n");
  // KDE's layout, where the file name is no language.
  write_file(dir / "po/de/konsole.po",
             header + "\"Language: de\\n\"\n\n"
                      "msgid \"Tab\"\nmsgstr \"Reiter Glebocki\"\n");
  // No aspell dictionary exists for "xx", so this file is skipped and counted as skipped, not
  // failed.
  write_file(dir / "po/xx.po", header + "\"Language: xx\\n\"\n\n"
                                        "msgid \"File\"\nmsgstr \"Fiel\"\n");
  write_file(dir / "po/words.txt", "");
  // Runs `command` in the scratch directory as the workflow's shell does.
  const auto run = [&](const std::string& command) {
    // The command goes into a file run by "bash -e", as the workflow's shell runs a step. Its
    // output is followed by its status and then standard error.
    write_file(dir / "step", command + "\n");
    const std::string line = "cd '" + dir.path + "' && PATH='" + dir.path +
                             "/bin':\"$PATH\" bash -e step > out 2> err; "
                             "echo $? >> out";
    EXPECT_NE(-1, system(line.c_str()));
    return read_file(dir / "out") + read_file(dir / "err");
  };
  const std::string skipped =
      "msgproof: aspell has no dictionary for the language xx: its files are "
      "skipped\n";
  EXPECT_EQ(
      "po/de/konsole.po:7:16: unknown word \"Glebocki\"\n"
      "po/de.po:7:9: unknown word \"Dtaei\"\n2\n" +
          skipped +
          "msgproof: files: 2 checked, 1 skipped, 0 failed; words: 2 "
          "reported, 2 distinct\n",
      run(check));
  // The SARIF step passes where words were reported, and writes them.
  EXPECT_EQ("0\n" + skipped +
                "msgproof: files: 2 checked, 1 skipped, 0 failed; words: 2 "
                "reported, 2 distinct\n",
            run(sarif));
  const std::string log = read_file(dir / "textmend.sarif");
  EXPECT_NE(std::string::npos,
            log.find("\"artifactLocation\":{\"uri\":\"po/de.po\"}"))
      << log;
  // With Glebocki accepted and de.po spelt right, nothing is reported and the check step exits 0.
  write_file(dir / "po/words.txt", "Glebocki\n");
  write_file(dir / "po/de.po", header + "\"Language: de\\n\"\n\n"
                                        "msgid \"File\"\nmsgstr \"Datei\"\n");
  EXPECT_EQ("0\n" + skipped +
                "msgproof: files: 2 checked, 1 skipped, 0 failed; words: 0 "
                "reported, 0 distinct\n",
            run(check));
}
