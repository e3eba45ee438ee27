// End-to-end tests of faults around both tools: full devices, missing
// places, programs that fail or stop early, the tool interrupted, and runs
// side by side. The user's file must stay as it was.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "test_files.h"

namespace {

const char po[] =
    "msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\n"
    "msgid \"File\"\nmsgstr \"Dtaei\"\n";
const char message[] = "Subject: Helo\n\n> quoted\nHelo there.\n-- \nsig\n";

struct Tool {
  const char* path;
  const char* name;
  const char* text;
};
const Tool tools[] = {{MSGPROOF, "msgproof", po},
                      {POSTPROOF, "postproof", message}};

}  // namespace

TEST(Faults, FullStandardOutput) {
  for (const Tool& tool : tools) {
    RunOptions options;
    options.input = tool.text;
    options.output_path = "/dev/full";
    const RunResult result =
        run({tool.path, "-n", "-", "-f", "-p", "cat"}, options);
    EXPECT_EQ(1, result.status) << tool.name;
    EXPECT_EQ(std::string(tool.name) +
                  ": error: closing file: No space left on device.\n",
              result.err);
  }
}

TEST(Faults, MissingPlacesAndFailingPrograms) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // after "tool: error"
  };
  for (const Tool& tool : tools) {
    const std::string name = tool.name;
    ScratchDir dir;
    const std::string missing = dir / "no-such-dir/file";
    const RunResult no_dir = run({tool.path, "-n", missing, "-f", "-p", "cat"});
    EXPECT_EQ(1, no_dir.status);
    EXPECT_EQ(name + ": error: open " + missing +
                  " for reading: No such file or directory.\n",
              no_dir.err);

    const Case cases[] = {
        {{"-f", "-p", "no-such-program"},
         " in child process: exec no-such-program: No such file or "
         "directory.\n" +
             name +
             ": error: child process couldn't execute "
             "no-such-program.\n"},
        {{"-f", "-p", "sh", "--", "-c", "kill -TERM $$"},
         ": sh died with signal \"Terminated\".\n"},
        {{"-p", "sh", "--", "-c", "kill -HUP $$"},
         ": sh died with signal \"Hangup\".\n"},
    };
    for (const Case& c : cases) {
      const RunResult result = run_on(tool.path, tool.text, false, c.args);
      EXPECT_EQ(1, result.status) << name << " " << c.args[2];
      EXPECT_EQ(name + ": error" + c.err, result.err) << c.args[2];
      EXPECT_EQ(tool.text, result.out) << name << " " << c.args[2];
    }
  }
}

TEST(Faults, InterruptedToolLeavesTheFileAlone) {
  // The tools catch no signal: they end by it, as a shell script running
  // them expects, before the user's file is touched.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    for (const Tool& tool : tools) {
      ScratchDir dir;
      write_file(dir / "file", tool.text);
      RunOptions options;
      options.kill_after_ms = 300;
      options.kill_signal = signal_number;
      const RunResult result = run({tool.path, "-n", dir / "file", "-f", "-p",
                                    "sh", "--", "-c", "sleep 2; cat"},
                                   options);
      EXPECT_EQ(signal_number, result.signal) << tool.name;
      EXPECT_EQ(tool.text, read_file(dir / "file")) << tool.name;
    }
  }
}

TEST(Faults, RunsSideBySideDoNotDisturbEachOther) {
  ScratchDir dir;
  std::string big;
  for (int i = 0; big.size() < 4 * 1024 * 1024; i++) {
    big += "msgid \"entry " + std::to_string(i) + "\"\nmsgstr \"Dtaei " +
           std::to_string(i) + "\"\n\n";
  }
  std::string want = big;
  for (size_t at = 0; (at = want.find("Dtaei", at)) != std::string::npos;) {
    want.replace(at, 5, "Datei");
  }
  std::vector<std::thread> runs;
  std::vector<RunResult> results(4);
  for (int i = 0; i < 4; i++) {
    write_file(dir / std::to_string(i), big);
    runs.emplace_back([&, i] {
      results[i] = run({MSGPROOF, "-n", dir / std::to_string(i), "-f", "-p",
                        "sed", "s/Dtaei/Datei/"});
    });
  }
  for (std::thread& t : runs) {
    t.join();
  }
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(0, results[i].status) << results[i].err;
    EXPECT_TRUE(read_file(dir / std::to_string(i)) == want) << i;
  }
}

