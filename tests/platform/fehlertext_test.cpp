// SPDX-License-Identifier: GPL-3.0-or-later
// System error texts: German for the errors of file operations, in any locale.
#include "platform/fehlertext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/common/meldung.h"

namespace dust {
namespace {

// Runs with the C locale, where libc speaks English, and restores the old one.
class InCLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* alt = std::setlocale(LC_ALL, nullptr)) alt_ = alt;
    std::setlocale(LC_ALL, "C");
  }
  void TearDown() override { std::setlocale(LC_ALL, alt_.c_str()); }

 private:
  std::string alt_ = "C";
};

using Fehlertext = InCLocale;

TEST_F(Fehlertext, DateifehlerSindDeutsch) {
  struct Fall {
    int nummer;
    const char* text;  // nullptr: any German text of its own
  };
  const Fall faelle[] = {
      {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
      {EACCES, "Zugriff verweigert"},
      {ENOSPC, "Kein Platz mehr auf dem Datenträger"},
      {EPERM, "Vorgang nicht erlaubt"},
      {ELOOP, "Zu viele Ebenen symbolischer Verknüpfungen"},
      {EISDIR, "Ist ein Verzeichnis"},
      {ENOTDIR, "Ist kein Verzeichnis"},
      {EROFS, "Schreibgeschütztes Dateisystem"},
      {EIO, "Ein-/Ausgabefehler"},
  };
  // And the rest a file operation may return, each with a German text of its own.
  const int weitere[] = {EDQUOT,    ENAMETOOLONG, EBUSY,   EXDEV,       EOPNOTSUPP, ENOTSUP,   EINVAL,
                         EMFILE,    ENFILE,       ETXTBSY, EEXIST,      ENOTEMPTY,  EFBIG,     ENXIO,
                         ENODEV,    ESTALE,       EAGAIN,  EWOULDBLOCK, ENOMEM,     ETIMEDOUT, EMLINK,
                         EOVERFLOW, ENOMEDIUM,    EUCLEAN, ENOTCONN,    EBADF,      EINTR,     ENOLCK};
  std::vector<Fall> alle(std::begin(faelle), std::end(faelle));
  for (const int nummer : weitere) alle.push_back({nummer, nullptr});
  std::set<std::string> gesehen;
  for (const Fall& f : alle) {
    const char* deutsch = deutscherFehlertext(f.nummer);
    ASSERT_NE(deutsch, nullptr) << f.nummer;
    const std::string text = fehlertext(f.nummer);
    EXPECT_EQ(text, deutsch);
    if (f.text) {
      EXPECT_EQ(text, f.text);
    }
    EXPECT_NE(text, std::generic_category().message(f.nummer)) << "still libc's English: " << text;
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), ' ');
    EXPECT_NE(text.back(), '.');
    // Aliases aside, no two errors share a text.
    if (f.nummer != EWOULDBLOCK && f.nummer != ENOTSUP) {
      EXPECT_TRUE(gesehen.insert(text).second) << text;
    }
  }
  // What the message boxes show, umlauts and all.
  EXPECT_EQ(systemFehlertext(ENOSPC), QStringLiteral("Kein Platz mehr auf dem Datenträger"));
  EXPECT_EQ(systemFehlertext(ELOOP), QStringLiteral("Zu viele Ebenen symbolischer Verknüpfungen"));
}

TEST_F(Fehlertext, DerRestIstDerTextDesSystems) {
  // Errors no file operation returns keep the system's own text.
  for (const int nummer : {ECHILD, ESRCH, ENOTSOCK, EADDRINUSE}) {
    EXPECT_EQ(deutscherFehlertext(nummer), nullptr) << nummer;
    EXPECT_EQ(fehlertext(nummer), std::generic_category().message(nummer));
    EXPECT_EQ(systemFehlertext(nummer), QString::fromLocal8Bit(std::generic_category().message(nummer)));
  }
  // A number the system does not know is said in German, too.
  EXPECT_EQ(fehlertext(4000), "Unbekannter Fehler 4000");
  EXPECT_EQ(fehlertext(-5), "Unbekannter Fehler -5");
  EXPECT_EQ(systemFehlertext(4000), QStringLiteral("Unbekannter Fehler 4000"));
}

}  // namespace
}  // namespace dust
