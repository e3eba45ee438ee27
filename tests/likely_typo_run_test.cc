// Likely typos in report mode: flagged words one edit from a word the file
// accepts, with aspell and hunspell in both protocols, and -t.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

bool has_dictionary(const std::string& check) {
  return system((check + " >/dev/null 2>&1").c_str()) == 0;
}

// Each word of the translations that the line "h" and "i" misspell stands
// three times elsewhere, and "k" misspells a short word that stands often; Tarball and Tarballs are a gap in the dictionary,
// each the other's neighbour, and Prüfsummme has no neighbour at all.
const char catalogue[] =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\n"
    "msgid \"a\"\n"
    "msgstr \"Die letzte Datei, der letzte Eintrag, die letzte Zeile.\"\n"
    "\n"
    "msgid \"b\"\n"
    "msgstr \"Kleinbuchstaben und Kleinbuchstaben, nur Kleinbuchstaben.\"\n"
    "\n"
    "msgid \"c\"\n"
    "msgstr \"Das Verzeichnis, ein Verzeichnis, jedes Verzeichnis.\"\n"
    "\n"
    "msgid \"d\"\n"
    "msgstr \"Sie sind gespeichert, gespeichert und gespeichert.\"\n"
    "\n"
    "msgid \"e\"\n"
    "msgstr \"Es geht automatisch und automatisch und automatisch.\"\n"
    "\n"
    "msgid \"f\"\n"
    "msgstr \"Der Schlüssel, ein Schlüssel, kein Schlüssel.\"\n"
    "\n"
    "msgid \"g\"\n"
    "msgstr \"Der Tarball, die Tarballs.\"\n"
    "\n"
    "msgid \"h\"\n"
    "msgstr \"Das letzt Verzeichnnis wurde gespeichart.\"\n"
    "\n"
    "msgid \"i\"\n"
    "msgstr \"Sie automaitsch die kleinbuchstaben im Schlussel.\"\n"
    "\n"
    "msgid \"j\"\n"
    "msgstr \"Eine Prüfsummme.\"\n"
    "\n"
    "msgid \"k\"\n"
    "msgstr \"Eine Zeile, keine Zeile, jede Zeile, die Zeile, die Zeie.\"\n"
    "\n"
    "msgid \"days\"\n"
    "msgstr \"Seit days, das und das, das und das oder das.\"\n";

// The report lines, each cut before "; suggestions", which differ between
// dictionaries.
std::string without_suggestions(const std::string& report) {
  std::string out;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    end = end == std::string::npos ? report.size() : end;
    const std::string line = report.substr(at, end - at);
    out += line.substr(0, line.find("; suggestions")) + "\n";
    at = end + 1;
  }
  return out;
}

const std::string name = "(standard input)";
const std::string typos =
    name +
    ":27:13: likely typo \"letzt\" for \"letzte\" (3 times in this file)\n" +
    name +
    ":27:19: likely typo \"Verzeichnnis\" for \"Verzeichnis\" (3 times in this "
    "file)\n" +
    name +
    ":27:38: likely typo \"gespeichart\" for \"gespeichert\" (3 times in this "
    "file)\n" +
    name +
    ":30:13: likely typo \"automaitsch\" for \"automatisch\" (3 times in this "
    "file)\n" +
    name +
    ":30:29: likely typo \"kleinbuchstaben\" for \"Kleinbuchstaben\" (3 times "
    "in this file)\n" +
    name +
    ":30:48: likely typo \"Schlussel\" for \"Schlüssel\" (3 times in this "
    "file)\n";
const std::string others = name + ":24:13: unknown word \"Tarball\"\n" + name +
                           ":24:26: unknown word \"Tarballs\"\n";
// Zeie is short, but Zeile is frequent; days is one edit from das, which
// is frequent, but the msgid holds it, so it is copied.
const std::string short_typo =
    name + ":36:61: likely typo \"Zeie\" for \"Zeile\" (5 times in this file)\n";
const std::string gap = name + ":33:14: unknown word \"Prüfsummme\"\n";
const std::string copied = name + ":39:14: unknown word \"days\"\n";

