// The user's input: a file looked at once before it is opened, opened so
// that it is the file looked at, and compared with what was seen then; or
// standard input, copied so that it can be read twice.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace {

// The directory part of the absolute path `path`.
char* directory_of(const char* path) {
  const char* slash = strrchr(path, '/');
  const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
  char* directory = static_cast<char*>(alloc_or_die(length + 1));
  memcpy(directory, path, length);
  directory[length] = '\0';
  return directory;
}

// Whether the tool may replace the file `status` in `directory`: it needs
// to create a file there and rename it onto the target. In a directory with
// the sticky bit, only the owner of the file or of the directory (or root)
// may replace a file.
void check_replaceable(const char* name, const char* directory,
                       const struct stat& status) {
  if (faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) {
    fatal(FATAL_ERRNO, _("cannot replace %s in its directory"), name);
  }
  struct stat directory_status;
  if (stat(directory, &directory_status) != 0) {
    fatal(FATAL_ERRNO, _("stat %s"), directory);
  }
  const uid_t user = geteuid();
  if ((directory_status.st_mode & S_ISVTX) != 0 && user != 0 &&
      user != status.st_uid && user != directory_status.st_uid) {
    errno = EPERM;
    fatal(FATAL_ERRNO, _("cannot replace %s in its directory"), name);
  }
}

}  // namespace

namespace {

// Looks at `name` once and refuses what the run cannot use. A file to be
// replaced is resolved to its path and directory; a file only read is
// looked at, and later opened, by its name.
target_file look_at(const char* name, target_use use) {
  target_file target = {};
  target.name = name;
  target.path = name;
  if (use == target_use::replace) {
    char* path = static_cast<char*>(alloc_or_die(PATH_MAX));
    if (realpath(name, path) == nullptr) {
      fatal(FATAL_ERRNO, _("open %s for reading"), name);
    }
    target.path = path;
  }
  if (stat(target.path, &target.status) != 0) {
    fatal(FATAL_ERRNO, _("open %s for reading"), name);
  }
  // Opening a FIFO would block, and none of these can be replaced by a
  // rename without losing what they are.
  if (!S_ISREG(target.status.st_mode)) {
    fatal(0, _("%s is not a regular file"), name);
  }
  if (use == target_use::replace) {
    target.directory = directory_of(target.path);
    check_replaceable(name, target.directory, target.status);
  }
  return target;
}

// Frees what look_at allocated for `target`.
void forget(const target_file& target, target_use use) {
  if (use == target_use::replace) {
    free(const_cast<char*>(target.path));
    free(const_cast<char*>(target.directory));
  }
}

// Opens the file looked at for reading; returns -1 if what is there now is
// another file, or the file with other contents.
int open_examined(const target_file& target, target_use use) {
  // O_NONBLOCK: should a FIFO have taken the file's place, the open does not
  // hang; the check below then finds another file. A resolved path that
  // has become a symbolic link is another file as well.
  const int no_follow = use == target_use::replace ? O_NOFOLLOW : 0;
  const int fd =
      open(target.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | no_follow);
  if (fd < 0) {
    fatal(FATAL_ERRNO, _("open %s for reading"), target.name);
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    fatal(FATAL_ERRNO, _("stat %s"), target.name);
  }
  if (!same_as_examined(target, status)) {
    close(fd);
    return -1;
  }
  if (fcntl(fd, F_SETFL, 0) != 0) {
    fatal(FATAL_ERRNO, _("open %s for reading"), target.name);
  }
  return fd;
}

FILE* stream_on(int fd, const target_file& target) {
  FILE* stream = fdopen(fd, "r");
  if (stream == nullptr) {
    fatal(FATAL_ERRNO, _("open %s for reading"), target.name);
  }
  prepare_stream(stream);
  name_stream(stream, target.name);
  return stream;
}

}  // namespace

target_file examine_target(const char* name) {
  return look_at(name, target_use::replace);
}

target_file open_twice(const char* name, target_use use, FILE** first,
                       FILE** second) {
  // Another program may replace the file while it is looked at and opened;
  // nothing has been done yet, so it is simply looked at again.
  for (int attempt = 1;; attempt++) {
    target_file target = look_at(name, use);
    const int first_fd = open_examined(target, use);
    const int second_fd = first_fd < 0 ? -1 : open_examined(target, use);
    if (second_fd >= 0) {
      *first = stream_on(first_fd, target);
      *second = stream_on(second_fd, target);
      return target;
    }
    if (first_fd >= 0) {
      close(first_fd);
    }
    forget(target, use);
    if (attempt == 3) {
      fatal(0, _("%s changed before it could be read"), name);
    }
  }
}

bool same_as_examined(const target_file& target, const struct stat& now) {
  const struct stat& then = target.status;
  return now.st_dev == then.st_dev && now.st_ino == then.st_ino &&
         now.st_size == then.st_size &&
         now.st_mtim.tv_sec == then.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

void copy_standard_input(FILE** first, FILE** second, char** name) {
  char* copy_name;
  FILE* copy = open_temp_file(&copy_name);
  *first = open_for_reading(copy_name);
  *second = open_for_reading(copy_name);
  if (name != nullptr) {
    *name = copy_name;
  } else {
    remove_file(copy_name);
  }
  copy_stream(stdin, copy);
  close_stream(copy);
}
