// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/loeschlogik.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>

#include "app/common/meldung.h"
#include "app/common/zahltext.h"
#include "duplicates/bestaetigung.h"
#include "platform/kerne.h"
#include "platform/zeitstempel.h"

namespace dust {

Loeschfehler loeschfehlerArt(int fehlernummer) {
  switch (fehlernummer) {
    case 0: return Loeschfehler::Keiner;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
    case ETXTBSY: return Loeschfehler::Zugriff;
    default: return Loeschfehler::Sonstiger;
  }
}

namespace {
bool zeitGleich(const struct stat& st, int64_t ns) {
  return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == ns;
}
}  // namespace

bool wieGelistet(const Dateisatz& satz, const struct stat& st) {
  const bool kennungGleich = !satz.Kennung || (uint64_t(st.st_dev) == satz.Kennung->Geraet &&
                                               uint64_t(st.st_ino) == satz.Kennung->Inode);
  switch (satz.Art) {
    case Satzart::Verzeichnis: return S_ISDIR(st.st_mode) && kennungGleich;
    case Satzart::Verknuepfung:
      if (!S_ISLNK(st.st_mode)) return false;
      break;
    case Satzart::Datei:
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
      break;
  }
  if (uint64_t(st.st_size) != satz.Groesse || !kennungGleich) return false;
  if (satz.Kennung) return zeitGleich(st, satz.Kennung->AenderungNs);
  // A record of the classic layout knows the minute, in the local time the
  // list was made in; the time separator followed the locale of then.
  char datum[8], uhrzeit[5];
  zeitstempelTexte(st.st_mtim.tv_sec, datum, uhrzeit);
  const std::string& u = satz.Uhrzeit;
  return satz.Datum == std::string_view(datum, 8) && u.size() == 5 && u[0] == uhrzeit[0] && u[1] == uhrzeit[1] &&
         u[3] == uhrzeit[3] && u[4] == uhrzeit[4];
}

Kopienpruefung::Kopienpruefung(const std::vector<Dateisatz>& liste) {
  for (const Dateisatz& s : liste)
    if (s.Gruppe != 0) gruppen_[s.Gruppe].push_back({s.Pfad, s.Name, s.Groesse, false});
}

Behalten Kopienpruefung::pruefen(const Dateisatz& satz, const struct stat& st) const {
  const auto g = gruppen_.find(satz.Gruppe);
  if (satz.Gruppe == 0) return Behalten::Nein;
  doppelt::Aufzeichnung datei{satz.Pfad, satz.Name, uint64_t(st.st_size), uint64_t(st.st_dev), uint64_t(st.st_ino),
                              int64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec)};
  std::vector<doppelt::Aufzeichnung> andere;
  if (g != gruppen_.end())
    for (const Mitglied& m : g->second)
      // The same path listed twice names the same file, not a copy.
      if (!m.weg && !(m.verzeichnis == satz.Pfad && m.name == satz.Name))
        andere.push_back({m.verzeichnis, m.name, m.groesse});
  switch (doppelt::kopieBestaetigen(datei, andere).befund) {
    case doppelt::Befund::Bestaetigt: return Behalten::Nein;
    case doppelt::Befund::Veraendert: return Behalten::Veraendert;
    case doppelt::Befund::AndererInhalt: return Behalten::AndererInhalt;
    case doppelt::Befund::KeineKopie:
    case doppelt::Befund::Abgebrochen: break;
  }
  return Behalten::KeineKopie;
}

void Kopienpruefung::entfernt(const Dateisatz& satz) {
  const auto g = gruppen_.find(satz.Gruppe);
  if (g == gruppen_.end()) return;
  for (Mitglied& m : g->second)
    if (m.verzeichnis == satz.Pfad && m.name == satz.Name) m.weg = true;
}

