// A whole project in one report run: the files and languages named, one
// job of the report cycle for each language and share of the files, the
// jobs run side by side, and the report put together in the files' order.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "project.h"
#include "report.h"
#include "support.h"

namespace {

// Prints "tool: error: name: message." and lets the run go on.
[[gnu::format(printf, 2, 3)]] void complain(const char* name,
                                            const char* format, ...) {
  fprintf(stderr, "%s: %s: %s: ", tool_name, _("error"), name);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputs(".\n", stderr);
}

// A growing array of pointers.
struct pointers {
  const char** items = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

void append(pointers* p, const char* item) {
  if (p->count == p->capacity) {
    p->capacity = p->capacity * 2 + 16;
    p->items = static_cast<const char**>(
        realloc_or_die(p->items, p->capacity * sizeof *p->items));
  }
  p->items[p->count++] = item;
}

char* join_path(const char* directory, const char* name) {
  const size_t size = strlen(directory);
  const bool slash = size > 0 && directory[size - 1] == '/';
  char* path = static_cast<char*>(alloc_or_die(size + strlen(name) + 2));
  memcpy(path, directory, size);
  if (!slash) {
    path[size] = '/';
  }
  strcpy(path + size + (slash ? 0 : 1), name);
  return path;
}

int by_bytes(const dirent** a, const dirent** b) {
  return strcmp((*a)->d_name, (*b)->d_name);
}

// Adds the files below `directory` that the tool takes, in sorted order,
// leaving out hidden directories. Returns false when a directory cannot
// be read, which is named.
bool walk(const char* directory, const project_tool& tool, pointers* files) {
  dirent** entries;
  const int count = scandir(directory, &entries, nullptr, by_bytes);
  if (count < 0) {
    complain(directory, "%s", strerror(errno));
    return false;
  }
  bool ok = true;
  for (int i = 0; i < count; i++) {
    const char* name = entries[i]->d_name;
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
      char* path = join_path(directory, name);
      struct stat status;
      if (lstat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
        if (name[0] != '.') {
          ok = walk(path, tool, files) && ok;
        }
      } else if (stat(path, &status) == 0 && S_ISREG(status.st_mode) &&
                 tool.takes_file(name)) {
        append(files, path);
      }
    }
    free(entries[i]);
  }
  free(entries);
  return ok;
}

// Whether `text` holds the placeholder %l, a %% being no placeholder.
bool holds_language(const char* text) {
  for (const char* p = text; *p != '\0'; p++) {
    if (p[0] == '%' && (p[1] == '%' || p[1] == 'l')) {
      if (p[1] == 'l') {
        return true;
      }
      p++;
    }
  }
  return false;
}

// `text` with every %l replaced by `language`; %% stays for the later
// expansion of %f and %%.
char* expand_language(const char* text, const char* language) {
  const size_t size = strlen(text), language_size = strlen(language);
  char* out =
      static_cast<char*>(alloc_or_die(size + size / 2 * language_size + 1));
  size_t n = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (p[0] == '%' && p[1] == 'l') {
      memcpy(out + n, language, language_size);
      n += language_size;
      p++;
      continue;
    }
    out[n++] = *p;
    if (p[0] == '%' && p[1] == '%') {
      out[n++] = *++p;
    }
  }
  out[n] = '\0';
  return out;
}

bool uses_language(const project_options& o, char** child_argv) {
  for (char** arg = child_argv + 1; *arg != nullptr; arg++) {
    if (holds_language(*arg)) {
      return true;
    }
  }
  for (int i = 0; i < o.word_list_count; i++) {
    if (holds_language(o.word_lists[i])) {
      return true;
    }
  }
  return false;
}

const char* shown_name(const char* name) {
  return strcmp(name, "-") == 0 ? "(standard input)" : name;
}

// Whether the checker has a dictionary for a group's language. It is
// asked only once a job of the group has failed (or a word list of the
// language cannot be read): a job that succeeds shows that it has, and
// costs no start of the checker of its own.
enum class dictionary { unknown, present, missing };

// The files of one language, checked with one argument vector.
struct language_group {
  const char* language;  // null where %l is not used
  pointers files;        // their indices in the run, as pointers' worth
  char** argv;
  word_list accepted;
  dictionary found;
};

// A job: a share of a group's files, checked with one run of the checker.
struct job {
  size_t group;
  size_t* files;  // indices in the run
  size_t count;
  off_t size;  // of its files together
  pid_t pid;
  FILE* out;  // its records
  FILE* err;  // its diagnostics, shown once it has ended
};