TEST(Faults, FilterThatLeavesInputUnreadIsReportedHoweverSmall) {
  // The text fits into the pipe, so the writer never notices; still, what
  // the filter never read is found there once the filter has ended.
  std::string long_po, long_message = "Subject: s\n\n";
  for (int i = 0; long_po.size() < 64 * 1024; i++) {
    long_po += "msgid \"a" + std::to_string(i) + "\"\nmsgstr \"b\"\n\n";
    long_message += "Line " + std::to_string(i) + " of the body.\n";
  }
  struct Case {
    const Tool& tool;
    std::string text;
    std::vector<std::string> filter;
    std::string program;
  };
  const Case cases[] = {
      {tools[0], po, {"-p", "true"}, "true"},
      {tools[1], message, {"-p", "true"}, "true"},
      {tools[0], long_po, {"-p", "head", "--", "-n", "10"}, "head"},
      {tools[1], long_message, {"-p", "head", "--", "-n", "10"}, "head"},
  };
  for (const Case& c : cases) {
    for (const bool stdio : {false, true}) {
      const RunResult result =
          run_on(c.tool.path, c.text, stdio,
                 std::vector<std::string>{"-f"} + c.filter);
      EXPECT_EQ(1, result.status) << c.tool.name << " " << c.program;
      EXPECT_EQ(std::string(c.tool.name) + ": error: " + c.program +
                    " stopped reading its input before the end.\n",
                result.err);
      if (!stdio) {
        EXPECT_TRUE(result.out == c.text) << "the file is unchanged";
      }
    }
  }
}

TEST(Faults, OneDiagnosticPerFailureInEveryMode) {
  const std::string zero_po("msgid \"a\"\nmsgstr \"b\0c\"\n", 23);
  const std::string zero_message("Subject: s\n\nBody \0 text\n", 24);
  for (const Mode& mode : modes) {
    for (const Tool& tool : tools) {
      const std::string& text =
          tool.path == tools[0].path ? zero_po : zero_message;
      const std::vector<std::string> program =
          mode.filter ? std::vector<std::string>{"-f", "-p", "cat"}
                      : std::vector<std::string>{"-p", "true"};
      const RunResult result = run_on(tool.path, text, mode.stdio, program);
      EXPECT_EQ(1, result.status) << tool.name << " " << mode.name();
      EXPECT_EQ(std::string(tool.name) +
                    ": error: found a zero byte in the input; only text can "
                    "be handled.\n",
                result.err)
          << mode.name();
      if (!mode.stdio) {
        EXPECT_TRUE(result.out == text) << "the file is unchanged";
      }
    }
  }
  // A filter that writes a line the merge cannot take and then fails is
  // reported by its exit status, as in editor mode.
  for (const bool stdio : {false, true}) {
    const RunResult bad = run_on(MSGPROOF, po, stdio,
                                 {"-f", "-p", "sh", "--", "-c",
                                  "cat > /dev/null; echo 'bad line'; exit 3"});
    EXPECT_EQ(1, bad.status);
    EXPECT_EQ("msgproof: error: sh returned failure exit code 3.\n", bad.err);
  }
}