namespace {
Loeschergebnis fehlschlag(int e) { return {loeschfehlerArt(e), e}; }
Loeschergebnis behalten(Behalten warum) {
  Loeschergebnis e;
  e.behalten = warum;
  e.bleibt = true;
  return e;
}

Loeschergebnis paketErgebnis(const std::string* paket) {
  Loeschergebnis e{Loeschfehler::Sonstiger, 0, true};
  e.paket = paket;
  return e;
}

// The package that owns `name` in `verzeichnis`, decided by the directory
// `verzeichnisse` opened for it (`dirfd`): its device and inode, never a
// second lookup of the text, which could resolve elsewhere (or not at all)
// and pass the file. `fehler` gets the errno when the opened directory
// cannot be told. Where the opening failed the file is refused anyway; a
// package reached through a link (a list that names /bin/... on a merged
// /usr) is then the better reason, and looking the text up only picks that
// message.
const std::string* paketImVerzeichnis(int dirfd, Verzeichnisoeffner& verzeichnisse, std::string_view verzeichnis,
                                      std::string_view name, const Paketdateien& schutz, int& fehler) {
  fehler = 0;
  if (dirfd < 0) return schutz.paket(verzeichnis, name);
  dev_t geraet = 0;
  ino_t inode = 0;
  if ((fehler = verzeichnisse.kennung(geraet, inode)) != 0) return nullptr;
  return schutz.paket(schutz.verzeichnis(geraet, inode), name);
}

// Whether the link `name` below `dirfd` points nowhere now. A target that
// cannot be told (no right to look) counts as there.
bool zeigtInsLeere(int dirfd, const char* name) {
  struct stat ziel {};
  if (::fstatat(dirfd, name, &ziel, 0) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

// `verzeichnis` may end with "/"; `name` holds no "/". `satz`, when given,
// is the record the entry must still match.
Loeschergebnis eintragLoeschen(std::string_view verzeichnis, const std::string& name,
                               Verzeichnisoeffner& verzeichnisse, Papierkorb* korb, const Paketdateien* schutz,
                               const Dateisatz* satz = nullptr, Kopienpruefung* kopien = nullptr,
                               Korbeintrag* eintrag = nullptr) {
  // "dir/", "dir/." and "dir/.." all name directories.
  if (name.empty() || name == "." || name == "..") return fehlschlag(EISDIR);
  const int dirfd = verzeichnisse.oeffnen(verzeichnis);
  if (schutz) {
    int fehler = 0;
    if (const std::string* p = paketImVerzeichnis(dirfd, verzeichnisse, verzeichnis, name, *schutz, fehler))
      return paketErgebnis(p);
    if (fehler) {
      Loeschergebnis e = fehlschlag(fehler);
      e.bleibt = true;
      return e;
    }
  }
  if (dirfd < 0) {
    Loeschergebnis e = fehlschlag(-dirfd);
    e.bleibt = -dirfd == ELOOP || -dirfd == EINVAL;
    return e;
  }
  const Satzart art = satz ? satz->Art : Satzart::Datei;
  // Checked on the opened directory right before the removal: what the path
  // holds now, never what it held when the list was made.
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fehlschlag(errno);
  if (art == Satzart::Verzeichnis) {
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fehlschlag(EOPNOTSUPP);
  } else {
    if (S_ISDIR(st.st_mode)) return fehlschlag(EISDIR);
    // A socket or FIFO belongs to the program that serves it, a device node is
    // no file of the user's: neither is removed, even when a list names one.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fehlschlag(EOPNOTSUPP);
  }
  if (satz) {
    if (!wieGelistet(*satz, st)) return behalten(Behalten::Veraendert);
    // A link that points somewhere again is no broken link any more.
    if (art == Satzart::Verknuepfung && !zeigtInsLeere(dirfd, name.c_str())) return behalten(Behalten::ZielVorhanden);
    if (kopien && satz->Gruppe != 0 && art == Satzart::Datei) {
      const Behalten warum = kopien->pruefen(*satz, st);
      if (warum != Behalten::Nein) return behalten(warum);
    }
  }
  auto geschafft = [&]() -> Loeschergebnis {
    if (kopien && satz && satz->Gruppe != 0) kopien->entfernt(*satz);
    return {};
  };
  if (korb) {
    // Moved from the directory opened above, so the link rule holds for the trash too.
    Papierkorbergebnis e = korb->verschieben(dirfd, verzeichnis, name, st, eintrag);
    if (e.fehlernummer == 0) return geschafft();
    if (e.nichtLeer) return behalten(Behalten::NichtLeer);
    if (e.veraendert) return behalten(Behalten::Veraendert);
    // A drive without a usable trash, or an entry swapped during the move, is
    // no access problem of the file's.
    if (e.keinKorb || e.ausgetauscht) {
      Loeschergebnis r{Loeschfehler::Sonstiger, e.fehlernummer};
      r.keinKorb = e.keinKorb;
      r.ausgetauscht = e.ausgetauscht;
      r.laufwerk = std::move(e.laufwerk);
      return r;
    }
    return fehlschlag(e.fehlernummer);
  }
  if (art == Satzart::Verzeichnis) {
    // rmdir: the kernel itself refuses a directory that got an entry.
    if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) {
      if (errno == ENOTEMPTY || errno == EEXIST) return behalten(Behalten::NichtLeer);
      return fehlschlag(errno);
    }
    return geschafft();
  }
  // Without AT_REMOVEDIR a directory that appeared meanwhile stays (EISDIR).
  if (::unlinkat(dirfd, name.c_str(), 0) != 0) return fehlschlag(errno);
  return geschafft();
}

}  // namespace

Loeschergebnis dateiLoeschen(const std::string& vollerPfad, Verzeichnisoeffner& verzeichnisse, Papierkorb* korb,
                             const Paketdateien* schutz) {
  std::string verzeichnis, name;
  if (vollerPfad.find('\0') != std::string::npos || !pfadZerlegen(vollerPfad, verzeichnis, name))
    return fehlschlag(ENOENT);
  // "dir//name" would pass as "dir/" + "name": malformed like "dir/./name".
  if (vollerPfad.find("//") != std::string::npos) {
    Loeschergebnis e = fehlschlag(EINVAL);
    e.bleibt = true;
    return e;
  }
  return eintragLoeschen(verzeichnis, name, verzeichnisse, korb, schutz);
}

namespace {
bool satzZerlegt(const Dateisatz& satz) {
  return satz.Name.find('/') == std::string::npos && satz.Name.find('\0') == std::string::npos &&
         !satz.Pfad.empty() && satz.Pfad.back() == '/';
}

// The directory and name a record's entry is looked up by, as the removal
// does; false for a path that names none.
bool satzTeile(const Dateisatz& satz, std::string& verzeichnis, std::string& name) {
  if (satzZerlegt(satz)) {
    verzeichnis = satz.Pfad;
    name = satz.Name;
    return true;
  }
  const std::string voll = satz.vollerPfad();
  return voll.find('\0') == std::string::npos && pfadZerlegen(voll, verzeichnis, name);
}
}  // namespace

Loeschergebnis satzLoeschen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse, Papierkorb* korb,
                            const Paketdateien* schutz, Kopienpruefung* kopien, Korbeintrag* eintrag) {
  if (!satzZerlegt(satz)) {
    std::string verzeichnis, name;
    const std::string voll = satz.vollerPfad();
    if (voll.find('\0') != std::string::npos || !pfadZerlegen(voll, verzeichnis, name)) return fehlschlag(ENOENT);
    if (voll.find("//") != std::string::npos) {
      Loeschergebnis e = fehlschlag(EINVAL);
      e.bleibt = true;
      return e;
    }
    return eintragLoeschen(verzeichnis, name, verzeichnisse, korb, schutz, &satz, kopien, eintrag);
  }
  // The directory opener refuses a relative or NUL-holding directory.
  return eintragLoeschen(satz.Pfad, satz.Name, verzeichnisse, korb, schutz, &satz, kopien, eintrag);
}

