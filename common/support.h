// The base both cycles stand on: failing, memory, options, the line reader,
// files, child processes and the user's file. The edit cycle has a header
// of its own, edit.h; reporting has report.h.
#ifndef TEXTMEND_COMMON_SUPPORT_H
#define TEXTMEND_COMMON_SUPPORT_H

#include <libintl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string_view>

#include "stdio_buffers.h"  // output_room and commit_output for the tools

#define _(msgid) gettext(msgid)

inline constexpr int FATAL_ERRNO = 1;     // append the system's error text
inline constexpr int FATAL_IN_CHILD = 2;  // after fork: child label, _exit(128)

// "msgproof" or "postproof"; each program defines it.
extern const char tool_name[];

// Prints "tool: error: message[: system error]." on standard error and ends
// the process with status 1, or 128 in a child (without flushing stdio).
[[noreturn, gnu::format(printf, 2, 3)]] void fatal(int flags,
                                                   const char* format, ...);

// Makes every later diagnostic of this process name `name` (the file the
// run works on) before its message; null names none.
void set_fatal_subject(const char* name);

// Makes every later diagnostic of this process (not of a child) end with a
// further line saying that the user's edits are kept in the file `name`;
// null says nothing.
void set_fatal_kept_edits(const char* name);

// Prints "tool (textmend) VERSION" on standard output and ends the process with
// status 0.
[[noreturn]] void print_version();

// The values next_option returns for --help and --version.
inline constexpr int OPTION_HELP = 0x100;
inline constexpr int OPTION_VERSION = 0x101;
inline constexpr int OPTION_FORMAT = 0x102;  // --format=FORMAT

// getopt_long over `short_options` (which should begin with + so that the
// arguments are never reordered) and the long options --help and
// --version.
int next_option(int argc, char** argv, const char* short_options);

// Writes the usage text `text` as it is (it is no format): on standard
// output with status 0 when the user asked for it, otherwise on standard
// error with status 1.
[[noreturn]] void print_usage(const char* text, bool asked);

// Answers a value the option parser returned that the tool's own options
// do not cover: --help with `usage(true)`, --version with the version line,
// a missing argument or an unknown option (':' or '?', which the parser has
// already reported) with `usage(false)`; `usage` must end the process.
// Anything else is impossible.
[[noreturn]] void reject_option(int option, void (*usage)(bool asked));

// Makes the next fatal in this process call `check(context)` before it
// reports anything, once; null clears it. `check` may end the run with a
// report of its own, which then is the only one.
void call_before_failing(void (*check)(void*), void* context);

// malloc and realloc that end the run when memory runs out. A resize to 0
// bytes may return null.
void* alloc_or_die(size_t size);
void* realloc_or_die(void* block, size_t size);
// Makes the buffer `*text`, of `*capacity` bytes, hold at least `needed`
// bytes, and `*columns`, unless `columns` is null, as many columns. A
// buffer that grows gets 1024 to spare, so that it grows seldom.
void grow_text(char** text, size_t* capacity, size_t needed,
               size_t** columns = nullptr);

// Returns the next line of `stream`, newline included (the last line of the
// input may lack it), in `buffer`, which may have moved; `*capacity` is the
// buffer's size. Pass null and 0 to start. At end of input frees the buffer,
// sets `*capacity` to 0 and returns null. A line holding a zero byte ends the
// run, since lines are handled as zero-terminated strings.
char* read_line(char* buffer, size_t* capacity, FILE* stream);
// The same, also setting `*length` to the line's length.
char* read_line(char* buffer, size_t* capacity, FILE* stream, size_t* length);