struct job_marking {
  const report_ops* ops;
  const char** names;
  size_t count;
  char** buffer;  // the stream buffer of every file after the first
};

// The tool's marking of each file of a job in turn, as if they were one.
void mark_job(const void* settings, FILE* input, const check_sink& sink) {
  const auto& j = *static_cast<const job_marking*>(settings);
  for (size_t i = 0; i < j.count; i++) {
    FILE* in = input;
    start_reported_file(sink, i, j.names[i], *j.ops);
    set_fatal_subject(shown_name(j.names[i]));
    if (i > 0) {
      struct stat status;
      if (stat(j.names[i], &status) == 0 && !S_ISREG(status.st_mode)) {
        fatal(0, _("%s is not a regular file"), j.names[i]);
      }
      in = open_for_reading_with(j.names[i], j.buffer);
    }
    j.ops->mark(j.ops->settings, in, sink);
  }
}

FILE* hidden_temp_file() {
  FILE* file = tmpfile();
  if (file == nullptr ||
      fcntl(fileno(file), F_SETFD, FD_CLOEXEC) != 0) {
    fatal(FATAL_ERRNO, _("making temporary filename"));
  }
  return file;
}

void start_job(job* j, const language_group& g, const pointers& names,
               const report_ops& ops) {
  j->out = hidden_temp_file();
  j->err = hidden_temp_file();
  fflush(stderr);
  j->pid = fork_or_die();
  if (j->pid != 0) {
    return;
  }
  if (dup2(fileno(j->out), 1) < 0 || dup2(fileno(j->err), 2) < 0) {
    fatal(FATAL_ERRNO | FATAL_IN_CHILD, _("making temporary filename"));
  }
  const char** job_names =
      static_cast<const char**>(alloc_or_die(j->count * sizeof(char*)));
  for (size_t i = 0; i < j->count; i++) {
    job_names[i] = names.items[j->files[i]];
  }
  char* buffer = nullptr;
  const job_marking marking = {&ops, job_names, j->count, &buffer};
  report_ops job_ops = {.mark = mark_job,
                        .settings = &marking,
                        .accepted = g.language != nullptr ? &g.accepted
                                                          : ops.accepted,
                        .records = true};
  run_report_cycle(job_names[0], g.argv, job_ops);
  exit(0);
}

// Whether the checker `argv` runs for this language at all: a checker
// without the language's dictionary fails at once, before it reads.
bool has_dictionary(char** argv) {
  const pid_t pid = fork_or_die();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(null, 2) < 0) {
      _exit(127);
    }
    expand_placeholders(argv, "-");
    execvp(argv[0], argv);
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) {
    fatal(FATAL_ERRNO, _("waiting for child"));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies what a job wrote on its standard error to the run's.
void show_diagnostics(FILE* err) {
  fflush(stderr);
  if (fseek(err, 0, SEEK_SET) != 0) {
    fatal(FATAL_ERRNO, _("rewind %s"), _("the held-back report"));
  }
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, err)) > 0) {
    fwrite(block, 1, got, stderr);
  }
}