Behalten satzVorpruefen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse) {
  std::string verzeichnis, name;
  if (!satzTeile(satz, verzeichnis, name) || name.empty() || name == "." || name == "..") return Behalten::Nein;
  const int dirfd = verzeichnisse.oeffnen(verzeichnis);
  struct stat st {};
  if (dirfd < 0 || ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Behalten::Nein;
  // A directory, FIFO or device where a file was listed is the removal's error.
  if (satz.Art != Satzart::Verzeichnis && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Behalten::Nein;
  if (!wieGelistet(satz, st)) return Behalten::Veraendert;
  if (satz.Art == Satzart::Verknuepfung && !zeigtInsLeere(dirfd, name.c_str())) return Behalten::ZielVorhanden;
  return Behalten::Nein;
}

const std::string* paketDesSatzes(const Dateisatz& satz, const Paketdateien& schutz) {
  std::string verzeichnis, name;
  if (!satzTeile(satz, verzeichnis, name)) return nullptr;
  // Opened as the removal opens it: the answer is the one the removal will give.
  Verzeichnisoeffner oeffner;
  int fehler = 0;
  return paketImVerzeichnis(oeffner.oeffnen(verzeichnis), oeffner, verzeichnis, name, schutz, fehler);
}

Loeschergebnis dateiLoeschen(const std::string& vollerPfad) {
  Verzeichnisoeffner verzeichnisse;
  return dateiLoeschen(vollerPfad, verzeichnisse);
}

struct Loeschtrupp::Impl {
  std::vector<std::thread> helfer;
  std::vector<Verzeichnisoeffner> oeffner;  // one per share
  std::mutex m;
  std::condition_variable start, fertig;
  uint64_t auftrag = 0;
  bool offen = false;    // helpers may still join the current block
  unsigned aktiv = 0;    // helpers working on it
  std::atomic<std::size_t> naechster{0};  // first record of the next chunk to take
  bool ende = false;
  const std::vector<const Dateisatz*>* saetze = nullptr;
  std::vector<Loeschergebnis>* ergebnisse = nullptr;
  const Paketdateien* schutz = nullptr;

  explicit Impl(unsigned n) : oeffner(n + 1) {}

  // Takes chunks of consecutive records until none is left: a thread that
  // the system holds up keeps at most one chunk waiting.
  void anteil(unsigned k) {
    constexpr std::size_t kStueck = 16;
    const std::size_t n = saetze->size();
    for (;;) {
      const std::size_t von = naechster.fetch_add(kStueck, std::memory_order_relaxed);
      if (von >= n) return;
      const std::size_t bis = std::min(n, von + kStueck);
      for (std::size_t i = von; i < bis; ++i) (*ergebnisse)[i] = satzLoeschen(*(*saetze)[i], oeffner[k], nullptr, schutz);
    }
  }

  void arbeiten(unsigned k) {
    uint64_t gesehen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> sperre(m);
        start.wait(sperre, [&] { return ende || auftrag != gesehen; });
        if (ende) return;
        gesehen = auftrag;
        // Woken after the block was done: nothing to wait for.
        if (!offen) continue;
        ++aktiv;
      }
      anteil(k);
      std::lock_guard<std::mutex> sperre(m);
      if (--aktiv == 0) fertig.notify_one();
    }
  }
};

