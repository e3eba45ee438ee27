// The one way to fail.
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "support.h"

namespace {

void (*before_failing)(void*) = nullptr;
void* before_failing_context = nullptr;
const char* subject = nullptr;
const char* kept_edits = nullptr;

}  // namespace

void call_before_failing(void (*check)(void*), void* context) {
  before_failing = check;
  before_failing_context = context;
}

void set_fatal_subject(const char* name) {
  subject = name;
}

void set_fatal_kept_edits(const char* name) {
  kept_edits = name;
}

void fatal(int flags, const char* format, ...) {
  // errno is saved first, because the hook and the writes to stderr below may change it before
  // strerror reads it.
  const int saved_errno = errno;
  // A child process skips the hook; only the parent process runs it.
  if (before_failing != nullptr && (flags & FATAL_IN_CHILD) == 0) {
    void (*check)(void*) = before_failing;
    // The hook is cleared before the call, so a fatal raised inside it prints its own message and
    // ends the run instead of calling the hook again.
    before_failing = nullptr;
    check(before_failing_context);
  }
  const char* label =
      (flags & FATAL_IN_CHILD) != 0 ? _("error in child process") : _("error");
  fprintf(stderr, "%s: %s: ", tool_name, label);
  if (subject != nullptr) {
    fprintf(stderr, "%s: ", subject);
  }
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  if ((flags & FATAL_ERRNO) != 0) {
    fprintf(stderr, ": %s", strerror(saved_errno));
  }
  fputs(".\n", stderr);
  if ((flags & FATAL_IN_CHILD) != 0) {
    _exit(128);  // the stdio buffers belong to the parent
  }
  // The note is set by run_editor once the program has changed the work file, so the user learns
  // where the edits are.
  if (kept_edits != nullptr) {
    fprintf(stderr, "%s: ", tool_name);
    fprintf(stderr, _("your edited text is kept in %s"), kept_edits);
    fputs("\n", stderr);
  }
  exit(1);
}