namespace {

// strace's path, found on PATH; empty when it is missing.
std::string strace_path() {
  std::string path;
  if (FILE* found = popen("command -v strace", "r")) {
    char line[4096];
    if (fgets(line, sizeof line, found) != nullptr) {
      path = line;
      path.erase(path.find_last_not_of('\n') + 1);
    }
    pclose(found);
  }
  return path;
}

// Why strace cannot fail system calls of a run here, or empty if it can.
std::string strace_missing() {
  if (strace_path().empty()) {
    return "needs strace";
  }
  if (system("strace -f -o /dev/null -e inject=getpid:error=EIO true "
             "2>/dev/null") != 0) {
    return "needs leave to trace processes (ptrace) for strace";
  }
  return "";
}

#define REQUIRE_STRACE()                                        \
  if (const std::string why = strace_missing(); !why.empty()) { \
    GTEST_SKIP() << why;                                        \
  }

// One way to run a tool in the fault injection: its arguments after -n, and
// whether it reports rather than replaces.
struct InjectedMode {
  const char* name;
  bool report;
  std::vector<std::string> args;
};

// A run of `tool` with `args` on a fresh copy of its text in `dir`, under
// `strace` arguments (none: no strace), on a terminal for editor mode.
// Returns the result with the file as the run left it in `file`.
struct InjectedRun {
  RunResult result;
  std::string file;
};
InjectedRun run_traced(const Tool& tool, const ScratchDir& dir,
                       const std::vector<std::string>& strace,
                       const std::vector<std::string>& args) {
  write_file(dir / "file", tool.text);
  RunOptions options;
  options.terminal = options.input_from_terminal = options.output_to_terminal =
      true;
  InjectedRun run_;
  run_.result = run(
      strace + std::vector<std::string>{tool.path, "-n", dir / "file"} + args,
      options);
  run_.file = read_file(dir / "file");
  return run_;
}

// The largest number of calls of `syscall` that one process of the run
// made, as strace's log `log` shows them.
int most_calls(const std::string& log, const std::string& syscall) {
  std::map<std::string, int> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "PID  call(...": the process id, blanks, the call.
    const size_t blank = line.find(' ');
    const size_t call = line.find_first_not_of(' ', blank);
    if (call != std::string::npos &&
        line.compare(call, syscall.size() + 1, syscall + "(") == 0) {
      calls[line.substr(0, blank)]++;
    }
  }
  int most = 0;
  for (const auto& [pid, count] : calls) {
    most = std::max(most, count);
  }
  return most;
}

// How many calls strace's log `log` shows failed on purpose.
int injected(const std::string& log) {
  int count = 0;
  for (size_t at = 0; (at = log.find("(INJECTED)", at)) != std::string::npos;
       at++) {
    count++;
  }
  return count;
}

// What is wrong with the tool's standard error `err`: empty when it holds
// one diagnostic ("tool: error: ..." and the line at fault that may follow)
// for each of at most `faults` faults, at least one, optionally after a
// child's line and before the line naming the kept edits. Lines that the
// user's program wrote do not count. strace counts the calls of each
// process apart, so one run may see a fault in the tool and another in
// its writer or in the user's program.
std::string judge_diagnostic(const std::string& tool, const std::string& err,
                             int faults) {
  int errors = 0;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(tool + ": error: ")) {
      errors++;
    } else if (line.starts_with(tool + ":") &&
               !line.starts_with(tool + ": error in child process: ") &&
               !line.starts_with(tool + ": your edited text is kept in ")) {
      return "unexpected line: " + line;
    }
  }
  return errors >= 1 && errors <= std::max(faults, 1)
             ? ""
             : std::to_string(errors) + " diagnostics for " +
                   std::to_string(faults) + " faults";
}

}  // namespace