Loeschtrupp::Loeschtrupp(unsigned helfer) : d(new Impl(helfer)) {
  for (unsigned k = 1; k <= helfer; ++k) d->helfer.emplace_back([this, k] { d->arbeiten(k); });
}

Loeschtrupp::~Loeschtrupp() {
  {
    std::lock_guard<std::mutex> sperre(d->m);
    d->ende = true;
  }
  d->start.notify_all();
  for (std::thread& t : d->helfer) t.join();
  delete d;
}

unsigned Loeschtrupp::helferFuerDieseMaschine() {
  const int cpus = nutzbareKerne();
  // With few processors the window's thread, the file system's own threads
  // and the helpers would only take turns.
  return static_cast<unsigned>(std::clamp(cpus / 2 - 1, 0, 3));
}

void Loeschtrupp::loeschen(const std::vector<const Dateisatz*>& saetze, std::vector<Loeschergebnis>& ergebnisse,
                          const Paketdateien* schutz) {
  ergebnisse.assign(saetze.size(), {});
  d->saetze = &saetze;
  d->ergebnisse = &ergebnisse;
  d->schutz = schutz;
  d->naechster.store(0, std::memory_order_relaxed);
  // Waking the helpers costs more than a few files take.
  if (d->helfer.empty() || saetze.size() < 32) {
    d->anteil(0);
    return;
  }
  {
    std::lock_guard<std::mutex> sperre(d->m);
    ++d->auftrag;
    d->offen = true;
  }
  d->start.notify_all();
  d->anteil(0);
  // Every record is taken; only helpers inside a chunk are waited for.
  std::unique_lock<std::mutex> sperre(d->m);
  d->offen = false;
  d->fertig.wait(sperre, [&] { return d->aktiv == 0; });
}

