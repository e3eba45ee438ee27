// Tests of starting the user's program and waiting for it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

// Two filters run at once; each record waits for its own child, also when
// the later one is waited for first.
TEST(WaitForChild, WaitsForTheChildOfItsRecord) {
  char sh[] = "sh", c[] = "-c", exit3[] = "exit 3", exit5[] = "exit 5";
  char* first_argv[] = {sh, c, exit3, nullptr};
  char* second_argv[] = {sh, c, exit5, nullptr};
  struct Case {
    char** argv;
    int code;
  };
  const Case cases[] = {{first_argv, 3}, {second_argv, 5}};
  child_process children[2];
  for (int i = 0; i < 2; i++) {
    int to_child, from_child, unread;
    children[i] = start_filter(cases[i].argv, &to_child, &from_child, &unread);
    close(to_child);
    close(from_child);
    close(unread);
    EXPECT_STREQ("sh", children[i].program);
  }
  for (int i = 1; i >= 0; i--) {
    const int status = wait_for_child(children[i]);
    ASSERT_TRUE(WIFEXITED(status)) << cases[i].argv[2];
    EXPECT_EQ(cases[i].code, WEXITSTATUS(status)) << cases[i].argv[2];
  }
}