// The words found in the run, in the order found.
struct found_list {
  found_word* words = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

char* copy_of(std::string_view text) {
  char* copy = static_cast<char*>(alloc_or_die(text.size() + 1));
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Reads the records of a job that has succeeded.
void read_records(const job& j, found_list* found) {
  if (fseek(j.out, 0, SEEK_SET) != 0) {
    fatal(FATAL_ERRNO, _("rewind %s"), _("the held-back report"));
  }
  line_reader reader = {j.out};
  const size_t first = found->count;
  pointers typos;  // the typo records' fields, four each
  for (std::string_view line; !(line = next_line(&reader)).empty();) {
    if (line.back() == '\n') {
      line.remove_suffix(1);
    }
    if (line.starts_with("T\t")) {
      for (size_t at = 2, n = 0; n < 4; n++) {
        const size_t tab = line.find('\t', at);
        append(&typos, copy_of(slice(line, at, tab == line.npos ? line.npos
                                                                : tab - at)));
        at = tab == line.npos ? line.size() : tab + 1;
      }
      continue;
    }
    std::string_view fields[9];
    size_t n = 0;
    for (size_t at = 0; n < 9;) {
      const size_t tab = line.find('\t', at);
      fields[n++] = slice(line, at, tab == line.npos ? line.npos : tab - at);
      if (tab == line.npos) {
        break;
      }
      at = tab + 1;
    }
    unsigned long numbers[7] = {};
    for (size_t i = 0; i < 7 && i < n; i++) {
      numbers[i] = strtoul(copy_of(fields[i]), nullptr, 10);
    }
    if (found->count == found->capacity) {
      found->capacity = found->capacity * 2 + 64;
      found->words = static_cast<found_word*>(realloc_or_die(
          found->words, found->capacity * sizeof *found->words));
    }
    found->words[found->count++] = {
        .file = j.files[numbers[0] < j.count ? numbers[0] : 0],
        .line = numbers[1],
        .column = numbers[2],
        .character_column = numbers[3],
        .end_line = numbers[4],
        .end_column = numbers[5],
        .end_character_column = numbers[6],
        .word = copy_of(n > 7 ? fields[7] : ""),
        .suggestions = copy_of(n > 8 ? fields[8] : ""),
        .neighbour = nullptr,
        .neighbour_count = 0};
  }
  release_reader(&reader);
  // A likely typo is one for every place its word stands in its file.
  for (size_t t = 0; t + 4 <= typos.count; t += 4) {
    const unsigned long file = strtoul(typos.items[t], nullptr, 10);
    for (size_t i = first; i < found->count; i++) {
      found_word* w = &found->words[i];
      if (w->file == j.files[file < j.count ? file : 0] &&
          strcmp(w->word, typos.items[t + 1]) == 0) {
        w->neighbour = typos.items[t + 2];
        w->neighbour_count = strtoul(typos.items[t + 3], nullptr, 10);
      }
    }
  }
  free(typos.items);
}

int by_file(const void* a, const void* b) {
  const auto* x = static_cast<const found_word*>(a);
  const auto* y = static_cast<const found_word*>(b);
  if (x->file != y->file) {
    return x->file < y->file ? -1 : 1;
  }
  // The order found within a file: the records' own addresses stand in.
  return x < y ? -1 : x > y ? 1 : 0;
}

int by_word(const void* a, const void* b) {
  return strcmp(*static_cast<const char* const*>(a),
                *static_cast<const char* const*>(b));
}

// The jobs of a run, in the order they are started.
struct job_queue {
  job* jobs = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

job* add_job(job_queue* q) {
  if (q->count == q->capacity) {
    q->capacity = q->capacity * 2 + 16;
    q->jobs = static_cast<job*>(
        realloc_or_die(q->jobs, q->capacity * sizeof *q->jobs));
  }
  return &q->jobs[q->count++];
}

// Splits the files of `g` into at most `jobs` shares of about equal size,
// in their order, and queues a job for each.
void queue_jobs(size_t group, const language_group& g, const pointers& names,
                long jobs, job_queue* queue) {
  off_t total = 0;
  off_t* sizes = static_cast<off_t*>(alloc_or_die(g.files.count * sizeof(off_t)));
  for (size_t i = 0; i < g.files.count; i++) {
    struct stat status;
    const size_t file = reinterpret_cast<size_t>(g.files.items[i]);
    sizes[i] = stat(names.items[file], &status) == 0 ? status.st_size : 0;
    total += sizes[i] + 1;
  }
  const size_t shares = static_cast<size_t>(jobs) < g.files.count
                            ? static_cast<size_t>(jobs)
                            : g.files.count;
  size_t first = 0;
  off_t done = 0;
  for (size_t share = 0; share < shares; share++) {
    size_t end = first + 1;
    done += sizes[first] + 1;
    const off_t goal = total * static_cast<off_t>(share + 1) /
                       static_cast<off_t>(shares);
    while (end < g.files.count && g.files.count - end > shares - share - 1 &&
           done + sizes[end] / 2 < goal) {
      done += sizes[end] + 1;
      end++;
    }
    if (share + 1 == shares) {
      end = g.files.count;
    }
    job* j = add_job(queue);
    j->group = group;
    j->count = end - first;
    j->files = static_cast<size_t*>(alloc_or_die(j->count * sizeof(size_t)));
    j->size = 0;
    for (size_t i = first; i < end; i++) {
      j->files[i - first] = reinterpret_cast<size_t>(g.files.items[i]);
      j->size += sizes[i];
    }
    j->pid = -1;
    first = end;
  }
  free(sizes);
}

}  // namespace

void prepare_project_options(int argc, project_options* options) {
  options->targets =
      static_cast<const char**>(alloc_or_die(sizeof(char*) * argc));
  options->word_lists =
      static_cast<const char**>(alloc_or_die(sizeof(char*) * argc));
}

bool take_project_option(int option, const char* argument,
                         project_options* options) {
  switch (option) {
  case 'n':
    options->targets[options->target_count++] = argument;
    return true;
  case 'w':
    options->word_lists[options->word_list_count++] = argument;
    return true;
  case 'j': {
    char* end;
    options->jobs = strtol(argument, &end, 10);
    if (*argument == '\0' || *end != '\0' || options->jobs < 1 ||
        options->jobs > 1024) {
      fatal(0, _("-j needs a number of jobs from 1 to 1024, not \"%s\""),
            argument);
    }
    return true;
  }
  case OPTION_FORMAT: {
    static const char* const names[] = {"text", "json", "sarif", "words"};
    for (int i = 0; i < 4; i++) {
      if (strcmp(argument, names[i]) == 0) {
        options->format = static_cast<report_format>(i);
        options->format_given = true;
        return true;
      }
    }
    fatal(0, _("unknown format \"%s\"; known are text, json, sarif and words"),
          argument);
  }
  default:
    return false;
  }
}

void usage_mistake(const char* mistake, void (*usage)(bool asked)) {
  fprintf(stderr, "%s: %s: %s.\n", tool_name, _("error"), mistake);
  usage(false);
  exit(1);  // usage does not return
}

void check_project_options(const project_options& o, bool report,
                           char** child_argv, void (*usage)(bool asked),
                           word_list* accepted) {
  if (o.target_count == 0) {
    usage_mistake(_("-n is missing"), usage);
  }
  if (!report) {
    if (o.target_count > 1) {
      usage_mistake(_("a second -n is allowed only with -r"), usage);
    }
    if (o.word_list_count > 0) {
      usage_mistake(_("-w is allowed only with -r"), usage);
    }
    if (o.jobs != 0) {
      usage_mistake(_("-j is allowed only with -r"), usage);
    }
    if (o.format_given) {
      usage_mistake(_("--format is allowed only with -r"), usage);
    }
    return;
  }
  for (int i = 0; i < o.target_count; i++) {
    if (strcmp(o.targets[i], "-") == 0) {
      if (o.target_count > 1) {
        usage_mistake(_("-n - cannot be given with other files"), usage);
      }
      if (uses_language(o, child_argv)) {
        usage_mistake(
            // xgettext:no-c-format
            _("%l stands for the language of a file, which standard input "
              "does not name"),
            usage);
      }
    }
  }
  for (int i = 0; i < o.word_list_count; i++) {
    if (!holds_language(o.word_lists[i])) {
      read_word_list(o.word_lists[i], accepted);
    }
  }
}

char** finish_command_line(int argc, char** argv, int first_argument,
                           const char* mistake, void (*usage)(bool asked),
                           report_settings* settings) {
  if (settings->program == nullptr) {
    usage_mistake(_("-p is missing"), usage);
  }
  if (settings->typos_only && !settings->report) {
    usage(false);
  }
  if (mistake != nullptr) {
    usage_mistake(mistake, usage);
  }
  char** child_argv =
      build_child_argv(settings->program, argc, argv, first_argument);
  check_project_options(settings->project, settings->report, child_argv, usage,
                        &settings->accepted);
  settings->target = settings->project.targets[0];
  return child_argv;
}

bool is_project_run(const project_options& o, char** child_argv) {
  if (o.target_count > 1 || o.format != report_format::text ||
      uses_language(o, child_argv)) {
    return true;
  }
  struct stat status;
  return strcmp(o.targets[0], "-") != 0 && stat(o.targets[0], &status) == 0 &&
         S_ISDIR(status.st_mode);
}

namespace {

// What a run has counted of its files.
struct file_counts {
  unsigned long checked = 0;
  unsigned long skipped = 0;
  unsigned long failed = 0;
};

// Whether every word list of `language` is a regular file that can be
// read.
bool word_lists_readable(const project_options& o, const char* language) {
  for (int w = 0; w < o.word_list_count; w++) {
    if (!holds_language(o.word_lists[w])) {
      continue;
    }
    const char* path = expand_language(o.word_lists[w], language);
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) ||
        access(path, R_OK) != 0) {
      return false;
    }
  }
  return true;
}

// Makes the argument vector of `g` and reads its word lists. Where one of
// them cannot be read, the checker is asked first whether it has the
// language's dictionary, so that a language it lacks is skipped rather
// than ending the run on its list.
void set_up_group(language_group* g, const project_options& o,
                  char** child_argv, bool by_language) {
  size_t argc = 0;
  while (child_argv[argc] != nullptr) {
    argc++;
  }
  g->argv = static_cast<char**>(alloc_or_die((argc + 1) * sizeof(char*)));
  for (size_t a = 0; a <= argc; a++) {
    g->argv[a] = a == 0 || child_argv[a] == nullptr || !by_language
                     ? child_argv[a]
                     : expand_language(child_argv[a], g->language);
  }
  g->found = by_language ? dictionary::unknown : dictionary::present;
  if (!by_language) {
    return;
  }
  if (!word_lists_readable(o, g->language)) {
    g->found =
        has_dictionary(g->argv) ? dictionary::present : dictionary::missing;
    if (g->found == dictionary::missing) {
      return;
    }
  }
  // Every list, those of all languages too: the group's list is the one
  // its jobs consult.
  for (int w = 0; w < o.word_list_count; w++) {
    read_word_list(expand_language(o.word_lists[w], g->language), &g->accepted);
  }
}

// The larger job first, so that the last to end is a small one; the
// order of the files breaks a tie.
int by_size(const void* a, const void* b) {
  const auto* x = static_cast<const job*>(a);
  const auto* y = static_cast<const job*>(b);
  if (x->size != y->size) {
    return x->size > y->size ? -1 : 1;
  }
  return x->files[0] < y->files[0] ? -1 : 1;
}

// Takes in what job `k` of `q` found, which has ended with `status`. A
// failed job of a language whose dictionary is not known asks the
// checker for it first: without it, the language's files are skipped.
void judge_job(job_queue* q, size_t k, int status, language_group* groups,
               found_list* found, file_counts* counts) {
  job* j = &q->jobs[k];
  j->pid = -1;
  language_group* g = &groups[j->group];
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && g->found == dictionary::unknown) {
    g->found =
        has_dictionary(g->argv) ? dictionary::present : dictionary::missing;
    if (g->found == dictionary::missing) {
      counts->skipped += g->files.count;
    }
  }
  FILE* out = j->out;
  FILE* err = j->err;
  if (g->found == dictionary::missing) {
    // Its files are counted as skipped; what it says is of no use.
  } else if (ok) {
    g->found = dictionary::present;
    show_diagnostics(err);
    read_records(*j, found);
    counts->checked += j->count;
  } else if (j->count > 1) {
    // Which file failed is not known: each is checked alone again, so
    // that the one to blame is named and the others are reported.
    const job failed = *j;
    for (size_t i = 0; i < failed.count; i++) {
      *add_job(q) = {.group = failed.group,
                     .files = failed.files + i,
                     .count = 1,
                     .size = 0,
                     .pid = -1,
                     .out = nullptr,
                     .err = nullptr};
    }
  } else {
    show_diagnostics(err);
    counts->failed++;
  }
  fclose(out);
  fclose(err);
}

