// End-to-end tests of postproof with real child programs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

// The message has a Subject folded onto a second line, two quoted lines, and a signature after "--
// ".
const char message[] =
    "From: Ann <ann@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Subject: Helo\n"
    " again\n"
    "Message-ID: <1@example.org>\n"
    "\n"
    "Bob wrote:\n"
    "> Helo Ann,\n"
    "> how are you?\n"
    "\n"
    "Helo Bob, fine.\n"
    "-- \n"
    "Ann\n";

// Forwards to run_on with the postproof binary; the resulting message is read from result.out.
RunResult run_postproof(const std::string& text, bool stdio,
                        const std::vector<std::string>& args) {
  return run_on(POSTPROOF, text, stdio, args);
}

// Puts the POSTPROOF path in front of a by-value copy of the arguments.
std::vector<std::string> postproof(std::vector<std::string> args) {
  args.insert(args.begin(), POSTPROOF);
  return args;
}

// The program for `mode` that leaves the bodyfile unchanged; in editor mode
// it also checks that it has the terminal and the work file.
std::vector<std::string> unchanged(const Mode& mode) {
  if (mode.filter) {
    return {"-f", "-p", "cat"};
  }
  return {"-p", "sh", "--", "-c", "test -t 0 && test -t 1 && test -f \"$1\"",
          "sh", "%f"};
}

// The program for `mode` that applies the sed script to the bodyfile.
std::vector<std::string> sed(const Mode& mode, const std::string& script) {
  if (mode.filter) {
    return {"-f", "-p", "sed", "--", script};
  }
  // sed -i edits the work file in place, which %f names.
  return {"-p", "sed", "--", "-i", script, "%f"};
}

}  // namespace

// Every flag set, sample and mode must give the message back unchanged, with status 0 and no
// error.
TEST(Postproof, UnchangedBodyfileGivesTheMessageBackInEveryMode) {
  const std::vector<std::string> flag_sets[] = {
      {}, {"-q", "-s", "-k", "Subject"}, {"-h", "-q"}, {"-s", "-k", "From"}};
  const std::string samples[] = {
      message,
      "Subject: x\n\nlast line without a newline",
      "",
  };
  for (const Mode& mode : modes) {
    for (const auto& flags : flag_sets) {
      for (const std::string& m : samples) {
        const RunResult result =
            run_postproof(m, mode.stdio, flags + unchanged(mode));
        EXPECT_EQ(0, result.status) << mode.name() << "\n" << result.err;
        EXPECT_EQ("", result.err) << mode.name();
        // An empty message gets the empty line that ends a header.
        const bool whole = !flags.empty() && flags[0] == "-h";
        // With no flags, an empty input gives "\n". With {"-h", "-q"} it gives "". Any non-empty
        // input must come back as it was.
        EXPECT_EQ(m.empty() && !whole ? "\n" : m, result.out)
            << mode.name() << " " << flags.size();
      }
    }
  }
}

// -k subject matches the Subject field despite the case difference. Both its lines and the body
// line are corrected, while the quoted "> Helo Ann," keeps its spelling.
TEST(Postproof, EditsReachOnlyTheBodyAndTheKeptFields) {
  // The quoted lines and the signature are not in the bodyfile.
  const std::string want =
      "From: Ann <ann@example.org>\n"
      "To: Bob <bob@example.org>\n"
      "Subject: Hello\n"
      " again\n"
      "Message-ID: <1@example.org>\n"
      "\n"
      "Bob wrote:\n"
      "> Helo Ann,\n"
      "> how are you?\n"
      "\n"
      "Hello Bob, fine.\n"
      "-- \n"
      "Ann\n";
  for (const Mode& mode : modes) {
    const RunResult result =
        run_postproof(message, mode.stdio,
                      std::vector<std::string>{"-q", "-s", "-k", "subject"} +
                          sed(mode, "s/Helo/Hello/"));
    EXPECT_EQ(0, result.status) << mode.name() << "\n" << result.err;
    EXPECT_EQ(want, result.out) << mode.name();
  }
}

TEST(Postproof, QuoteMarkersPairWithQuotedLinesByPosition) {
  std::string deleted = message;
  // 15 is the length of "> how are you?\n".
  deleted.erase(deleted.find("> how are you?\n"), 15);
  // The sed script deletes only the first ">" line of the bodyfile. The remaining marker takes the
  // first quoted line, so the second quoted line is dropped.
  const RunResult result = run_postproof(
      message, false, {"-q", "-f", "-p", "sed", "--", "0,/^>$/{/^>$/d}"});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(deleted, result.out) << "the remaining marker takes the first";

  // One marker deleted, one added at the end: the quote moves there.
  const RunResult moved = run_postproof(
      message, false, {"-q", "-f", "-p", "sed", "--", "0,/^>$/{/^>$/d};$a>"});
  EXPECT_EQ(0, moved.status) << moved.err;
  EXPECT_NE(std::string::npos,
            moved.out.find("\n\nBob wrote:\n> Helo Ann,\n\nHelo Bob, "
                           "fine.\n-- \nAnn\n> how are you?\n"))
      << moved.out;

  // A marker added without any deletion has no quoted line to pair with, so the run fails with
  // status 1. Outside stdio mode, the message stays unchanged.
  for (const bool stdio : {false, true}) {
    const RunResult none = run_postproof(
        message, stdio, {"-q", "-s", "-f", "-p", "sed", "--", "$a>"});
    EXPECT_EQ(1, none.status);
    EXPECT_EQ(
        "postproof: error: found marker for a removed line in the body "
        "file,\nbut cannot find a corresponding line in the message file.\n",
        none.err);
    if (!stdio) {
      EXPECT_EQ(message, none.out) << "the message is unchanged";
    }
  }
}