std::vector<std::size_t> loeschreihenfolge(std::vector<int> markiert, std::size_t anzahl) {
  std::vector<std::size_t> folge;
  if (markiert.empty()) {
    folge.reserve(anzahl);
    for (std::size_t p = anzahl; p > 0; --p) folge.push_back(p - 1);
    return folge;
  }
  std::sort(markiert.begin(), markiert.end(), std::greater<int>());
  markiert.erase(std::unique(markiert.begin(), markiert.end()), markiert.end());
  for (int p : markiert)
    if (p >= 0 && static_cast<std::size_t>(p) < anzahl) folge.push_back(static_cast<std::size_t>(p));
  return folge;
}

QString loeschzahlMeldung(int geloescht, bool papierkorb) {
  if (papierkorb) {
    if (geloescht == 1) return QStringLiteral("1 Datei in den Papierkorb verschoben!");
    return mitVorzeichen(geloescht) + QStringLiteral(" Dateien in den Papierkorb verschoben!");
  }
  if (geloescht == 1) return QStringLiteral("1 Datei gelöscht!");
  return mitVorzeichen(geloescht) + QStringLiteral(" Dateien gelöscht!");
}

Behalten behaltenGezaehlt(Behalten warum, Satzart art) {
  if (warum != Behalten::Veraendert) return warum;
  return art == Satzart::Verzeichnis    ? Behalten::VerzeichnisVeraendert
         : art == Satzart::Verknuepfung ? Behalten::VerknuepfungVeraendert
                                        : warum;
}

QString behaltenMeldung(const Behaltenzahlen& zahlen, bool papierkorb) {
  const QString nicht = papierkorb ? QStringLiteral(" nicht in den Papierkorb verschoben, weil ")
                                   : QStringLiteral(" nicht gelöscht, weil ");
  struct Text {
    Behalten warum;
    const char16_t *eins, *viele, *grundEins, *grundViele;
  };
  static const Text texte[] = {
      {Behalten::Veraendert, u"1 Datei wurde", u" Dateien wurden", u"sie sich seit der Suche verändert hat.",
       u"sie sich seit der Suche verändert haben."},
      {Behalten::VerzeichnisVeraendert, u"1 Verzeichnis wurde", u" Verzeichnisse wurden",
       u"es seit der Suche durch ein anderes ersetzt wurde.", u"sie seit der Suche durch andere ersetzt wurden."},
      {Behalten::VerknuepfungVeraendert, u"1 Verknüpfung wurde", u" Verknüpfungen wurden",
       u"sie sich seit der Suche verändert hat.", u"sie sich seit der Suche verändert haben."},
      {Behalten::NichtLeer, u"1 Verzeichnis wurde", u" Verzeichnisse wurden", u"es nicht mehr leer ist.",
       u"sie nicht mehr leer sind."},
      {Behalten::ZielVorhanden, u"1 Verknüpfung wurde", u" Verknüpfungen wurden", u"ihr Ziel wieder vorhanden ist.",
       u"ihre Ziele wieder vorhanden sind."},
      {Behalten::KeineKopie, u"1 Datei wurde", u" Dateien wurden",
       u"keine andere Kopie mit demselben Inhalt mehr vorhanden ist.",
       u"keine andere Kopie mit demselben Inhalt mehr vorhanden ist."},
      {Behalten::AndererInhalt, u"1 Datei wurde", u" Dateien wurden",
       u"ihre Kopien inzwischen einen anderen Inhalt haben.", u"ihre Kopien inzwischen einen anderen Inhalt haben."},
  };
  QString text;
  for (const Text& t : texte) {
    const int n = zahlen[std::size_t(t.warum)];
    if (n <= 0) continue;
    text += u'\n';
    text += n == 1 ? QString::fromUtf16(t.eins) : mitVorzeichen(n) + QString::fromUtf16(t.viele);
    text += nicht + QString::fromUtf16(n == 1 ? t.grundEins : t.grundViele);
  }
  return text;
}

