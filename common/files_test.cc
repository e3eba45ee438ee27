// Tests of the stream and file operations.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support.h"
#include "test_files.h"

// Every write to /dev/full fails with ENOSPC. With no buffer, put_text's own fwrite fails, and the
// unnamed stream gets the general message.
TEST(PutText, WriteErrorIsFatal) {
  EXPECT_EXIT(
      {
        FILE* stream = fopen("/dev/full", "w");
        setvbuf(stream, nullptr, _IONBF, 0);
        put_text("x", stream);
      },
      testing::ExitedWithCode(1),
      "^tool: error: writing file: No space left on device\\.\n$");
}

// This stream keeps its buffer, so put_text succeeds, and the failure shows only when fclose
// flushes inside close_stream.
TEST(CloseStream, FailedFlushIsFatal) {
  EXPECT_EXIT(
      {
        FILE* stream = fopen("/dev/full", "w");
        put_text("x", stream);
        close_stream(stream);
      },
      testing::ExitedWithCode(1),
      "^tool: error: closing file: No space left on device\\.\n$");
}

// Each call runs in its own child process, and each message names the path it could not open or
// unlink.
TEST(OpenStream, FailureNamesThePath) {
  EXPECT_EXIT(open_for_reading("/nonexistent/x.po"), testing::ExitedWithCode(1),
              "^tool: error: open /nonexistent/x.po for reading: No such file "
              "or directory\\.\n$");
  EXPECT_EXIT(open_for_writing("/nonexistent/x.po"), testing::ExitedWithCode(1),
              "^tool: error: open /nonexistent/x.po for writing: No such file "
              "or directory\\.\n$");
  EXPECT_EXIT(remove_file("/nonexistent/x.po"), testing::ExitedWithCode(1),
              "^tool: error: unlink /nonexistent/x.po: No such file or "
              "directory\\.\n$");
}

TEST(OpenTempFile, CreatesAPrivateFileInTheTemporaryDirectory) {
  char* first;
  char* second;
  FILE* stream = open_temp_file(&first);
  // The second file is closed at once; mkostemp must still give it a name distinct from the first.
  close_stream(open_temp_file(&second));
  EXPECT_STRNE(first, second);
  EXPECT_EQ(0, strncmp(first, P_tmpdir "/", strlen(P_tmpdir) + 1)) << first;
  struct stat status;
  ASSERT_EQ(0, stat(first, &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  // Only the permission and special bits are compared; they must be exactly 0600.
  EXPECT_EQ(0600u, status.st_mode & 07777);
  put_text("written through the stream\n", stream);
  close_stream(stream);
  // Text written through the stream that mkostemp's descriptor backs is found under the returned
  // name.
  EXPECT_EQ("written through the stream\n", read_file(first));
  remove_file(first);
  remove_file(second);
  // Each name was allocated by open_temp_file, so the caller frees it.
  free(first);
  free(second);
}