// head -c -1 removes the bodyfile's last byte. The result must still equal the message with "fine"
// replaced, with no line joined to the next.
TEST(Postproof, DroppedLastNewlineGluesNothing) {
  // The filter drops the bodyfile's last newline.
  const RunResult result = run_postproof(
      message, false,
      {"-s", "-f", "-p", "sh", "--", "-c", "sed 's/fine/well/' | head -c -1"});
  EXPECT_EQ(0, result.status) << result.err;
  std::string want = message;
  want.replace(want.find("fine"), 4, "well");
  EXPECT_EQ(want, result.out);
}

// tee saves the bodyfile while passing it through. From is asked for after Subject, yet it comes
// first in the bodyfile, as in the message, followed by the folded Subject and an empty line
// before the body.
TEST(Postproof, KeptFieldsComeInMessageOrder) {
  ScratchDir dir;
  const RunResult result = run_postproof(
      message, true,
      {"-k", "Subject", "-k", "From", "-f", "-p", "tee", dir / "bodyfile"});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(message, result.out);
  EXPECT_EQ(0u, read_file(dir / "bodyfile")
                    .find("From: Ann <ann@example.org>\nSubject: Helo\n"
                          " again\n\nBob wrote:\n"));
}

// Unlike -v and --version, -h before a bad option does not stop parsing, so the bad option fails
// with the usage text.
TEST(Postproof, CommandLine) {
  const std::string usage = read_file(POSTPROOF_USAGE_TEXT);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"-v"}, 0, "postproof (textmend) " TEXTMEND_VERSION "\n", ""},
      {{"-v", "-x"}, 0, "postproof (textmend) " TEXTMEND_VERSION "\n", ""},
      {{"-x", "-v"},
       1,
       "",
       std::string(POSTPROOF) + ": invalid option -- 'x'\n" + usage},
      {{"-k"},
       1,
       "",
       std::string(POSTPROOF) + ": option requires an argument -- 'k'\n" +
           usage},
      {{"-n", "m"}, 1, "", "postproof: error: -p is missing.\n" + usage},
      {{"-p", "prog", "-q"},
       1,
       "",
       "postproof: error: -n is missing.\n" + usage},
      {{"-n", "a", "-n", "b", "-p", "prog"},
       1,
       "",
       "postproof: error: a second -n is allowed only with -r.\n" + usage},
      {{"--help"}, 0, usage, ""},
      {{"--version", "-x"},
       0,
       "postproof (textmend) " TEXTMEND_VERSION "\n",
       ""},
      {{"-h", "-x"},
       1,
       "",
       std::string(POSTPROOF) + ": invalid option -- 'x'\n" + usage},
  };
  for (const Case& c : cases) {
    const RunResult result = run(postproof(c.args));
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.out, result.out);
    EXPECT_EQ(c.err, result.err);
  }
}

// "word" is the first non-option, so "-h" goes to the script, which checks both arguments and
// keeps only the first line of what it reads.
TEST(Postproof, ArgumentsAfterTheFirstNonOptionGoToTheProgram) {
  ScratchDir dir;
  write_file(dir / "check",
             "test \"$1\" = word && test \"$2\" = -h && sed 1q\n");
  // -h goes to the program, so the header is still separated: the program
  // sees the body only, and its first line is all that stays.
  const RunResult result = run_postproof(
      message, false, {"-f", "-p", "sh", dir / "check", "word", "-h"});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(
      std::string(message).substr(0, std::string(message).find("\n\n") + 2) +
          "Bob wrote:\n",
      result.out);
}

// A 16 MiB message must pass through cat unchanged. head stops after 10 bytes, and that run must
// be reported as an error while the message is given back unchanged.
TEST(Postproof, LargeMessageThroughFiltersThatReadAllOrStopEarly) {
  std::string big = "Subject: big\n\n";
  while (big.size() < 16 * 1024 * 1024) {
    big += "> quoted text of the message before\nand an answer to it\n";
  }
  big += "-- \nsig\n";
  const RunResult through =
      run_postproof(big, false, {"-q", "-s", "-f", "-p", "cat"});
  EXPECT_EQ(0, through.status) << through.err;
  EXPECT_TRUE(through.out == big);

  const RunResult early =
      run_postproof(big, false, {"-f", "-p", "head", "--", "-c", "10"});
  EXPECT_EQ(1, early.status);
  EXPECT_EQ(
      "postproof: error: head stopped reading its input before the end.\n",
      early.err);
  EXPECT_TRUE(early.out == big);
}