TEST(Faults, EveryFailingSystemCallEndsInTheOldFileOrTheNewOrTheFullReport) {
  REQUIRE_STRACE();
  // The calls that read, write, sync, close and replace files, start and
  // wait for processes; each of their calls in each process of a run fails
  // in turn. Memory and the program's own start are left alone; a failure
  // in the dynamic loader, before the tool runs, counts apart, as does one
  // in the runtime of the sanitized build.
  const std::string strace = strace_path();
  const std::vector<std::string> syscalls = {
      "read",   "write",      "close",      "lseek",    "fsync",
      "openat", "rename",     "renameat2",  "unlink",   "fchmod",
      "fchown", "llistxattr", "pipe2",      "dup2",     "clone",
      "wait4",  "fcntl",      "newfstatat", "utimensat"};
  struct Fixture {
    const Tool& tool;
    std::string word, mended;
  };
  const Fixture fixtures[] = {{tools[0], "Dtaei", "Datei"},
                              {tools[1], "Helo", "Hello"}};
  for (const Fixture& f : fixtures) {
    const std::string sed = "s/" + f.word + "/" + f.mended + "/g";
    const InjectedMode injected_modes[] = {
        {"editor", false, {"-p", "sed", "--", "-i", sed, "%f"}},
        {"filter", false, {"-f", "-p", "sed", "--", sed}},
        {"report",
         true,
         {"-r", "-p", "awk", "--", "-v", "words=" + f.word, "-f", FLAG_WORDS}}};
    for (const InjectedMode& mode : injected_modes) {
      const std::string label = std::string(f.tool.name) + " " + mode.name;
      ScratchDir dir;
      const InjectedRun clean = run_traced(f.tool, dir, {}, mode.args);
      ASSERT_EQ(mode.report ? 2 : 0, clean.result.status)
          << label << ": " << clean.result.err;
      const std::string full = mode.report ? clean.result.out : clean.file;
      const std::string log = dir / "log";
      std::string all;
      for (const std::string& syscall : syscalls) {
        all += (all.empty() ? "trace=" : ",") + syscall;
      }
      run_traced(f.tool, dir, {strace, "-f", "-o", log, "-e", all}, mode.args);
      const std::string calls_log = read_file(log);
      std::map<std::string, int> outcomes;
      for (const std::string& syscall : syscalls) {
        const int calls = most_calls(calls_log, syscall);
        // Every run reads, writes, closes and opens files.
        if (syscall == "read" || syscall == "write" || syscall == "close" ||
            syscall == "openat") {
          ASSERT_GT(calls, 0) << label << ": no " << syscall << " in the log";
        }
        for (int n = 1; n <= calls; n++) {
          const InjectedRun r = run_traced(
              f.tool, dir,
              {strace, "-f", "-o", log, "-e", "trace=" + syscall, "-e",
               "inject=" + syscall + ":error=EIO:when=" + std::to_string(n)},
              mode.args);
          const std::string at =
              label + ", " + syscall + " call " + std::to_string(n) + ": ";
          const RunResult& result = r.result;
          const bool old = r.file == f.tool.text;
          ASSERT_TRUE(old || (!mode.report && r.file == full))
              << at << "the file is neither old nor new\n"
              << result.err;
          std::string outcome;
          if (result.status == 127 &&
              result.err.find("error while loading shared libraries") !=
                  std::string::npos) {
            outcome = "failed before the tool ran";
            EXPECT_TRUE(old) << at;
          } else if (result.err.find("Sanitizer has encountered a fatal "
                                     "error") != std::string::npos) {
            // In the sanitized build the sanitizer's runtime reads files of
            // its own, at the start and the end; when one of those reads
            // fails, it cannot tell its options and gives up under strace.
            outcome = "failed in the sanitizer's runtime";
          } else if (result.status == 1) {
            EXPECT_EQ("", judge_diagnostic(f.tool.name, result.err,
                                           injected(read_file(log))))
                << at << result.err;
            outcome = old ? "exit 1, file old" : "exit 1, file new";
          } else if (mode.report) {
            ASSERT_EQ(2, result.status) << at << result.err;
            EXPECT_EQ(full, result.out) << at;
            EXPECT_EQ("", result.err) << at;
            outcome = "exit 2, full report";
          } else {
            ASSERT_EQ(0, result.status) << at << result.err;
            EXPECT_FALSE(old) << at << "exit 0 with the old file";
            EXPECT_EQ("", result.err) << at;
            EXPECT_TRUE(result.temp_files.empty()) << at;
            outcome = "exit 0, file new";
          }
          outcomes[outcome]++;
        }
      }
      std::string summary;
      int faults = 0;
      for (const auto& [outcome, count] : outcomes) {
        summary += " " + std::to_string(count) + " " + outcome + ";";
        faults += count;
      }
      RecordProperty(label, std::to_string(faults) + " faults:" + summary);
      printf("%s: %d faults:%s\n", label.c_str(), faults, summary.c_str());
    }
  }
}

