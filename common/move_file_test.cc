// Tests of looking at the user's file, opening the input twice and replacing
// the file with the result.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit.h"
#include "support.h"
#include "test_files.h"

namespace {

// A result file in the temporary directory, as the edit cycle makes it.
std::string make_result(const std::string& text) {
  char* name;
  FILE* stream = open_temp_file(&name);
  put_text(text.c_str(), stream);
  close_stream(stream);
  std::string copy = name;
  free(name);
  return copy;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// What `ls` lists in `dir`, one name a line.
std::string listing(const ScratchDir& dir) {
  std::string command = "ls -A '" + dir.path + "'";
  FILE* ls = popen(command.c_str(), "r");
  std::string names;
  char line[512];
  while (fgets(line, sizeof line, ls) != nullptr) {
    names += line;
  }
  pclose(ls);
  return names;
}

}  // namespace

// /dev/shm is a file system of its own, so the rename from the temporary
// directory there crosses devices and the result is copied beside the
// target first.
TEST(MoveFile, KeepsOwnerGroupModeAndAclWhetherRenamedOrCopied) {
  const bool root = geteuid() == 0;
  const bool acl = system("command -v setfacl >/dev/null") == 0;
  if (!root || !acl) {
    GTEST_SKIP() << "needs root (to give the file away) and setfacl";
  }
  for (const char* parent : {P_tmpdir, "/dev/shm"}) {
    ScratchDir dir(parent);
    ASSERT_FALSE(dir.path.empty()) << parent;
    const std::string target = dir / "de.po";
    write_file(target, "old contents\n");
    ASSERT_EQ(0, chown(target.c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    const std::string setfacl =
        "setfacl -m u:12345:r '" + target + "' 2>/dev/null";
    if (system(setfacl.c_str()) != 0) {
      GTEST_SKIP() << parent << " has no POSIX ACLs (setfacl failed)";
    }
    struct stat before;
    stat(target.c_str(), &before);

    const target_file examined = examine_target(target.c_str());
    const std::string result = make_result("new\n");
    move_file(result.c_str(), examined);

    struct stat after;
    ASSERT_EQ(0, stat(target.c_str(), &after));
    EXPECT_EQ("new\n", read_file(target)) << parent;
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced, not written in place";
    EXPECT_EQ(before.st_mode, after.st_mode) << parent;
    EXPECT_EQ(65534u, after.st_uid) << parent;
    EXPECT_EQ(65534u, after.st_gid) << parent;
    const std::string getfacl =
        "getfacl -c '" + target + "' 2>/dev/null | grep -qx 'user:12345:r--'";
    EXPECT_EQ(0, system(getfacl.c_str())) << parent;
    EXPECT_FALSE(exists(result)) << "the result file is gone";
    EXPECT_EQ("de.po\n", listing(dir)) << "nothing left beside the target";
  }
}

TEST(MoveFile, SymbolicLinkStaysALink) {
  ScratchDir dir(P_tmpdir);
  const std::string real = dir / "real.po";
  const std::string link = dir / "link.po";
  write_file(real, "old\n");
  ASSERT_EQ(0, symlink("real.po", link.c_str()));
  const target_file examined = examine_target(link.c_str());
  move_file(make_result("new\n").c_str(), examined);
  struct stat status;
  ASSERT_EQ(0, lstat(link.c_str(), &status));
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ("new\n", read_file(real));
}

TEST(MoveFile, ChangedTargetKeepsBothSides) {
  // Changed in place, or replaced by another file or by a link: the other
  // party's file stays, and so does the result, named in the diagnostic.
  const char* changes[] = {"echo more >> de.po", "cp de.po x && mv x de.po",
                           "ln -sf other de.po"};
  for (const char* parent : {P_tmpdir, "/dev/shm"}) {
    for (const char* change : changes) {
      ScratchDir dir(parent);
      const std::string target = dir / "de.po";
      write_file(target, "old\n");
      write_file(dir / "other", "other\n");
      const target_file examined = examine_target(target.c_str());
      const std::string command = "cd '" + dir.path + "' && " + change;
      ASSERT_EQ(0, system(command.c_str()));
      const std::string changed = read_file(target);
      const std::string result = make_result("new\n");
      EXPECT_EXIT(move_file(result.c_str(), examined),
                  testing::ExitedWithCode(1),
                  "^tool: error: " + target +
                      " changed during the run; the merged result is kept in " +
                      result + "\\.\n$")
          << change;
      EXPECT_EQ(changed, read_file(target)) << change;
      EXPECT_EQ("new\n", read_file(result)) << change;
      unlink(result.c_str());
    }
  }
}

namespace {

// A file no run can use, and the diagnostic that refuses it.
struct Unusable {
  std::string path;
  std::string err;
};

// Makes the unusable files of the table in `dir`.
std::vector<Unusable> unusable_files(const ScratchDir& dir) {
  EXPECT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
  EXPECT_EQ(0, mkdir((dir / "dir").c_str(), 0700));
  EXPECT_EQ(0, symlink("missing", (dir / "dangling").c_str()));
  return {
      {dir / "fifo", dir / "fifo" + " is not a regular file\\."},
      {dir / "dir", dir / "dir" + " is not a regular file\\."},
      {"/dev/null", "/dev/null is not a regular file\\."},
      {dir / "missing", "open " + dir / "missing" +
                            " for reading: No such file or directory\\."},
      {dir / "dangling", "open " + dir / "dangling" +
                             " for reading: No such file or directory\\."},
  };
}

}  // namespace

TEST(ExamineTarget, RefusesWhatCannotBeReplaced) {
  ScratchDir dir(P_tmpdir);
  for (const Unusable& c : unusable_files(dir)) {
    EXPECT_EXIT(examine_target(c.path.c_str()), testing::ExitedWithCode(1),
                "^tool: error: " + c.err + "\n$");
  }
}

TEST(OpenTwice, BothStreamsReadTheWholeFileThroughALink) {
  ScratchDir dir(P_tmpdir);
  write_file(dir / "de.po", "one\ntwo\n");
  ASSERT_EQ(0, symlink("de.po", (dir / "link").c_str()));
  for (const target_use use : {target_use::read, target_use::replace}) {
    const std::string name = dir / "link";
    FILE* first;
    FILE* second;
    const target_file target = open_twice(name.c_str(), use, &first, &second);
    EXPECT_STREQ(name.c_str(), target.name);
    for (FILE* stream : {first, second}) {
      char text[16] = {};
      EXPECT_EQ(8u, fread(text, 1, sizeof text, stream));
      EXPECT_STREQ("one\ntwo\n", text);
      close_stream(stream);
    }
  }
}

TEST(OpenTwice, RefusesWhatCannotBeReadWhateverTheUse) {
  ScratchDir dir(P_tmpdir);
  const std::vector<Unusable> cases = unusable_files(dir);
  for (const target_use use : {target_use::read, target_use::replace}) {
    for (const Unusable& c : cases) {
      FILE* first;
      FILE* second;
      EXPECT_EXIT(open_twice(c.path.c_str(), use, &first, &second),
                  testing::ExitedWithCode(1), "^tool: error: " + c.err + "\n$")
          << (use == target_use::read ? "read" : "replace");
    }
  }
}

TEST(OpenTwice, OnlyAFileToReplaceNeedsItsDirectory) {
  // A directory the user may not write to: as root, the run drops to
  // another user id first, since root may write anywhere.
  ScratchDir dir(P_tmpdir);
  ASSERT_EQ(0, chmod(dir.path.c_str(), 0755));
  ASSERT_EQ(0, mkdir((dir / "locked").c_str(), 0755));
  const std::string name = dir / "locked/de.po";
  write_file(name, "text\n");
  ASSERT_EQ(0, chmod((dir / "locked").c_str(), 0555));
  const auto open_as_user = [&](target_use use) {
    if (geteuid() == 0 && setuid(65534) != 0) {
      exit(3);
    }
    FILE* first;
    FILE* second;
    open_twice(name.c_str(), use, &first, &second);
    exit(0);
  };
  EXPECT_EXIT(open_as_user(target_use::read), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(open_as_user(target_use::replace), testing::ExitedWithCode(1),
              "^tool: error: cannot replace " + name +
                  " in its directory: Permission denied\\.\n$");
  chmod((dir / "locked").c_str(), 0755);
}

namespace {

// Runs copy_standard_input on the file `input` as standard input and checks
// both streams and the copy's name against `text`; meant for a child
// process, which exits with 0 when all is as it should be.
void copy_standard_input_of(const std::string& input, const std::string& text,
                            bool named) {
  if (freopen(input.c_str(), "r", stdin) == nullptr) {
    exit(3);
  }
  FILE* first;
  FILE* second;
  char* name = nullptr;
  copy_standard_input(&first, &second, named ? &name : nullptr);
  for (FILE* stream : {first, second}) {
    std::string read(text.size() + 1, '\0');
    read.resize(fread(read.data(), 1, read.size(), stream));
    if (read != text) {
      fprintf(stderr, "read \"%s\"\n", read.c_str());
      exit(4);
    }
  }
  // The copy behind the streams keeps its name only when it was asked for.
  char link[64], target[4096] = {};
  snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(first));
  const bool deleted = readlink(link, target, sizeof target - 1) > 0 &&
                       std::string(target).ends_with(" (deleted)");
  if (deleted == named || (named && read_file(name) != text)) {
    fprintf(stderr, "copy at %s\n", target);
    exit(5);
  }
  if (named) {
    remove_file(name);
  }
  exit(0);
}

}  // namespace

TEST(CopyStandardInput, BothStreamsReadAllOfItNamedOrNot) {
  ScratchDir dir(P_tmpdir);
  for (const bool named : {false, true}) {
    for (const std::string& text :
         {std::string(), std::string("a\nb"), std::string(300000, 'x')}) {
      write_file(dir / "input", text);
      EXPECT_EXIT(copy_standard_input_of(dir / "input", text, named),
                  testing::ExitedWithCode(0), "^$")
          << (named ? "named" : "unnamed") << ", " << text.size() << " bytes";
    }
  }
}