struct Checker {
  const char* name;
  std::vector<std::string> argv;
  const char* dictionary_check;
};
const Checker checkers[] = {
    {"aspell list",
     {"aspell", "--", "list", "--lang=de", "--encoding=utf-8"},
     "echo | aspell --lang=de -a"},
    {"aspell -a",
     {"aspell", "--", "-a", "--lang=de", "--encoding=utf-8"},
     "echo | aspell --lang=de -a"},
    {"hunspell -l",
     {"hunspell", "--", "-l", "-d", "de_DE", "-i", "utf-8"},
     "echo | hunspell -d de_DE -a"},
    {"hunspell -a",
     {"hunspell", "--", "-a", "-d", "de_DE", "-i", "utf-8"},
     "echo | hunspell -d de_DE -a"},
};

TEST(LikelyTypo, TellsTyposFromGapsWithEveryChecker) {
  for (const Checker& c : checkers) {
    if (!has_dictionary(c.dictionary_check)) {
      GTEST_SKIP() << "needs the German dictionary of " << c.argv[0];
    }
    RunOptions options;
    options.input = catalogue;
    const RunResult all =
        run(std::vector<std::string>{MSGPROOF, "-r", "-n", "-", "-p"} + c.argv,
            options);
    EXPECT_EQ(2, all.status) << c.name << ": " << all.err;
    // The report stays in the order of the file.
    const std::string want_all = others + typos + gap + short_typo + copied;
    EXPECT_EQ(want_all, without_suggestions(all.out)) << c.name;
    const RunResult alone =
        run(std::vector<std::string>{MSGPROOF, "-r", "-t", "-n", "-", "-p"} +
                c.argv,
            options);
    EXPECT_EQ(2, alone.status) << c.name << ": " << alone.err;
    EXPECT_EQ(typos + short_typo, without_suggestions(alone.out)) << c.name;
  }
}

TEST(LikelyTypo, SuggestionsFollowInThePipeProtocol) {
  if (!has_dictionary("echo | aspell --lang=de -a")) {
    GTEST_SKIP() << "needs aspell's German dictionary (aspell-de)";
  }
  RunOptions options;
  options.input = catalogue;
  const RunResult r = run({MSGPROOF, "-r", "-t", "-n", "-", "-p", "aspell",
                           "--", "-a", "--lang=de", "--encoding=utf-8"},
                          options);
  EXPECT_NE(std::string::npos,
            r.out.find(":27:13: likely typo \"letzt\" for \"letzte\" (3 times "
                       "in this file); suggestions: "))
      << r.out;
}

// -t judges by the likely typos alone: 0 where there are none, however many
// unknown words there are; 1 after a failure; -t needs -r.
TEST(LikelyTypo, OptionSetsTheExitStatusFromTyposAlone) {
  if (!has_dictionary("echo | aspell --lang=de -a")) {
    GTEST_SKIP() << "needs aspell's German dictionary (aspell-de)";
  }
  const std::vector<std::string> aspell = {
      "-p", "aspell", "--", "list", "--lang=de", "--encoding=utf-8"};
  RunOptions gaps_only;
  gaps_only.input = "msgid \"g\"\nmsgstr \"Der Tarball, die Tarballs.\"\n";
  const RunResult none =
      run(std::vector<std::string>{MSGPROOF, "-r", "-t", "-n", "-"} + aspell,
          gaps_only);
  EXPECT_EQ(0, none.status) << none.err;
  EXPECT_EQ("", none.out);
  const RunResult failed =
      run(std::vector<std::string>{MSGPROOF, "-r", "-t", "-n", "-", "-p",
                                   "aspell", "--", "list", "--lang=xx-no-such"},
          gaps_only);
  EXPECT_EQ(1, failed.status);
  EXPECT_EQ("", failed.out);
  for (const char* tool : {MSGPROOF, POSTPROOF}) {
    const RunResult usage = run({tool, "-t", "-n", "-", "-p", "cat"});
    EXPECT_EQ(1, usage.status) << tool;
    EXPECT_NE(std::string::npos, usage.err.find("Usage: ")) << tool;
  }
}

// Two entries: letzt, and twice letzte, which it is a likely typo of.
const std::string letzt_entries =
    "msgid \"a\"\nmsgstr \"Die letzte Datei und die letzte Zeile\"\n\n"
    "msgid \"b\"\nmsgstr \"Das letzt Wort\"\n";

// An entry of 200,000 distinct made-up words, more than the pairing
// tallies, on 20,000 string lines after its first three lines.
std::string many_distinct_words() {
  std::string entry = "\nmsgid \"c\"\nmsgstr \"\"\n";
  for (int i = 0; i < 200000; i++) {
    std::string word = "zq";
    for (int n = i, k = 0; k < 4; k++, n /= 26) {
      word += static_cast<char>('a' + n % 26);
    }
    entry += (i % 10 == 0 ? "\"" : " ") + word + (i % 10 == 9 ? "\"\n" : "");
  }
  return entry;
}

