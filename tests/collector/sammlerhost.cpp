#include "tests/collector/sammlerhost.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dustlib.h"

namespace dust::test {
namespace {

SammlerHost& als(void* host) { return *static_cast<SammlerHost*>(host); }

const char* stringText(void*, const void* s) { return static_cast<const HostString*>(s)->text.c_str(); }

void arrayBounds(void* host, const void*, int dim, int16_t* unten, int16_t* oben) {
  EXPECT_EQ(dim, 1);
  *unten = als(host).unten;
  *oben = als(host).oben;
}

void storeRecord(void* host, void*, int32_t k, const DustRecord* r) {
  SammlerHost& h = als(host);
  const int kapazitaet = h.oben - h.unten + 1;
  EXPECT_GE(k, 1);
  EXPECT_LE(k, kapazitaet);
  Dateisatz d;
  d.Name.assign(r->name, r->name_len);
  d.Pfad.assign(r->dir, r->dir_len);
  d.Groesse = r->size;
  d.Datum.assign(r->datum, 8);
  d.Uhrzeit.assign(r->uhrzeit, 5);
  EXPECT_EQ(h.elemente.count(k), 0u) << "element written twice: " << k;
  h.elemente[k] = d;
  h.reihenfolge.push_back(k);
  h.ereignisse.push_back("S:" + std::to_string(k));
}

void setText(void* host, void* control, const char* text) {
  SammlerHost& h = als(host);
  auto* anzeige = static_cast<Anzeige*>(control);
  anzeige->texte.emplace_back(text);
  h.ereignisse.push_back((anzeige == &h.pfadAnzeige ? "P:" : "Z:") + std::string(text));
  if (h.beimText) h.beimText(*anzeige, text);
}

const DustfileFunktionen& funktionen() {
  std::string fehler;
  const DustfileFunktionen* f = dustfileLaden(fehler);
  if (f == nullptr) {
    ADD_FAILURE() << fehler;
    std::abort();
  }
  return *f;
}

// Removes `name` below the directory `fd`, whatever its mode or depth.
void entfernen(int fd, const char* name) {
  struct stat st {};
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    fchmodat(fd, name, 0700, 0);
    const int unter = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (unter >= 0) {
      std::vector<std::string> namen;
      if (DIR* d = fdopendir(dup(unter))) {
        while (dirent* e = readdir(d))
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) namen.emplace_back(e->d_name);
        closedir(d);
      }
      for (const std::string& n : namen) entfernen(unter, n.c_str());
      close(unter);
    }
    unlinkat(fd, name, AT_REMOVEDIR);
  } else {
    unlinkat(fd, name, 0);
  }
}

}  // namespace

const DustHostServices SammlerHost::dienste{stringText, arrayBounds, storeRecord, setText};

DustGetFilesFn SammlerHost::getFiles() { return funktionen().GetFiles; }
DustCancelGetFilesFn SammlerHost::cancelGetFiles() { return funktionen().CancelGetFiles; }

int16_t SammlerHost::lauf(const std::string& start, const std::string& muster, int16_t startCount, uint64_t* summe) {
  HostString s{start}, m{muster};
  uint64_t eigeneSumme = 0;
  int feld = 0;  // the host array itself is only an address to the collector
  return getFiles()(&dienste, this, &s, &feld, &m, &pfadAnzeige, &zahlAnzeige, startCount,
                    summe ? summe : &eigeneSumme);
}

std::vector<Dateisatz> SammlerHost::saetze() const {
  std::vector<Dateisatz> v;
  for (const auto& [k, d] : elemente) v.push_back(d);
  return v;
}

std::vector<std::string> SammlerHost::namen() const {
  std::vector<std::string> v;
  for (const auto& [k, d] : elemente) v.push_back(d.Name);
  return v;
}

Baum::Baum() {
  char vorlage[] = "/tmp/dustfile-test-XXXXXX";
  const char* p = mkdtemp(vorlage);
  if (p == nullptr) std::abort();
  wurzel_ = p;
  chmod(p, 0755);  // a walk under another user must reach it
}

Baum::~Baum() {
  const std::size_t schnitt = wurzel_.rfind('/');
  const int fd = open(wurzel_.substr(0, schnitt).c_str(), O_RDONLY | O_DIRECTORY);
  entfernen(fd, wurzel_.c_str() + schnitt + 1);
  close(fd);
}

void Baum::verzeichnis(const std::string& relativ) const { ASSERT_EQ(mkdir(pfad(relativ).c_str(), 0755), 0) << relativ; }

void Baum::datei(const std::string& relativ, std::size_t groesse) const {
  const int fd = open(pfad(relativ).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << relativ;
  const std::string inhalt(groesse, 'x');
  ASSERT_EQ(write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(groesse));
  close(fd);
}

void Baum::link(const std::string& relativ, const std::string& ziel) const {
  ASSERT_EQ(symlink(ziel.c_str(), pfad(relativ).c_str()), 0) << relativ;
}

}  // namespace dust::test