// Reads the lines of a stream and hands each out where it lies, without
// copying it: in the stream's own buffer when the line is there whole,
// otherwise gathered in `own`. The reader reads no further ahead than the
// stream itself; while it is in use, the stream is read through it alone.
struct line_reader {
  FILE* stream;
  char* own = nullptr;  // for lines the stream's buffer did not hold whole
  size_t capacity = 0;  // of `own`; release_reader frees it
  // Where the line ends in the stream's buffer are, as far as looked at:
  // the bits of `ends` are the newlines (and zero bytes) after `next`, the
  // stream's next byte, in the 64 bytes at `chunk`; `limit` is the end of
  // the buffered input.
  const char* next = nullptr;
  const char* limit = nullptr;
  const char* chunk = nullptr;
  uint64_t ends = 0;
  // Lines kept for `kept_to` and not yet written: `kept_size` bytes at
  // `kept`.
  FILE* kept_to = nullptr;
  const char* kept = nullptr;
  size_t kept_size = 0;
};

// next_line for all but its common case.
std::string_view next_line_in_chunks(line_reader* reader);

// Returns the next line of the reader's stream, newline included (the last
// line of the input may lack it), or an empty view at the end of input. The
// line stays valid until the stream is read again. A line holding a zero
// byte ends the run, as for read_line.
inline std::string_view next_line(line_reader* reader) {
  // The common case, inline as it comes for nearly every line: the line
  // ends where the reader has already found a newline in the stream's
  // buffer. Where the buffer cannot be seen, `ends` stays 0.
  const std::string_view buffered = buffered_input(reader->stream);
  const char* run = buffered.data();
  if (reader->ends != 0 && run == reader->next &&
      run + buffered.size() == reader->limit) {
    const char* end = reader->chunk + __builtin_ctzll(reader->ends);
    if (*end != '\0') {
      const size_t length = static_cast<size_t>(end + 1 - run);
      reader->ends &= reader->ends - 1;
      consume_input(reader->stream, length);
      reader->next = end + 1;
      return {run, length};
    }
  }
  return next_line_in_chunks(reader);
}

// Frees the reader's own buffer, once the reader is done with its stream
// (which it leaves open); the lines it handed out from there are gone.
void release_reader(line_reader* reader);

// Writes `line`, or the start of it, as the reader handed it out, to
// `output`. Lines kept one right after another in the stream's buffer are
// written together as one block: when a line that does not follow comes,
// before the reader fills the buffer again, or at flush_kept. Call
// flush_kept before writing anything else to `output`.
void keep_line(line_reader* reader, std::string_view line, FILE* output);
void flush_kept(line_reader* reader);

// Copies the `size` bytes at `text` to `out` up to the first that is `a` or
// `b`, or all of them when there is none, and returns how many it copied.
// `out` must have room for `size` bytes: the bytes after the copy may be
// overwritten.
size_t copy_until_either(const char* text, size_t size, char* out, char a,
                         char b);

// Writes a zero-terminated string.
void put_text(const char* text, FILE* stream);
// Writes the `size` bytes at `text`.
void put_bytes(const char* text, size_t size, FILE* stream);

// Gives `stream` the name `name` (which must outlive it) for the diagnostics
// of a failed read, write or close; forget_stream_name takes it back, as
// close_stream does. A stream without a name gets a general message.
void name_stream(FILE* stream, const char* name);
void forget_stream_name(FILE* stream);
// Ends the run, reporting a failed read of `stream` under its name.
[[noreturn]] void read_failed(FILE* stream);

// fopen for reading or for writing (create or truncate), the stream named
// after `path`; the descriptor is not passed on to the child program.
FILE* open_for_reading(const char* path);
FILE* open_for_writing(const char* path);
// open_for_reading with `*buffer` as the stream's buffer, made on the first
// call: one buffer serves many files read one after the other, each closed
// before the next is opened, so the memory does not grow with their number.
FILE* open_for_reading_with(const char* path, char** buffer);
// fclose, which also writes what is still buffered; a failure ends the run.
void close_stream(FILE* stream);
// Copies the rest of `from` to `to`.
void copy_stream(FILE* from, FILE* to);

// Creates a new empty file, readable and writable by the user alone, in the
// system's temporary directory, and returns a stream for writing it, named
// after it; sets `*name` to its name (never freed).
FILE* open_temp_file(char** name);
void remove_file(const char* path);

// Sets a new stream up for bulk text: used by one thread only, so that
// stdio takes no lock, and fully buffered with a large buffer.
void prepare_stream(FILE* stream);