// A file of more distinct words than the pairing tallies is read once more
// for them, with the same result.
TEST(LikelyTypo, FileOfManyDistinctWordsIsReadAgain) {
  const std::string& typo = letzt_entries;
  const std::string words = many_distinct_words();
  const std::vector<std::string> checker = {
      "-p", "awk", "--", "-v", "words=letzt", "-f", FLAG_WORDS};
  // The filler before the typo moves it down by its 20,003 lines.
  const struct {
    std::string input;
    int line;
  } cases[] = {{typo, 5}, {typo + words, 5}, {words + typo, 20008}};
  for (const auto& c : cases) {
    RunOptions options;
    options.input = c.input;
    const RunResult r =
        run(std::vector<std::string>{MSGPROOF, "-r", "-t", "-n", "-"} +
                checker,
            options);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("(standard input):" + std::to_string(c.line) +
                  ":13: likely typo \"letzt\" for \"letzte\" (2 times in "
                  "this file)\n",
              r.out);
  }
}

// In a run over several files each file is its own reference, also where
// one job checks them one after the other and the tally of one outgrows
// its budget; every format names the kind, and -t keeps the typos alone.
TEST(LikelyTypo, ProjectRunFindsThemFileByFile) {
  ScratchDir dir;
  const std::string& entries = letzt_entries;
  const std::string filler = many_distinct_words();
  // a.po holds letzt alone, so that it is no typo there.
  write_file(dir / "a.po", "msgid \"b\"\nmsgstr \"Das letzt Wort\"\n");
  write_file(dir / "b.po", entries);
  write_file(dir / "c.po", filler + entries);
  const std::vector<std::string> checker = {
      "-p", "awk", "--", "-v", "words=letzt", "-f", FLAG_WORDS};
  const std::string typo = "likely typo \"letzt\" for \"letzte\" (2 times in "
                           "this file)\n";
  const std::string text = dir / "a.po:2:13: unknown word \"letzt\"\n" +
                           dir / "b.po:5:13: " + typo + dir /
                           "c.po:20008:13: " + typo;
  for (const char* jobs : {"-j1", "-j3"}) {
    const RunResult r = run(
        std::vector<std::string>{MSGPROOF, "-r", jobs, "-n", dir.path} + checker);
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ(text, r.out) << jobs;
    const RunResult alone =
        run(std::vector<std::string>{MSGPROOF, "-r", "-t", jobs, "-n",
                                     dir / "a.po", "-n", dir / "c.po"} +
            checker);
    EXPECT_EQ(2, alone.status) << alone.err;
    EXPECT_EQ(dir / "c.po:20008:13: " + typo, alone.out) << jobs;
  }
  const RunResult json = run(std::vector<std::string>{
      MSGPROOF, "-r", "--format=json", "-n", dir / "b.po"} + checker);
  EXPECT_NE(std::string::npos,
            json.out.find("\"kind\":\"likely-typo\",\"neighbour\":\"letzte\","
                          "\"neighbour_count\":2}"))
      << json.out;
  const RunResult none = run(std::vector<std::string>{
      MSGPROOF, "-r", "-t", "--format=json", "-n", dir / "a.po"} + checker);
  EXPECT_EQ(0, none.status) << none.err;
  EXPECT_EQ("", none.out);
}

// postproof finds them in a message body as msgproof does in translations.
TEST(LikelyTypo, PostproofReportsThemInTheBody) {
  if (!has_dictionary("echo | hunspell -d de_DE -a")) {
    GTEST_SKIP() << "needs hunspell's German dictionary (hunspell-de-de)";
  }
  RunOptions options;
  options.input =
      "Subject: x\n"
      "\n"
      "Die letzte Datei, der letzte Eintrag, die letzte Zeile.\n"
      "Das letzt Wort, der Tarball, die Tarballs.\n";
  const RunResult r = run({POSTPROOF, "-r", "-t", "-n", "-", "-p", "hunspell",
                           "--", "-l", "-d", "de_DE", "-i", "utf-8"},
                          options);
  EXPECT_EQ(2, r.status) << r.err;
  EXPECT_EQ(name +
                ":4:5: likely typo \"letzt\" for \"letzte\" (3 times in this "
                "file)\n",
            r.out);
}

}  // namespace
