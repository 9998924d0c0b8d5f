// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/listendatei.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <string>

#include "app/lists/frmtabelle.h"
#include "app/lists/listenformat.h"
#include "app/common/meldung.h"
#include "platform/dateischreiben.h"
#include "platform/sicherverzeichnis.h"

namespace dust {

namespace {

// List files up to this size are read whole; bigger ones are mapped.
constexpr std::size_t kGanzLesenBis = 256u << 20;

// Opens a regular file for reading without blocking on a FIFO or device that
// carries a list file's name; -1 for anything else.
int regulaerOeffnen(const QString& pfad, struct stat* st = nullptr) {
  const QByteArray name = QFile::encodeName(pfad);
  // O_NONBLOCK lets open() on a FIFO without a writer return at once, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. A failed open hands its -1 straight on to the
  // check.
  return nurGewoehnlicheDatei(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), st);
}

}  // namespace

bool ListendateiSignaturOk(const QString& pfad) {
  const int fd = regulaerOeffnen(pfad);
  if (fd < 0) return false;
  char anfang[3];
  std::size_t gelesen = 0;
  // read() may deliver fewer bytes than asked for, so it is repeated until three are there; a call
  // broken off by a signal is tried again, and the end of the file or an error ends the loop.
  while (gelesen < sizeof anfang) {
    const ssize_t r = ::read(fd, anfang + gelesen, sizeof anfang - gelesen);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  ::close(fd);
  // Only the bytes really read are passed on: a file of two bytes gives a view of length 2, which
  // counts as no list, and the unset rest of the buffer is not looked at.
  return listenformatErkennen(std::string_view(anfang, gelesen)) != Listenformat::Keins;
}

QString Speicherfehlertext(int fehler, const QString& pfad, const std::string& sicherung) {
  QString text;
  struct stat st {};
  const QByteArray name = QFile::encodeName(pfad);
  // stat() follows symbolic links, so the text describes what a link points to. If it fails, `art`
  // becomes 0 and the general wording is used.
  const bool da = ::stat(name.constData(), &st) == 0;
  // EISDIR gets the wording about a directory only if the path itself is one; otherwise the
  // system's own text for the error fits better.
  if (fehler == kKeineGewoehnlicheDatei || (fehler == EISDIR && da && S_ISDIR(st.st_mode))) {
    // Whatever is there stays as it is; say what it is.
    const int art = da ? int(st.st_mode & S_IFMT) : 0;
    text = art == S_IFDIR    ? QStringLiteral("An dieser Stelle steht ein Verzeichnis. Es bleibt unverändert.")
           : art == S_IFIFO  ? QStringLiteral("An dieser Stelle steht keine Datei, sondern eine benannte Pipe (FIFO). "
                                              "Sie bleibt unverändert.")
           : art == S_IFSOCK ? QStringLiteral("An dieser Stelle steht keine Datei, sondern ein Socket. "
                                              "Er bleibt unverändert.")
           : art == S_IFCHR || art == S_IFBLK
               ? QStringLiteral("An dieser Stelle steht keine Datei, sondern ein Gerät. Es bleibt unverändert.")
               : QStringLiteral("An dieser Stelle steht keine gewöhnliche Datei. Sie bleibt unverändert.");
  } else {
    text = systemFehlertext(fehler);
  }
  if (!sicherung.empty())
    text += QStringLiteral("\nDer vorherige Inhalt der Datei konnte nicht zurückgeschrieben werden. Er liegt in ") +
            QFile::decodeName(QByteArray::fromStdString(sicherung)) +
            QStringLiteral(" und wird beim nächsten Start des Programms wiederhergestellt.");
  return text;
}

bool ListendateiSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler) {
  std::string bytes, grund;
  // The whole content is built in memory before the target is touched, so a list that cannot be
  // stored leaves the existing file alone.
  if (!listeKodieren(liste, bytes, &grund)) {
    if (fehler) *fehler = QString::fromStdString(grund);
    return false;
  }
  // Written beside the target and renamed over it; where the directory
  // takes no new file, in place behind a copy of the old content, as the
  // text export does. Either way a failure leaves the old file whole.
  std::string sicherung;
  // 0 means success. On an error the number goes into the user's text together with the path of
  // the copy, if one was filled in.
  const int e = dateiErsetzen(QFile::encodeName(pfad).toStdString(), bytes, Ersetzen::AuchAmOrt, &sicherung);
  if (e != 0 && fehler) *fehler = Speicherfehlertext(e, pfad, sicherung);
  return e == 0;
}

