// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/systemdienste.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/szdd.h"
#include "setup/wine.h"

// Places files of a distribution set in the Windows and system directories and starts a program,
// directly or through Wine. The directories are worked out from the environment on each call, so a
// change of WINDIR or WINEPREFIX between installing and starting would separate the two. Names are
// matched without regard to ASCII case, as a Windows program expects. An installed file is built
// in memory, written to a temporary file and renamed into place, so a failure before the rename
// leaves an existing file as it was.
extern char** environ;

namespace dust {

namespace {

// An unset variable and an empty one look the same to the caller.
std::string umgebung(const char* name) {
  const char* wert = std::getenv(name);
  return wert ? std::string(wert) : std::string();
}

// Stops at one character so that "/" stays "/".
std::string ohneSchraegstrichAmEnde(std::string pfad) {
  while (pfad.size() > 1 && pfad.back() == '/') pfad.pop_back();
  return pfad;
}

std::string heimverzeichnis() {
  std::string heim = umgebung("HOME");
  if (!heim.empty()) return heim;
  // The strings of the passwd entry lie in this buffer, so the directory has to be copied out
  // before it goes.
  std::vector<char> puffer(16384);
  passwd eintrag{};
  passwd* ergebnis = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only the null result tells.
  if (getpwuid_r(getuid(), &eintrag, puffer.data(), puffer.size(), &ergebnis) == 0 && ergebnis &&
      ergebnis->pw_dir)
    return ergebnis->pw_dir;
  return "/";
}

// ASCII only and independent of the locale; the bytes of a UTF-8 letter such as "ä" must match
// exactly.
char kleinbuchstabe(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool gleichOhneGrossKlein(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (kleinbuchstabe(a[i]) != kleinbuchstabe(b[i])) return false;
  // Both must end together: "setup" against "setup1" leaves the loop at 5 with "1" still to come
  // and is no match.
  return i == a.size() && !b[i];
}

bool endetAufOhneGrossKlein(const std::string& text, const std::string& ende) {
  // The length is tested first, since the pointer would otherwise start before the text.
  return text.size() >= ende.size() && gleichOhneGrossKlein(ende, text.c_str() + text.size() - ende.size());
}

bool eintragVorhanden(const std::string& pfad) {
  struct stat st{};
  // lstat, so a symbolic link counts as an entry even when its target is missing.
  return lstat(pfad.c_str(), &st) == 0;
}

// Owns one descriptor and closes it on every way out; copying is barred because two owners would
// close it twice.
struct Datei {
  int fd = -1;
  explicit Datei(int f) : fd(f) {}
  ~Datei() {
    if (fd >= 0) close(fd);
  }
  Datei(const Datei&) = delete;
  Datei& operator=(const Datei&) = delete;
  // Hands the descriptor over so that the caller can close it and see the result; the destructor
  // then does nothing.
  int freigeben() { return std::exchange(fd, -1); }
};

// Reads a regular file whole. Opened without blocking, so a FIFO of that
// name cannot hold the run up.
Installergebnis dateiLesen(const std::string& pfad, std::string& inhalt) {
  Datei d(open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (d.fd < 0) return errno == ENOENT ? Installergebnis::QuelleFehlt : Installergebnis::QuelleUnlesbar;
  struct stat st{};
  if (fstat(d.fd, &st) != 0) return Installergebnis::QuelleUnlesbar;
  // A directory, FIFO or device under the source's name is treated like a missing file.
  if (!S_ISREG(st.st_mode)) return Installergebnis::QuelleFehlt;
  // Non-blocking mode was only needed for the open; the reads go back to normal mode.
  fcntl(d.fd, F_SETFL, fcntl(d.fd, F_GETFL) & ~O_NONBLOCK);
  inhalt.clear();
  // Only a hint: the loop reads to the end of the file even if its size has changed since.
  if (st.st_size > 0) inhalt.reserve(static_cast<std::size_t>(st.st_size));
  char puffer[65536];
  for (;;) {
    const ssize_t n = read(d.fd, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Installergebnis::QuelleUnlesbar;
    if (n == 0) break;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
  // Stands for "read completely" here; nothing has been installed yet.
  return Installergebnis::Installiert;
}

// write may take only part of the data, so the loop goes on from the bytes already written.
bool allesSchreiben(int fd, const std::string& inhalt) {
  std::size_t geschrieben = 0;
  while (geschrieben < inhalt.size()) {
    const ssize_t n = write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, or the loop could go round without progress.
    if (n <= 0) return false;
    geschrieben += static_cast<std::size_t>(n);
  }
  return true;
}

bool ausfuehrbareDatei(const std::string& pfad) {
  struct stat st{};
  // The type is tested as well because directories usually carry the execute bit.
  return stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(pfad.c_str(), X_OK) == 0;
}

bool regulaereDatei(const std::string& pfad) {
  struct stat st{};
  return stat(pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The first executable file of that name along PATH, as execvp looks, made
// absolute; empty when there is none.
std::string aufDemSuchpfad(const std::string& name) {
  const char* suchpfad = std::getenv("PATH");
  const std::string liste = suchpfad ? suchpfad : "/usr/local/bin:/usr/bin:/bin";
  std::size_t anfang = 0;
  for (;;) {
    const std::size_t ende = liste.find(':', anfang);
    std::string verzeichnis = liste.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang);
    // An empty entry, as in "a::b" or an empty PATH, means the current directory.
    if (verzeichnis.empty()) verzeichnis = ".";
    std::string pfad = pfadVerbinden(verzeichnis, name);
    if (ausfuehrbareDatei(pfad)) return pfad.front() == '/' ? pfad : pfadVerbinden(aktuellesVerzeichnis(), pfad);
    if (ende == std::string::npos) return {};
    anfang = ende + 1;
  }
}

// The full path of the program a command line names: a name with "/" as it
// stands (made absolute), else the Windows directory's entry of that name in
// any case, else the first executable file of that name along PATH. Empty
// when there is none.
std::string programmSuchen(const std::string& name) {
  // A name with "/" is not checked for existence here; a wrong one shows up only when it is
  // started.
  if (name.find('/') != std::string::npos)
    return name.front() == '/' ? name : pfadVerbinden(aktuellesVerzeichnis(), name);
  const std::string windows = GetWindowsDirectory();
  if (const std::optional<std::string> eintrag = eintragOhneGrossKlein(windows, name)) {
    const std::string pfad = pfadVerbinden(windows, *eintrag);
    // An entry that is not executable does not end the search; PATH is tried next.
    if (ausfuehrbareDatei(pfad)) return pfad;
  }
  return aufDemSuchpfad(name);
}

// posix_spawn with the arguments as texts; the error number, 0 when the
// program runs. Not waited for.
int starten(const std::string& programm, std::vector<std::string> argumente, char* const* umgebung) {
  std::vector<char*> argv;
  for (std::string& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself and does not report through errno.
  return posix_spawn(&pid, programm.c_str(), nullptr, nullptr, argv.data(), umgebung);
}

}  // namespace

std::string echterPfad(const std::string& pfad) {
  std::error_code fehler;
  std::filesystem::path absolut = std::filesystem::absolute(pfad, fehler);
  if (fehler) absolut = pfadVerbinden(aktuellesVerzeichnis(), pfad);
  // Resolves links in the part of the path that exists and keeps the rest, so a directory not yet
  // created still gets a usable path. If that fails, the path is only tidied as text.
  std::filesystem::path echt = std::filesystem::weakly_canonical(absolut, fehler);
  return ohneSchraegstrichAmEnde(fehler ? absolut.lexically_normal().string() : echt.string());
}

std::string GetWindowsDirectory() {
  if (const std::string windir = umgebung("WINDIR"); !windir.empty()) return echterPfad(windir);
  // The prefix Wine itself would use: the installer runs there, so the
  // run-time files must go there too.
  if (const std::string praefix = umgebung("WINEPREFIX"); !praefix.empty())
    return echterPfad(pfadVerbinden(praefix, "drive_c/windows"));
  return echterPfad(pfadVerbinden(heimverzeichnis(), ".wine/drive_c/windows"));
}

std::string GetSystemDirectory() {
  if (const std::string systemdir = umgebung("SYSTEMDIR"); !systemdir.empty()) return echterPfad(systemdir);
  // Only a path is formed; whether the directory exists is left to the caller.
  return pfadVerbinden(GetWindowsDirectory(), "system");
}

bool verzeichnisVorhanden(const std::string& verzeichnis) {
  struct stat st{};
  return stat(verzeichnis.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string aktuellesVerzeichnis() {
  // With a null buffer getcwd allocates the text itself, hence the release through free.
  std::unique_ptr<char, decltype(&std::free)> pfad(getcwd(nullptr, 0), &std::free);
  return pfad ? std::string(pfad.get()) : std::string(".");
}

std::string pfadVerbinden(const std::string& verzeichnis, const std::string& name) {
  // An empty directory gives the bare name, which is then relative to the current directory.
  if (verzeichnis.empty() || verzeichnis.back() == '/') return verzeichnis + name;
  return verzeichnis + '/' + name;
}

std::optional<std::string> eintragOhneGrossKlein(const std::string& verzeichnis, const std::string& name) {
  // The exact spelling wins over any other and saves reading the directory.
  if (eintragVorhanden(pfadVerbinden(verzeichnis, name))) return name;
  struct Schliessen {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Schliessen> dir(opendir(verzeichnis.empty() ? "." : verzeichnis.c_str()));
  if (!dir) return std::nullopt;
  std::optional<std::string> treffer;
  while (const dirent* e = readdir(dir.get())) {
    // readdir has no fixed order, so the smallest name in byte order is taken to keep the result
    // stable: of "Setup1.ini" and "SETUP1.INI" it is the latter.
    if (gleichOhneGrossKlein(name, e->d_name) && (!treffer || *treffer > e->d_name)) treffer = e->d_name;
  }
  return treffer;
}

// Unlike eintragOhneGrossKlein() this accepts only a regular file, through links too, and goes on
// to other spellings when one is a directory or a dangling link.
bool DateiVorhanden(const std::string& verzeichnis, const std::string& name) {
  if (regulaereDatei(pfadVerbinden(verzeichnis, name))) return true;
  struct Schliessen {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Schliessen> dir(opendir(verzeichnis.empty() ? "." : verzeichnis.c_str()));
  if (!dir) return false;
  while (const dirent* e = readdir(dir.get()))
    if (gleichOhneGrossKlein(name, e->d_name) && regulaereDatei(pfadVerbinden(verzeichnis, e->d_name))) return true;
  return false;
}

bool verzeichnisSicherstellen(const std::string& verzeichnis) {
  // Creates one level only; the parent must exist.
  if (mkdir(verzeichnis.c_str(), 0755) == 0) return true;
  struct stat st{};
  // errno is tested before stat can change it. EEXIST also comes for a plain file, hence the look
  // at the type.
  return errno == EEXIST && stat(verzeichnis.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Installergebnis VerInstallFile(const std::string& quellname, const std::string& zielname,
                               const std::string& quellverzeichnis, const std::string& zielverzeichnis) {
  const std::optional<std::string> quelle = eintragOhneGrossKlein(quellverzeichnis, quellname);
  if (!quelle) return Installergebnis::QuelleFehlt;
  std::string inhalt;
  if (const Installergebnis e = dateiLesen(pfadVerbinden(quellverzeichnis, *quelle), inhalt);
      e != Installergebnis::Installiert)
    return e;
  // The "_" of the requested name decides about expanding, not the contents: "vbrun300.dl_" is
  // expanded, "setup1.ini" is copied as it is.
  if (!quellname.empty() && quellname.back() == '_') {
    std::string expandiert;
    if (!szddExpandieren(inhalt, expandiert)) return Installergebnis::QuelleBeschaedigt;
    inhalt.swap(expandiert);
  }

  // An existing entry keeps its spelling and is replaced; otherwise "SETUP1.EXE" and "Setup1.exe"
  // could lie side by side.
  const std::string name = eintragOhneGrossKlein(zielverzeichnis, zielname).value_or(zielname);
  const std::string ziel = pfadVerbinden(zielverzeichnis, name);
  // In the target directory itself, because rename cannot cross file systems. mkostemp writes the
  // final name into this string.
  std::string vorlage = pfadVerbinden(zielverzeichnis, "." + name + ".XXXXXX");
  Datei temp(mkostemp(vorlage.data(), O_CLOEXEC));
  if (temp.fd < 0) return Installergebnis::ZielNichtAnlegbar;
  const mode_t modus = endetAufOhneGrossKlein(name, ".exe") ? 0755 : 0644;
  // mkostemp creates the file for its owner only, and fchmod sets the mode regardless of the
  // umask. fsync comes before the rename so that after a crash the installed name does not stand
  // for unwritten data.
  const bool geschrieben = allesSchreiben(temp.fd, inhalt) && fchmod(temp.fd, modus) == 0 && fsync(temp.fd) == 0;
  // close stands first so that it runs even after a failed write; it can itself report a late
  // write error.
  if (close(temp.freigeben()) != 0 || !geschrieben) {
    unlink(vorlage.c_str());
    return Installergebnis::Schreibfehler;
  }
  // rename replaces the entry itself: a symbolic link of the installed name
  // is replaced, its target is left alone.
  if (rename(vorlage.c_str(), ziel.c_str()) != 0) {
    // Reached, for example, when a directory has the installed name; the temporary file must not
    // stay behind.
    unlink(vorlage.c_str());
    return Installergebnis::ZielBelegt;
  }
  // The rename itself survives a crash only once the directory is on disk.
  Datei verzeichnis(open(zielverzeichnis.empty() ? "." : zielverzeichnis.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is not used, as the file is already in place under its name.
  if (verzeichnis.fd >= 0) fsync(verzeichnis.fd);
  return Installergebnis::Installiert;
}

Startergebnis WinExec(const std::string& befehlszeile) {
  // Only the first blank separates: "setup1.exe /a b" gives the program "setup1.exe" and the
  // single argument "/a b", so a directory with blanks needs no quotes.
  const std::size_t blank = befehlszeile.find(' ');
  const std::string name = befehlszeile.substr(0, blank);
  if (name.empty()) return Startergebnis::NichtGestartet;
  const std::optional<std::string> argument =
      blank == std::string::npos ? std::nullopt : std::optional<std::string>(befehlszeile.substr(blank + 1));
  const std::string pfad = programmSuchen(name);
  if (pfad.empty()) return Startergebnis::NichtGestartet;

  if (!istWindowsProgramm(pfad)) {
    std::vector<std::string> argumente{name};
    if (argument) argumente.push_back(*argument);
    const int rc = starten(pfad, argumente, environ);
    if (rc == 0) return Startergebnis::Gestartet;
    // ENOEXEC means the system does not know the format, so the file goes on to Wine after all.
    if (rc != ENOEXEC) return Startergebnis::NichtGestartet;
  }

  // A Windows program: Wine runs it, in the prefix that holds the Windows
  // directory, where the run-time files were put.
  const std::string windows = GetWindowsDirectory();
  const std::string praefix = winePraefix(windows);
  // Hides the function umgebung() from here on, which is why the variables below are read with
  // getenv.
  std::vector<std::string> umgebung;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("WINEPREFIX=", 0) != 0) umgebung.emplace_back(*e);
  const char* gesetzt = std::getenv("WINEPREFIX");
  // The old WINEPREFIX was left out of the copy, so there is one entry at most. With neither a
  // prefix found for the Windows directory nor one set, Wine is left to its own default.
  if (!winePraefixVon(windows).empty() || (gesetzt && *gesetzt)) umgebung.push_back("WINEPREFIX=" + praefix);
  std::vector<char*> envp;
  // These pointers lead into `umgebung`, which must not change until the program has been started.
  for (std::string& e : umgebung) envp.push_back(e.data());
  envp.push_back(nullptr);

  const char* eigenesWine = std::getenv("WINE");
  const bool wineGewaehlt = eigenesWine && *eigenesWine;
  const std::string wineName = wineGewaehlt ? eigenesWine : "wine";
  // A name with "/" is used as given if it is executable; a bare one is looked up along PATH.
  const std::string wine = wineName.find('/') != std::string::npos
                               ? (ausfuehrbareDatei(wineName) ? wineName : std::string())
                               : aufDemSuchpfad(wineName);
  if (wine.empty()) return wineGewaehlt ? Startergebnis::WineUnbrauchbar : Startergebnis::OhneWine;
  std::vector<std::string> argumente{wineName, pfad};
  // An absolute Unix path is translated for the Windows program; other arguments pass unchanged.
  if (argument) argumente.push_back(!argument->empty() && argument->front() == '/' ? windowsPfad(*argument, praefix)
                                                                                 : *argument);
  const int rc = starten(wine, argumente, envp.data());
  if (rc == 0) return Startergebnis::Gestartet;
  // EACCES and ENOEXEC are blamed on the WINE setting only when the user made one.
  return wineGewaehlt && (rc == EACCES || rc == ENOEXEC) ? Startergebnis::WineUnbrauchbar
                                                         : Startergebnis::NichtGestartet;
}

}  // namespace dust