// Runs the jobs of `q`, at most `jobs` at a time, and gathers what they
// found.
void run_jobs(job_queue* q, long jobs, language_group* groups,
              const pointers& names, const report_ops& ops, found_list* found,
              file_counts* counts) {
  size_t next = 0, running = 0;
  while (next < q->count || running > 0) {
    if (next < q->count && running < static_cast<size_t>(jobs)) {
      const size_t k = next++;
      if (groups[q->jobs[k].group].found != dictionary::missing) {
        start_job(&q->jobs[k], groups[q->jobs[k].group], names, ops);
        running++;
      }
      continue;
    }
    int status;
    const pid_t pid = wait(&status);
    if (pid < 0) {
      fatal(FATAL_ERRNO, _("waiting for child"));
    }
    size_t k = 0;
    while (k < next && q->jobs[k].pid != pid) {
      k++;
    }
    if (k < next) {
      running--;
      judge_job(q, k, status, groups, found, counts);
    }
  }
}

}  // namespace

int run_project_report(const project_options& o, char** child_argv,
                       const report_ops& ops, const project_tool& tool) {
  keep_standard_descriptors_open(false, true);
  file_counts counts;
  pointers names;
  for (int i = 0; i < o.target_count; i++) {
    struct stat status;
    if (strcmp(o.targets[i], "-") != 0 && stat(o.targets[i], &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      counts.failed += walk(o.targets[i], tool, &names) ? 0 : 1;
    } else {
      append(&names, o.targets[i]);
    }
  }
  const bool by_language = uses_language(o, child_argv);
  reported_file* files = static_cast<reported_file*>(
      alloc_or_die((names.count + 1) * sizeof(reported_file)));
  language_group* groups = static_cast<language_group*>(
      alloc_or_die((names.count + 1) * sizeof(language_group)));
  size_t group_count = 0;
  for (size_t i = 0; i < names.count; i++) {
    const bool stdio = strcmp(names.items[i], "-") == 0;
    files[i] = {shown_name(names.items[i]),
                stdio ? nullptr : tool.language_of(names.items[i])};
    if (by_language && files[i].language == nullptr) {
      complain(names.items[i], "%s", _("the file's language cannot be found"));
      counts.failed++;
      continue;
    }
    const char* language = by_language ? files[i].language : nullptr;
    size_t g = 0;
    while (g < group_count &&
           !(language == nullptr ? groups[g].language == nullptr
                                 : groups[g].language != nullptr &&
                                       strcmp(groups[g].language, language) ==
                                           0)) {
      g++;
    }
    if (g == group_count) {
      groups[group_count++] = {.language = language,
                               .files = {},
                               .argv = nullptr,
                               .accepted = {},
                               .found = dictionary::unknown};
    }
    append(&groups[g].files, reinterpret_cast<const char*>(i));
  }

  const long jobs =
      o.jobs > 0 ? o.jobs : (sysconf(_SC_NPROCESSORS_ONLN) > 0
                                 ? sysconf(_SC_NPROCESSORS_ONLN)
                                 : 1);
  job_queue queue;
  for (size_t g = 0; g < group_count; g++) {
    set_up_group(&groups[g], o, child_argv, by_language);
    if (groups[g].found == dictionary::missing) {
      counts.skipped += groups[g].files.count;
    } else {
      queue_jobs(g, groups[g], names, jobs, &queue);
    }
  }
  if (jobs > 1 && queue.count > 1) {
    qsort(queue.jobs, queue.count, sizeof *queue.jobs, by_size);
  }
  found_list found;
  run_jobs(&queue, jobs, groups, names, ops, &found, &counts);
  for (size_t g = 0; g < group_count; g++) {
    if (groups[g].found == dictionary::missing) {
      fprintf(stderr, "%s: ", tool_name);
      fprintf(stderr,
              _("%s has no dictionary for the language %s: its files are "
                "skipped"),
              child_argv[0], groups[g].language);
      fputs("\n", stderr);
    }
  }

  if (ops.typos_only) {
    size_t kept = 0;
    for (size_t i = 0; i < found.count; i++) {
      if (found.words[i].neighbour != nullptr) {
        found.words[kept++] = found.words[i];
      }
    }
    found.count = kept;
  }
  if (found.count > 0) {  // qsort wants an array, even of nothing
    qsort(found.words, found.count, sizeof *found.words, by_file);
  }
  prepare_stream(stdout);
  write_report(o.format, found.words, found.count, files, tool);
  close_stream(stdout);

  const char** words =
      static_cast<const char**>(alloc_or_die((found.count + 1) * sizeof(char*)));
  for (size_t i = 0; i < found.count; i++) {
    words[i] = found.words[i].word;
  }
  if (found.count > 0) {
    qsort(words, found.count, sizeof *words, by_word);
  }
  size_t distinct = 0;
  for (size_t i = 0; i < found.count; i++) {
    distinct += i == 0 || strcmp(words[i - 1], words[i]) != 0 ? 1 : 0;
  }
  if (counts.checked == 0 && counts.failed == 0) {
    fprintf(stderr, "%s: %s: %s.\n", tool_name, _("error"),
            _("no file could be checked"));
    return 1;
  }
  if (names.count > 1) {
    fprintf(stderr, "%s: ", tool_name);
    fprintf(stderr,
            _("files: %lu checked, %lu skipped, %lu failed; words: %lu "
              "reported, %zu distinct"),
            counts.checked, counts.skipped, counts.failed,
            static_cast<unsigned long>(found.count), distinct);
    fputs("\n", stderr);
  }
  return counts.failed > 0 ? 1 : found.count > 0 ? 2 : 0;
}

int run_report(const report_settings& settings, char** child_argv,
               report_ops ops, const project_tool& tool) {
  ops.accepted = &settings.accepted;
  ops.typos_only = settings.typos_only;
  if (is_project_run(settings.project, child_argv)) {
    return run_project_report(settings.project, child_argv, ops, tool);
  }
  return run_report_cycle(settings.target, child_argv, ops) ? 2 : 0;
}