// The child program's null-terminated argument vector: the program, then
// argv[optind] to argv[argc - 1].
char** build_child_argv(const char* program, int argc, char** argv, int optind);
// Replaces %f by `name` and %% by % in every entry after the program.
void expand_placeholders(char** child_argv, const char* name);

pid_t fork_or_die();

// The user's program, once started: what the starter hands back and the
// caller passes on to wait for it.
struct child_process {
  const char* program;  // for messages
  pid_t pid;
};

// Starts the program on the controlling terminal and returns at once.
child_process run_on_terminal(char** child_argv);
// Starts the program as a filter: `*to_child` is the descriptor that feeds
// its standard input, `*from_child` the one that carries its standard
// output. `*unread` is the tool's own descriptor on the read end of the
// pipe to the filter: what it still holds once the filter has ended, the
// filter never read.
child_process start_filter(char** child_argv, int* to_child, int* from_child,
                           int* unread);
// Waits for the program and returns its wait status.
int wait_for_child(const child_process& child);
// Judges the wait status of the program: returns only if it exited with
// code 0, and otherwise ends the run, saying how it ended.
void judge_child_status(const char* program, int status);

// The user's file as the run first saw it. It is looked at once, before it
// is opened; everything later checks that it is still that file.
struct target_file {
  const char* name;       // as the user gave it, for messages
  const char* path;       // with every symbolic link resolved, if replaced
  const char* directory;  // the directory that holds `path`, if replaced
  struct stat status;     // of `path` when first looked at
};

// What a run does with the user's file: only read it, or replace it too.
enum class target_use { read, replace };

// Resolves `name`, refuses anything but a regular file and a file whose
// directory does not let the tool put a replacement there, and records its
// state. Ends the run before any temporary file is made.
target_file examine_target(const char* name);

// Looks at `name` as examine_target does (for `target_use::read`, by its
// name and asking nothing of its directory) and opens it twice for reading,
// `*first` and `*second`, named `name`, so that two readings each read all
// of the file looked at. A file replaced meanwhile is looked at again; after
// three attempts the run ends.
target_file open_twice(const char* name, target_use use, FILE** first,
                       FILE** second);

// Copies the whole of standard input, which the caller has prepared, into a
// new temporary file and opens the copy twice for reading, `*first` and
// `*second`, as open_twice opens a file. With `name`, sets `*name` to the
// copy's name; the copy stays until the caller removes it. Without, the
// copy loses its name before anything is copied, so that no failure can
// leave it behind.
void copy_standard_input(FILE** first, FILE** second, char** name = nullptr);
// Whether `now`, the status of a file, is that of the target as first
// looked at.
bool same_as_examined(const target_file& target, const struct stat& now);

// Opens descriptors 0 to 2 on /dev/null where they are closed, so that no
// file or pipe of the run takes their place; standard input must be open
// when the run reads it, standard output when the run writes there.
void keep_standard_descriptors_open(bool reads_input, bool writes_output);

// A filter at work: the filter itself, and the writer process that feeds
// it while this process reads what the filter writes back. With the two
// sides in two processes neither pipe can fill up and block everything,
// whatever the size of the text.
struct filter_run {
  child_process filter;
  pid_t writer;
  int from_child;  // the filter's output, which this process reads
  int rest;        // a second descriptor on it, for what was left unread
  int unread;      // this process's own end of the pipe to the filter
};

// Starts the filter `child_argv` and the writer process, which calls
// `write(context, work)` with the stream that feeds the filter and ends;
// `write` must close `work`. Returns the run with the filter's output open
// as `*output`.
filter_run start_filter_run(char** child_argv,
                            void (*write)(const void* context, FILE* work),
                            const void* context, FILE** output);

// Waits for the filter and the writer and judges them, the filter first:
// how they ended explains any fault in reading the filter's output, so it
// is reported in its place. Runs once the filter's output has been read to
// its end, or, through call_before_failing, when reading it fails first.
void judge_filter_run(void* run);

#endif  // TEXTMEND_COMMON_SUPPORT_H
