// Running a filter with a writer process beside it and judging how both
// ended, and the standard descriptors that both cycles keep open.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

void keep_standard_descriptors_open(bool reads_input, bool writes_output) {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1) {
      continue;
    }
    if (reads_input && fd == 0) {
      fatal(FATAL_ERRNO, _("standard input is not open"));
    }
    if (writes_output && fd == 1) {
      fatal(FATAL_ERRNO, _("standard output is not open"));
    }
    if (open("/dev/null", O_RDWR) != fd) {
      fatal(FATAL_ERRNO, _("open %s for reading"), "/dev/null");
    }
  }
}

namespace {

// Reads `fd` to its end; returns how many bytes it held.
size_t drain(int fd) {
  char block[64 * 1024];
  size_t total = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) != 0) {
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      fatal(FATAL_ERRNO, _("reading file"));
    }
    total += static_cast<size_t>(got);
  }
  return total;
}

}  // namespace

filter_run start_filter_run(char** child_argv,
                            void (*write)(const void* context, FILE* work),
                            const void* context, FILE** output) {
  filter_run run = {{child_argv[0], -1}, -1, -1, -1, -1};
  int to_child;
  run.filter =
      start_filter(child_argv, &to_child, &run.from_child, &run.unread);
  run.rest = fcntl(run.from_child, F_DUPFD_CLOEXEC, 3);
  if (run.rest < 0) {
    fatal(FATAL_ERRNO, _("pipe for input"));
  }
  run.writer = fork_or_die();
  if (run.writer == 0) {
    if (close(run.from_child) != 0 || close(run.rest) != 0 ||
        close(run.unread) != 0) {
      fatal(FATAL_ERRNO, _("close read end of input pipe"));
    }
    FILE* work = fdopen(to_child, "w");
    if (work == nullptr) {
      fatal(FATAL_ERRNO, _("fdopen write end of output pipe"));
    }
    prepare_stream(work);
    write(context, work);
    _exit(0);  // the stdio buffers belong to the tool
  }
  if (close(to_child) != 0) {
    fatal(FATAL_ERRNO, _("close write end of output pipe"));
  }
  *output = fdopen(run.from_child, "r");
  if (*output == nullptr) {
    fatal(FATAL_ERRNO, _("fdopen read end of input pipe"));
  }
  prepare_stream(*output);
  return run;
}

void judge_filter_run(void* context) {
  auto& run = *static_cast<filter_run*>(context);
  // A filter blocked on a full pipe ends only when its output is read.
  drain(run.rest);
  const int filter_status = wait_for_child(run.filter);
  // With the filter gone, whatever the pipe to it still holds is text it
  // never read; reading it also frees a writer blocked on the full pipe.
  const size_t unread = drain(run.unread);
  int writer_status;
  if (waitpid(run.writer, &writer_status, 0) == -1) {
    fatal(FATAL_ERRNO, _("waiting for child"));
  }
  judge_child_status(run.filter.program, filter_status);
  if (WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 1) {
    exit(1);  // the writer has reported its failure
  }
  if (writer_status != 0) {
    fatal(0, _("the process writing to %s ended with status %x"),
          run.filter.program, static_cast<unsigned>(writer_status));
  }
  if (unread > 0) {
    fatal(0, _("%s stopped reading its input before the end"),
          run.filter.program);
  }
}
