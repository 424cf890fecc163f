/*
 * Holds the drop program's messages in English and German and turns them into finished text.
 * WordsFor picks one table by language code, Fill puts values into a pattern from it, Count writes
 * a number with the table's own group separator, and ReportLine makes a finished text into one
 * output line. The tables are constants and nothing here keeps state between calls, so the
 * functions can be called in any order. WordsFor hands out references to these tables, which stay
 * valid for the whole run; the other functions return new strings.
 */
#include "drop/words.h"

#include "platform/printable.h"

namespace semicsv {
namespace {

// The entries are matched to the fields of DropWords by position alone, so both tables must keep
// the same order. Neighbouring literals with no comma between them are one text: a comma lost
// between two entries joins them and moves every later text up one field. A placeholder must stand
// for the same value in both tables, though a translation may put {2} before {1}, since Fill goes
// by the number. Keep a final "\n", or its absence, alike in both too, as ReportLine adds a line
// end of its own.
constexpr DropWords kEnglish = {
    "en",
    ',',
    "Usage: semicsv-drop FILE...\n"
    "Drop CSV files on semicsv-drop.exe, or send them to it from Explorer's Send To menu: each\n"
    "FILE.csv is written as FILE-semicolon.csv beside it (its separator, a comma or a tab, is\n"
    "found from its first lines).\n",
    "Usage: semicsv-drop FILE|FOLDER...\n"
    "Each FILE.csv, and each .csv, .tsv and .txt file directly in a FOLDER, is written as\n"
    "FILE-semicolon.csv beside it, for a spreadsheet in your locale (its separator, a comma or\n"
    "a tab, is found from its first lines).\n",

    "output file written at: {1}{2}",
    "already converted: {1}",
    "skipped, as the result of an earlier conversion: {1}",
    "skipped, as the unfinished file of a conversion that was stopped (the next drop into its "
    "folder removes it): {1}",
    "skipped, as a workbook, not a CSV file (open it directly; to convert a sheet, save it from "
    "the spreadsheet as CSV and drop that file): {1}",
    "skipped, as it is not a file on a disk (a device or a pipe): {1}",
    "skipped, as it is a link that another user made to a file that is not theirs (in a "
    "folder, only your own links and those of the file's owner are followed): {1}",
    "skipped, as another file took its name while it was being read (drop it again): {1}",
    "skipped, as it is already separated by \";\" (open it directly): {1}",
    "skipped, as no columns were found: no comma, tab or \";\" splits its lines alike: {1}",
    "skipped, as it is empty: {1}",
    "skipped, as it is not a text table (a PDF, a picture, an archive or a program's file): {1}",
    "skipped, as the folder holds no .csv, .tsv or .txt file (its subfolders are not looked "
    "into): {1}",
    "error while reading folder: {1}: {2}",
    "error while reading input file: {1}",
    "error while writing output file: {1}",
    "out of memory while converting: {1}",

    " (this folder may not be written to: copy the file into a folder of your own, such as "
    "Documents, and drop it there)",
    " (close it in the program that has it open, then drop it again)",

    "{1} number",
    "{1} numbers",
    "{1} date",
    "{1} dates",
    " and ",
    "{1} written for a decimal comma",
    "{1} written for a decimal point",
    "{1} cell that began like a formula kept as text",
    "{1} cells that began like formulas kept as text",
    "; ",

    "input file is not UTF-8, so a spreadsheet will show its non-ASCII letters wrongly: invalid "
    "byte at offset {1} of {2}",
    "a spreadsheet shows only the first {1} of its {2} rows: {3}",
    "a spreadsheet shows only the first {1} columns (A to XFD) of its widest row, of {2}: {3}",
    "removed the unfinished file of a conversion that was stopped: {1}",

    "{1} file converted",
    "{1} files converted",
    ", {1} skipped",
    ", {1} failed",

    "Press any key to close this window.\n",
    "Press S to add this program to the Send To menu of Explorer, or any other key to close this "
    "window.\n",
    "added to the Send To menu: {1}",
    "From now on, select CSV files or a folder in Explorer, right-click them and choose Send to "
    "> {1}.\n",
    "could not add this program to the Send To menu: {1}",
    "This program runs from a temporary folder, as it does when it is opened inside a zip file, "
    "so it is not added to the Send To menu. Extract the zip file first (right-click it, Extract "
    "All), then open semicsv-drop.exe where you extracted it.\n",
    "out of memory\n",
};

// As German Windows names things: "Senden an", "Alle extrahieren...", "Dokumente".
constexpr DropWords kGerman = {
    "de",
    '.',
    "Aufruf: semicsv-drop DATEI...\n"
    "Ziehen Sie CSV-Dateien auf semicsv-drop.exe, oder senden Sie sie im Explorer mit\n"
    "\xE2\x80\x9E" "Senden an\xE2\x80\x9C an das Programm: aus DATEI.csv wird DATEI-semicolon.csv "
    "daneben (das\n"
    "Trennzeichen, Komma oder Tab, wird an den ersten Zeilen erkannt).\n",
    "Aufruf: semicsv-drop DATEI|ORDNER...\n"
    "Jede DATEI.csv und jede .csv-, .tsv- und .txt-Datei direkt in einem ORDNER wird als\n"
    "DATEI-semicolon.csv daneben geschrieben, f\xC3\xBCr eine Tabellenkalkulation in Ihrer "
    "Sprache (das\n"
    "Trennzeichen, Komma oder Tab, wird an den ersten Zeilen erkannt).\n",

    "umgewandelt, geschrieben als: {1}{2}",
    "bereits umgewandelt: {1}",
    "\xC3\xBC" "bersprungen, da Ergebnis einer fr\xC3\xBCheren Umwandlung: {1}",
    "\xC3\xBC" "bersprungen, da unfertiger Rest einer abgebrochenen Umwandlung (die n\xC3\xA4"
    "chste Umwandlung in diesem Ordner entfernt ihn): {1}",
    "\xC3\xBC" "bersprungen, da Arbeitsmappe, keine CSV-Datei (direkt \xC3\xB6"
    "ffnen; um ein Blatt umzuwandeln, es in der Tabellenkalkulation als CSV speichern und diese "
    "Datei hierher ziehen): {1}",
    "\xC3\xBC" "bersprungen, da keine Datei auf einem Datentr\xC3\xA4ger (ein Ger\xC3\xA4t oder "
    "eine Pipe): {1}",
    "\xC3\xBC" "bersprungen, da eine Verkn\xC3\xBCpfung, die ein anderer Benutzer auf eine "
    "fremde Datei gesetzt hat (in einem Ordner wird nur eigenen Verkn\xC3\xBCpfungen und denen "
    "des Besitzers der Datei gefolgt): {1}",
    "\xC3\xBC" "bersprungen, da eine andere Datei ihren Namen bekam, w\xC3\xA4hrend sie gelesen "
    "wurde (erneut hierher ziehen): {1}",
    "\xC3\xBC" "bersprungen, da bereits durch \xE2\x80\x9E;\xE2\x80\x9C getrennt (direkt "
    "\xC3\xB6" "ffnen): {1}",
    "\xC3\xBC" "bersprungen, da keine Spalten gefunden: weder Komma noch Tab noch \xE2\x80\x9E;"
    "\xE2\x80\x9C teilt die Zeilen gleich: {1}",
    "\xC3\xBC" "bersprungen, da leer: {1}",
    "\xC3\xBC" "bersprungen, da keine Tabelle aus Text (ein PDF, ein Bild, ein Archiv oder die "
    "Datei eines Programms): {1}",
    "\xC3\xBC" "bersprungen, da der Ordner keine .csv-, .tsv- oder .txt-Datei enth\xC3\xA4lt "
    "(Unterordner werden nicht durchsucht): {1}",
    "Fehler beim Lesen des Ordners: {1}: {2}",
    "Fehler beim Lesen der Eingabedatei: {1}",
    "Fehler beim Schreiben der Ausgabedatei: {1}",
    "zu wenig Arbeitsspeicher f\xC3\xBCr die Umwandlung: {1}",

    " (in diesen Ordner darf nicht geschrieben werden: die Datei in einen eigenen Ordner "
    "kopieren, etwa Dokumente, und dort hierher ziehen)",
    " (die Datei in dem Programm schlie\xC3\x9F" "en, das sie ge\xC3\xB6" "ffnet hat, dann "
    "erneut hierher ziehen)",

    "{1} Zahl",
    "{1} Zahlen",
    "{1} Datum",
    "{1} Datumsangaben",
    " und ",
    "{1} f\xC3\xBCr das Dezimalkomma geschrieben",
    "{1} f\xC3\xBCr den Dezimalpunkt geschrieben",
    "{1} Zelle, die wie eine Formel beginnt, als Text belassen",
    "{1} Zellen, die wie Formeln beginnen, als Text belassen",
    "; ",

    "die Eingabedatei ist kein UTF-8, daher zeigt eine Tabellenkalkulation Umlaute und andere "
    "Sonderzeichen falsch an: ung\xC3\xBCltiges Byte an Position {1} von {2}",
    "eine Tabellenkalkulation zeigt nur die ersten {1} ihrer {2} Zeilen: {3}",
    "eine Tabellenkalkulation zeigt nur die ersten {1} Spalten (A bis XFD) ihrer breitesten "
    "Zeile mit {2}: {3}",
    "unfertigen Rest einer abgebrochenen Umwandlung entfernt: {1}",

    "{1} Datei umgewandelt",
    "{1} Dateien umgewandelt",
    ", {1} \xC3\xBC" "bersprungen",
    ", {1} fehlgeschlagen",

    "Dr\xC3\xBC" "cken Sie eine beliebige Taste, um dieses Fenster zu schlie\xC3\x9F" "en.\n",
    "Dr\xC3\xBC" "cken Sie S, um dieses Programm dem Men\xC3\xBC \xE2\x80\x9E" "Senden an"
    "\xE2\x80\x9C des Explorers hinzuzuf\xC3\xBCgen, oder eine andere Taste, um dieses Fenster "
    "zu schlie\xC3\x9F" "en.\n",
    "dem Men\xC3\xBC \xE2\x80\x9E" "Senden an\xE2\x80\x9C hinzugef\xC3\xBCgt: {1}",
    "W\xC3\xA4hlen Sie von nun an CSV-Dateien oder einen Ordner im Explorer aus, klicken Sie "
    "mit der rechten Maustaste darauf und w\xC3\xA4hlen Sie \xE2\x80\x9E" "Senden an\xE2\x80\x9C "
    "> {1}.\n",
    "dieses Programm konnte dem Men\xC3\xBC \xE2\x80\x9E" "Senden an\xE2\x80\x9C nicht "
    "hinzugef\xC3\xBCgt werden: {1}",
    "Dieses Programm l\xC3\xA4uft aus einem tempor\xC3\xA4ren Ordner, wie wenn es in einer "
    "ZIP-Datei ge\xC3\xB6" "ffnet wird, und wird daher nicht dem Men\xC3\xBC \xE2\x80\x9E" "Senden "
    "an\xE2\x80\x9C hinzugef\xC3\xBCgt. Entpacken Sie die ZIP-Datei zuerst (mit der rechten "
    "Maustaste darauf klicken, \xE2\x80\x9E" "Alle extrahieren...\xE2\x80\x9C) und \xC3\xB6"
    "ffnen Sie semicsv-drop.exe dann dort, wohin Sie sie entpackt haben.\n",
    "zu wenig Arbeitsspeicher\n",
};

// WordsFor finds only the tables listed here, so a new language needs its entry as well as its
// table. In a table with UTF-8 bytes written as escapes, end the literal before a following letter
// a to f or a digit, as in "\xC3\xBC" "bersprungen": a hex escape takes in every hex digit that
// follows it.
constexpr const DropWords* kTables[] = {&kEnglish, &kGerman};

}  // namespace

// The table for a single language code, with the same exact match and the same fallback to English
// as for a list.
const DropWords& WordsFor(std::string_view language) {
  // The temporary list is gone after this statement, but the reference returned is to a constant
  // table, not into the list.
  return WordsFor(std::vector<std::string>{std::string(language)});
}

// Takes `languages` in order of preference and returns the table of the first one that has one:
// "fr", "de", "en" gives German. Codes are compared exactly, so "de-DE" or "DE" does not find
// "de"; a caller has to pass the bare lower-case code.
const DropWords& WordsFor(const std::vector<std::string>& languages) {
  for (const std::string& language : languages) {
    // The tables are the inner loop so that the user's order decides. The other way round, "de",
    // "en" would give English, because kEnglish comes first in kTables.
    for (const DropWords* words : kTables) {
      if (words->language == language) return *words;
    }
  }
  // An empty list, or one without a known language, ends here, so a caller always gets a complete
  // table.
  return kEnglish;
}

// Replaces {1} to {9} in `pattern` by the first to ninth of `values`, in one pass from left to
// right. Inserted values are not scanned again, so a file name that contains "{2}" comes out as it
// is. A placeholder may occur more than once.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string text;
  // The 64 bytes are only room for the values, to save reallocations; longer ones make the string
  // grow.
  text.reserve(pattern.size() + 64);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The length is checked before the two characters after the brace are read, so a pattern that
    // ends in "{1" stays in bounds. Whatever is not exactly a brace, one digit from 1 to 9 and a
    // brace, such as "{0}" or "{12}", is copied as text.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9' && pattern[i + 2] == '}') {
      const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
      // A placeholder with no value disappears without an error: "{1}{2}" with the one value "a"
      // gives "a".
      if (index < values.size()) text += values.begin()[index];
      // With the loop's own increment this steps over all three characters of the placeholder.
      i += 2;
      continue;
    }
    text += pattern[i];
  }
  return text;
}

// Writes `count` in groups of three digits: 1234567 is "1,234,567" with the English table and
// "1.234.567" with the German one.
std::string Count(const DropWords& words, uint64_t count) {
  std::string digits = std::to_string(count);
  // Works from the right, so an insertion shifts only digits already grouped and `at` still counts
  // those to its left. For 1234567 it inserts at 4, then at 1, and stops with `at` at 1. The test
  // is "> 3", not ">= 3", so that 999 or 123456 gets no separator in front.
  for (size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, words.group_separator);
  }
  return digits;
}

// Makes `text` one line of output and adds the line end, so `text` should come without one. Only a
// failure is coloured, and only if `colour` is set; otherwise no escape sequence is added.
std::string ReportLine(std::string_view text, bool failure, bool colour) {
  // The names in it come from outside: written out, they keep the line one line, and none can
  // retitle or clear the user's terminal.
  const std::string shown = Printable(text);
  // The colour codes go around the text after Printable has run, so they are not treated as part
  // of it. The reset stands before the line end, so that the red does not run on into the next
  // line.
  return failure && colour ? "\x1B[31m" + shown + "\x1B[0m\n" : shown + "\n";
}

}  // namespace semicsv
