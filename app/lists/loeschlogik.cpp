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
#include "platform/kerne.h"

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
Loeschergebnis fehlschlag(int e) { return {loeschfehlerArt(e), e}; }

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

// `verzeichnis` may end with "/"; `name` holds no "/".
Loeschergebnis eintragLoeschen(std::string_view verzeichnis, const std::string& name,
                               Verzeichnisoeffner& verzeichnisse, Papierkorb* korb, const Paketdateien* schutz) {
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
  struct stat st {};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fehlschlag(errno);
  if (S_ISDIR(st.st_mode)) return fehlschlag(EISDIR);
  // A socket or FIFO belongs to the program that serves it, a device node is
  // no file of the user's: neither is removed, even when a list names one.
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fehlschlag(EOPNOTSUPP);
  if (korb) {
    // Moved from the directory opened above, so the link rule holds for the trash too.
    Papierkorbergebnis e = korb->verschieben(dirfd, verzeichnis, name, st);
    if (e.fehlernummer == 0) return {};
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
  // Without AT_REMOVEDIR a directory that appeared meanwhile stays (EISDIR).
  if (::unlinkat(dirfd, name.c_str(), 0) != 0) return fehlschlag(errno);
  return {};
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
}  // namespace

Loeschergebnis satzLoeschen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse, Papierkorb* korb,
                            const Paketdateien* schutz) {
  if (!satzZerlegt(satz)) return dateiLoeschen(satz.vollerPfad(), verzeichnisse, korb, schutz);
  // The directory opener refuses a relative or NUL-holding directory.
  return eintragLoeschen(satz.Pfad, satz.Name, verzeichnisse, korb, schutz);
}

const std::string* paketDesSatzes(const Dateisatz& satz, const Paketdateien& schutz) {
  std::string verzeichnis, name;
  if (satzZerlegt(satz)) {
    verzeichnis = satz.Pfad;
    name = satz.Name;
  } else {
    const std::string voll = satz.vollerPfad();
    if (voll.find('\0') != std::string::npos || !pfadZerlegen(voll, verzeichnis, name)) return nullptr;
  }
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