QString frageVorLauf(bool markiert, bool papierkorb) {
  const QString tun = papierkorb ? QStringLiteral(" in den Papierkorb verschieben?") : QStringLiteral(" löschen?");
  return (markiert ? QStringLiteral("Wollen Sie die gewählten Dateien im aktuellen Fenster")
                   : QStringLiteral("Wollen Sie alle Dateien im aktuellen Fenster")) +
         tun;
}

QString frageJeDatei(const QString& name, bool papierkorb) {
  return QStringLiteral("Wollen Sie die Datei ") + name +
         (papierkorb ? QStringLiteral(" in den Papierkorb verschieben?") : QStringLiteral(" löschen?"));
}

QString loeschfehlerText(const Loeschergebnis& e, const QString& name) {
  if (e.keinKorb)
    return QStringLiteral("Der Papierkorb ist auf dem Laufwerk ") +
           QFile::decodeName(QByteArray::fromStdString(e.laufwerk)) +
           QStringLiteral(" nicht verfügbar. Die Datei ") + name +
           QStringLiteral(" wurde nicht verschoben und bleibt erhalten. Fehler:") + systemFehlertext(e.fehlernummer);
  switch (e.art) {
    case Loeschfehler::Keiner: return {};
    case Loeschfehler::Zugriff: return QStringLiteral("Fehler beim Zugriff auf Datei ") + name;
    case Loeschfehler::Sonstiger:
      return QStringLiteral("Sonstiger Fehler beim Zugriff auf Datei ") + name + QStringLiteral(" Fehler:") +
             (e.paket ? paketGrund(*e.paket)
              : !e.ausgetauscht ? systemFehlertext(e.fehlernummer)
              : e.fehlernummer == EAGAIN
                  ? QStringLiteral("Die Datei wurde während des Verschiebens in den Papierkorb gegen einen anderen "
                                   "Eintrag ausgetauscht; dieser wurde zurückgelegt.")
                  : QStringLiteral("Die Datei wurde während des Verschiebens in den Papierkorb gegen einen anderen "
                                   "Eintrag ausgetauscht; dieser liegt im Papierkorb: ") +
                        systemFehlertext(e.fehlernummer));
  }
  return {};
}

QString paketGrund(const std::string& paket) {
  // A local diversion no installed package stands behind.
  if (paket.empty()) return QStringLiteral("von der Paketverwaltung umgeleitet");
  // Its own state (locks, triggers, md5sums): named by the directory it keeps it in.
  if (Paketdateien::istVerwaltung(paket))
    return QStringLiteral("gehört zur Paketverwaltung (") + QFile::decodeName(QByteArray::fromStdString(paket)) +
           QStringLiteral(")");
  return QStringLiteral("gehört zum Paket ") + QString::fromUtf8(paket);
}

}  // namespace dust