void UnterbrocheneSpeicherungenMelden() {
  // The call has returned before the first message appears, so no message box holds it up.
  for (const Wiederherstellung& w : unterbrocheneSchreibvorgaengeWiederherstellen()) {
    const QString datei = QFile::decodeName(QByteArray::fromStdString(w.pfad));
    const QString kopie = QFile::decodeName(QByteArray::fromStdString(w.kopie));
    const QString anfang = QStringLiteral("Das Speichern in die Datei ") + datei +
                           QStringLiteral(" wurde unterbrochen, bevor es fertig war.\n");
    using Belassen = Wiederherstellung::Belassen;
    // The order of the tests matters: an entry left alone on purpose is reported as such even if
    // it also carries an error number. Only an error with Belassen::Nein reaches the last branch,
    // which announces another attempt at the next start.
    if (w.fehler == 0 && w.belassen == Belassen::Nein) {
      Meldung(anfang + QStringLiteral("Ihr vorheriger Inhalt wurde aus der Sicherungskopie wiederhergestellt."),
              MeldungSymbol::Information, MeldungKnoepfe::Ok);
    } else if (w.belassen != Belassen::Nein) {
      const QString warum =
          w.belassen == Belassen::Ersetzt
              ? QStringLiteral("Die Datei wurde seitdem ersetzt oder entfernt und bleibt, wie sie ist. ")
          : w.belassen == Belassen::Veraendert
              ? QStringLiteral("Die Datei wurde seitdem verändert und bleibt, wie sie ist. ")
              : QStringLiteral("Ob die Datei seitdem verändert wurde, lässt sich nicht feststellen; "
                               "sie bleibt deshalb, wie sie ist. ");
      Meldung(anfang + warum + QStringLiteral("Ihr vorheriger Inhalt liegt in ") + kopie + QStringLiteral("."),
              MeldungSymbol::Information, MeldungKnoepfe::Ok);
    } else {
      Meldung(anfang + QStringLiteral("Ihr vorheriger Inhalt konnte nicht wiederhergestellt werden:\n") +
                  systemFehlertext(w.fehler) + QStringLiteral("\nDie Sicherungskopie liegt in ") + kopie +
                  QStringLiteral("; beim nächsten Start wird es erneut versucht."),
              MeldungSymbol::Stopp, MeldungKnoepfe::Ok);
    }
  }
}

bool ListeSpeichern(frmTabelle& fenster, const QString& pfad) {
  QString grund;
  if (ListendateiSchreiben(fenster.Fundliste(), pfad, &grund)) return true;
  Fehlermeldung(QStringLiteral("Die Liste konnte nicht in der Datei ") + pfad +
                QStringLiteral(" gespeichert werden.\n") + grund);
  return false;
}

bool ListeLaden(frmTabelle& fenster, const QString& pfad) {
  // The window is emptied and renamed before the file is opened, so a return of false leaves an
  // empty list under the new caption.
  fenster.modell().leeren();
  fenster.setWindowTitle(QStringLiteral("Liste:") + pfad);

  struct stat st {};
  const int fd = regulaerOeffnen(pfad, &st);
  if (fd < 0) return false;
  const auto groesse = static_cast<std::size_t>(st.st_size);
  Listeninhalt inhalt;
  // A size of 0 takes neither branch, as mmap() refuses a length of zero; `inhalt` then keeps the
  // format Keins and the function returns false.
  if (groesse > 0 && groesse <= kGanzLesenBis) {
    std::string bytes(groesse, '\0');
    std::size_t gelesen = 0;
    while (gelesen < groesse) {
      const ssize_t r = ::read(fd, bytes.data() + gelesen, groesse - gelesen);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      gelesen += static_cast<std::size_t>(r);
    }
    // If the file shrank or a read failed, the tail of the buffer still holds the zeros it was
    // filled with; cutting it keeps them from being decoded as records.
    bytes.resize(gelesen);
    inhalt = listeDekodieren(bytes);
  } else if (groesse > 0) {
    // A huge file is mapped rather than copied into memory; only its records are kept.
    void* karte = ::mmap(nullptr, groesse, PROT_READ, MAP_PRIVATE, fd, 0);
    // A failed mapping leaves `inhalt` at Keins and so ends in false as well. Decoding has to be
    // finished before munmap(), because the view points into the mapping.
    if (karte != MAP_FAILED) {
      inhalt = listeDekodieren(std::string_view(static_cast<const char*>(karte), groesse));
      ::munmap(karte, groesse);
    }
  }
  ::close(fd);
  // Only the format decides here: a list cut off in the middle still loads the records before the
  // break and returns true.
  if (inhalt.format == Listenformat::Keins) return false;

  fenster.modell().anhaengen(std::move(inhalt.saetze));
  return true;
}

}  // namespace dust