TEST(Faults, ResultIsSyncedBeforeItTakesTheNameAndTheDirectoryAfter) {
  REQUIRE_STRACE();
  for (const Tool& tool : tools) {
    for (const bool filter : {false, true}) {
      ScratchDir dir;
      const std::vector<std::string> program =
          filter ? std::vector<std::string>{"-f", "-p", "cat"}
                 : std::vector<std::string>{"-p", "true"};
      // The run's /tmp is a mount of its own, so the result is copied
      // beside the file, and removed from /tmp only once the file and its
      // directory are synced.
      const InjectedRun r = run_traced(
          tool, dir,
          {strace_path(), "-qq", "-e", "signal=none", "-o", dir / "log", "-y",
           "-e", "trace=fsync,fdatasync,rename,renameat2,unlink"},
          program);
      ASSERT_EQ(0, r.result.status) << r.result.err;
      // One line per call that touches the result or the directory, the
      // descriptors shown with their paths.
      std::string calls, result;
      std::istringstream lines(read_file(dir / "log"));
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("rename(\"" P_tmpdir "/textmend-") &&
            line.ends_with("EXDEV (Invalid cross-device link)")) {
          result = line.substr(8, line.find('"', 8) - 8);
          calls += "copy the result beside the file\n";
        } else if (line.starts_with("fsync(") &&
                   line.find("<" + dir.path + "/textmend-") !=
                       std::string::npos) {
          calls += "fsync the result\n";
        } else if (line.starts_with("fsync(") &&
                   line.find("<" + dir.path + ">") != std::string::npos) {
          calls += "fsync the directory\n";
        } else if (line.starts_with("renameat2(") &&
                   line.find("RENAME_EXCHANGE) = 0") != std::string::npos) {
          calls += "exchange\n";
        } else if (!result.empty() &&
                   line.starts_with("unlink(\"" + result + "\")")) {
          calls += "remove the result from " P_tmpdir "\n";
        } else if (!line.starts_with("unlink(")) {
          calls += line + "\n";
        }
      }
      EXPECT_EQ(
          "copy the result beside the file\nfsync the result\nexchange\n"
          "fsync the directory\nremove the result from " P_tmpdir "\n",
          calls)
          << tool.name << (filter ? " filter" : " editor");
    }
  }
}

TEST(Faults, FailedEditSaysWhereTheEditsAreKept) {
  struct Case {
    const Tool& tool;
    std::vector<std::string> args;
    std::string err;   // the diagnostic, before the line on the kept edits
    std::string edit;  // what the kept work text holds; empty: no edit
  };
  const Case cases[] = {
      {tools[0],
       {"-p", "sed", "--", "-i", "s/Dtaei/Datei/; /^>$/d", "%f"},
       "msgproof: error: a marker of the spell file was deleted, added or "
       "changed at or before this line:\n).\n",
       "Datei"},
      {tools[1],
       {"-q", "-p", "sed", "--", "-i", "s/Helo/Hello/; $a>", "%f"},
       "postproof: error: found marker for a removed line in the body file,\n"
       "but cannot find a corresponding line in the message file.\n",
       "Hello"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A program that fails, having edited the work text or not.
  for (const Tool& tool : tools) {
    const std::string edit = tool.path == tools[0].path ? "DtaEi" : "HElo";
    for (const std::string& script :
         {std::string("sed -i s/e/E/ \"$1\"; exit 3"), std::string("exit 3")}) {
      all.push_back({tool,
                     {"-p", "sh", "--", "-c", script, "sh", "%f"},
                     std::string(tool.name) +
                         ": error: sh returned failure exit code 3.\n",
                     script == "exit 3" ? "" : edit});
    }
  }
  for (const Case& c : all) {
    for (const bool stdio : {false, true}) {
      const RunResult result = run_on(c.tool.path, c.tool.text, stdio, c.args);
      const std::string label = std::string(c.tool.name) + " " + c.args[1] +
                                (stdio ? " stdio" : " file");
      EXPECT_EQ(1, result.status) << label;
      ASSERT_TRUE(result.err.starts_with(c.err)) << label << "\n" << result.err;
      const std::string rest = result.err.substr(c.err.size());
      if (c.edit.empty()) {
        EXPECT_EQ("", rest) << label;
        continue;
      }
      const std::string line = std::string(c.tool.name) +
                               ": your edited text is kept in " P_tmpdir "/";
      ASSERT_TRUE(rest.starts_with(line) && rest.ends_with("\n"))
          << label << "\n"
          << rest;
      const std::string kept =
          rest.substr(line.size() - sizeof P_tmpdir,
                      rest.size() - line.size() + sizeof P_tmpdir - 1);
      ASSERT_EQ(1u, result.temp_files.count(kept)) << label << " " << kept;
      EXPECT_NE(std::string::npos, result.temp_files.at(kept).find(c.edit))
          << label << " holds the edit";
    }
  }
}
