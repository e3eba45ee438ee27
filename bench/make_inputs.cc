// Writes deterministic benchmark inputs: a PO file or a mail message of
// about the size asked for, made of realistic entries. A catalogue is
// German unless LANGUAGE (de_DE, fr_FR, en_US) is given, which its header
// then names; SEED makes another text of the same kind.
//   make_inputs po|message SIZE_IN_MB OUTPUT [LANGUAGE [SEED]]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// Fixed starting state, so the same arguments always write the same bytes; a SEED argument
// replaces it.
unsigned long long state = 42;

// Advances the 64-bit state by one multiply-and-add step and returns its bits from 33 up reduced
// modulo bound, so bound must not be 0.
unsigned next(unsigned bound) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<unsigned>((state >> 33) % bound);
}

// Each list holds exactly 20 words, which the next(20) in words relies on to stay inside the
// array.
const char* const english[] = {
    "file",   "open",    "could",  "not",     "read",   "the",       "window",
    "save",   "changes", "before", "closing", "folder", "message",   "print",
    "select", "all",     "items",  "network", "error",  "connection"};
const char* const german[] = {
    "Datei",     "öffnen",   "konnte",    "nicht",      "lesen",
    "die",       "Fenster",  "speichern", "Änderungen", "vor",
    "Schließen", "Ordner",   "Nachricht", "drucken",    "auswählen",
    "alle",      "Einträge", "Netzwerk",  "Fehler",     "Verbindung"};
const char* const french[] = {
    "Fichier", "ouvrir",      "impossible",    "de",    "lire",      "la",
    "fenêtre", "enregistrer", "modifications", "avant", "fermeture", "dossier",
    "message", "imprimer",    "sélectionner",  "tous",  "éléments",  "réseau",
    "erreur",  "connexion"};

// The words of the translations.
const char* const* translated = german;

// Each word takes one draw from the generator, so changing any count shifts all text generated
// after it; a count of 0 gives an empty string.
std::string words(const char* const* list, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; i++) {
    if (i > 0) {
      text += ' ';
    }
    text += list[next(20)];
  }
  return text;
}

// kind, from 0 to 9, picks the entry's shape: 0 to 2 add a c-format flag and 3 a translator
// comment; 0 to 5 are single messages, 6 and 7 plural pairs, 8 and 9 strings split over lines with
// escapes. For example, kind 2 gives a flagged single message.
void po_entry(std::string* out) {
  const unsigned kind = next(10);
  *out += "#: src/" + std::string(english[next(20)]) + "/" + english[next(20)] +
          ".c:" + std::to_string(next(2000)) +
          " src/main.c:" + std::to_string(next(900)) + "\n";
  if (kind < 3) {
    *out += "#, c-format\n";
  }
  if (kind == 3) {
    *out += "#. TRANSLATORS: " + words(english, 8) + "\n";
  }
  if (kind < 6) {
    *out += "msgid \"" + words(english, 3 + next(6)) + "\"\n";
    *out += "msgstr \"" + words(translated, 3 + next(6)) + "\"\n\n";
  } else if (kind < 8) {
    *out += "msgid \"%d " + words(english, 4) + "\"\n";
    *out += "msgid_plural \"%d " + words(english, 4) + "\"\n";
    *out += "msgstr[0] \"%d " + words(translated, 4) + "\"\n";
    *out += "msgstr[1] \"%d " + words(translated, 4) + "\"\n\n";
  } else {
    *out += "msgid \"\"\n\"" + words(english, 7) + "\\n\"\n\"" +
            words(english, 6) + "\\t\\\"" + words(english, 2) + "\\\"\"\n";
    *out += "msgstr \"\"\n\"" + words(translated, 7) + "\\n" +
            words(translated, 5) + "\\n\"\n\"" + words(translated, 6) +
            "\"\n\n";
  }
}

// One part in three opens with an attribution and 2 to 7 quoted lines; every part then has 2 to 6
// lines of 8 to 13 words and ends with an empty line.
void message_part(std::string* out) {
  if (next(3) == 0) {
    *out += "On Monday, " + words(english, 2) + " wrote:\n";
    for (unsigned i = 0, n = 2 + next(6); i < n; i++) {
      *out += "> " + words(english, 6 + next(8)) + "\n";
    }
    *out += "\n";
  }
  for (unsigned i = 0, n = 2 + next(5); i < n; i++) {
    *out += words(english, 8 + next(6)) + "\n";
  }
  *out += "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6 ||
      (strcmp(argv[1], "po") != 0 && strcmp(argv[1], "message") != 0)) {
    fprintf(stderr,
            "usage: make_inputs po|message SIZE_IN_MB OUTPUT "
            "[LANGUAGE [SEED]]\n");
    return 2;
  }
  const bool po = strcmp(argv[1], "po") == 0;
  const char* language = argc > 4 ? argv[4] : nullptr;
  if (language != nullptr) {
    // Only the first two letters count: "fr_FR" picks French, "en_US" English, anything else
    // German.
    translated = strncmp(language, "fr", 2) == 0   ? french
                 : strncmp(language, "en", 2) == 0 ? english
                                                   : german;
  }
  if (argc > 5) {
    // Text that is not a number parses as 0, which still works as a seed.
    state = strtoull(argv[5], nullptr, 10);
  }
  // Fractions are allowed: "0.5" gives 524288 bytes.
  const size_t size =
      static_cast<size_t>(strtod(argv[2], nullptr) * 1024 * 1024);
  FILE* out = fopen(argv[3], "w");
  if (out == nullptr) {
    perror(argv[3]);
    return 1;
  }
  std::string text;
  if (po) {
    // With a language, the header carries a Language line naming it as given; without one, it has
    // none.
    text = language != nullptr ? "# Translation.\nmsgid \"\"\nmsgstr \"\"\n"
                                 "\"Language: " +
                                     std::string(language) + "\\n\"\n"
                               : "# German translation.\nmsgid \"\"\n"
                                 "msgstr \"\"\n";
    text +=
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n\n";
  } else {
    text =
        "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\n"
        "Subject: A long letter\n  about many things\n"
        "Message-ID: <1@example.org>\nDate: Thu, 10 Dec 2026 12:00:00 "
        "+0000\n\n";
  }
  size_t written = 0;
  // A batch is written only while the total stays under size, so a file never reaches size before
  // the signature; the header is the first batch, and when it alone is not under size nothing at
  // all is written.
  while (written + text.size() < size) {
    written += text.size();
    fputs(text.c_str(), out);
    text.clear();
    for (int i = 0; i < 10; i++) {
      po ? po_entry(&text) : message_part(&text);
    }
  }
  if (!po) {
    // Written whatever the size, so every message ends with this signature block.
    fputs("-- \nAnn\n> not a quote, part of the signature\n", out);
  }
  // Closing flushes the buffered output, so a failed flush shows as exit status 1.
  return fclose(out) == 0 ? 0 : 1;
}
