// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/viewer/dateiansicht.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace dust {

namespace {

// Shows one file as a fitted picture, a message, or a page of text lines or hex rows. Everything
// turns on oben_, the first row in hex form or the byte offset of a display line in text form.
// Keys, wheel and scroll bar all end in setzeOben, which limits oben_, rereads the visible lines
// into zeilen_, matches the scroll bars and asks for a repaint; painting then uses only what was
// prepared. ladeDatei has to choose the form and create textzeilen_ before the lines can be built.
constexpr int kRand = 4;
// Scroll bars count in int, so longer ranges are squeezed into 2^30 positions. With a last page
// starting at byte 2^32, one slider position stands for 4 bytes.
constexpr uint64_t kSchieberMax = 1u << 30;
// Pictures bigger than this are not decoded; they show as hex dump.
constexpr uint64_t kBildMax = 512ull * 1024 * 1024;

// Maps a position in 0..von to 0..nach, rounding down: 3 of 4 becomes 7 of 10. An empty range
// gives 0 instead of a division by zero, and equal ranges return the value exactly. The long
// double keeps the product from overflowing 64 bits.
uint64_t skalieren(uint64_t wert, uint64_t von, uint64_t nach) {
  if (von == 0) return 0;
  if (von == nach) return wert;
  return static_cast<uint64_t>(static_cast<long double>(wert) * nach / von);
}

// Text formats that a picture reader would also claim: they are texts.
bool istTextbildformat(const QByteArray& format) {
  return format == "xbm" || format == "xpm" || format == "svg" || format == "svgz";
}

}  // namespace

Dateiansicht::Dateiansicht(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont schrift = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(schrift);
  // Called explicitly because setFont sends no FontChange event when the font stays the same, and
  // the column width would then remain 0.
  schriftPruefen();
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
  // Qt emits actionTriggered after moving the slider position but before taking it over as the
  // value, so the slot can still replace Qt's own step.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &Dateiansicht::schieberAktion);
}

Dateiansicht::~Dateiansicht() = default;

void Dateiansicht::schriftPruefen() {
  // The cached answers hold for one font only and are gathered anew by spaltengenau.
  gleichbreit_.clear();
  spaltenbreite_ = 0;
  const QFontMetricsF fm(font());
  const qreal breite = fm.horizontalAdvance(QLatin1Char('0'));
  // Fixed pitch as drawn: no kerning or ligatures change a run's advance.
  const QString probe = QStringLiteral("AVAWTo.fiffl-->==ij_ |");
  // The font's own claim is not enough. The whole probe must measure exactly its character count
  // times the width of '0'; a kerned "AV" or a joined "ffl" would change the sum and leave
  // spaltenbreite_ at 0.
  if (QFontInfo(font()).fixedPitch() && breite > 0 && fm.horizontalAdvance(probe) == breite * probe.size())
    spaltenbreite_ = breite;
}

// Tells whether character i of the line starts at exactly i times the column width, which
// paintEvent needs to draw only a section of it. Printable ASCII passes unmeasured; each other
// character is measured once per font and remembered. Surrogates fail, because two of them form
// one glyph and would upset the count. An empty line passes in a fixed-pitch font.
bool Dateiansicht::spaltengenau(const QString& zeile) {
  if (spaltenbreite_ <= 0) return false;
  const QFontMetricsF fm(font());
  for (const QChar c : zeile) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F) continue;
    auto it = gleichbreit_.constFind(u);
    if (it == gleichbreit_.constEnd())
      it = gleichbreit_.insert(u, !c.isSurrogate() && fm.inFont(c) && fm.horizontalAdvance(c) == spaltenbreite_);
    if (!*it) return false;
  }
  return true;
}

void Dateiansicht::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    schriftPruefen();
    // The widest line was measured in the old font, and neuAufbauen only ever raises this value.
    breiteste_ = 0;
    neuAufbauen();
    schieberAbgleichen();
    viewport()->update();
  }
}

uint64_t Dateiansicht::dateigroesse() const { return leser_ ? leser_->groesse() : 0; }

bool Dateiansicht::ladeDatei(const QByteArray& pfad) {
  // Textzeilen holds a reference to the reader, so it has to go before the reader is replaced.
  textzeilen_.reset();
  leser_ = std::make_unique<Dateileser>();
  bild_ = QImage();
  bildformat_.clear();
  skaliert_ = QPixmap();
  zeilen_.clear();
  meldung_.clear();
  oben_ = 0;
  breiteste_ = 0;
  // The cached last page is keyed by the number of visible lines alone, so a new file with the
  // same window height would otherwise inherit the old file's limit.
  maxObenFuerZeilen_ = -1;
  wahl_ = Formwahl{};

  if (!leser_->oeffnen(pfad)) {
    meldung_ = leser_->fehlertext();
    schieberAbgleichen();
    viewport()->update();
    return false;
  }
  const uint64_t groesse = leser_->groesse();
  const QByteArray probe = leser_->lesen(0, static_cast<std::size_t>(std::min<uint64_t>(groesse, kProbeGroesse)));

  bool istBild = false;
  if (groesse > 0 && groesse <= kBildMax) {
    // The picture reader reads through the open descriptor (no second open);
    // its moving the file position does not matter, the paged reader uses pread.
    QFile f;
    // DontCloseHandle leaves the descriptor to leser_, which goes on reading from it after f is
    // gone.
    if (f.open(leser_->deskriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) && f.seek(0)) {
      QImageReader leser(&f);
      leser.setDecideFormatFromContent(true);
      const QByteArray format = leser.format();
      if (!format.isEmpty() && !istTextbildformat(format)) {
        leser.setAutoTransform(true);
        bild_ = leser.read();
        // A recognised picture that fails to decode counts as no picture, so formWaehlen is told
        // so and the view does not stay blank.
        istBild = !bild_.isNull();
        if (istBild) bildformat_ = QString::fromLatin1(format).toUpper();
      }
    }
  }
  wahl_ = formWaehlen(std::string_view(probe.constData(), static_cast<std::size_t>(probe.size())), groesse, istBild);
  if (wahl_.form != Ansichtsform::Bild) bild_ = QImage();
  if (wahl_.form == Ansichtsform::Text) textzeilen_ = std::make_unique<Textzeilen>(*leser_, wahl_.kodierung);
  // Needed before neuAufbauen, which passes it to every hex row.
  stellen_ = offsetStellen(groesse);
  neuAufbauen();
  schieberAbgleichen();
  viewport()->update();
  return true;
}

int Dateiansicht::zeilenhoehe() const { return std::max(1, fontMetrics().lineSpacing()); }

// The margin is taken off at top and bottom: a viewport 208 pixels high with lines of 20 gives
// (208 - 8) / 20 = 10. Even a tiny viewport counts as one line, so paging and maxOben have
// something to work with.
int Dateiansicht::sichtbareZeilenzahl() const {
  return std::max(1, (viewport()->height() - 2 * kRand) / zeilenhoehe());
}

uint64_t Dateiansicht::obenOffset() const {
  return wahl_.form == Ansichtsform::Hex ? oben_ * 16 : oben_;
}

uint64_t Dateiansicht::maxOben() {
  if (!leser_ || !leser_->offen()) return 0;
  const uint64_t groesse = leser_->groesse();
  const int sichtbar = sichtbareZeilenzahl();
  if (wahl_.form == Ansichtsform::Hex) {
    // Rounds up so that a partly filled last row counts: 1000 bytes make 63 rows, and with 20
    // visible the last page starts at row 43.
    const uint64_t zeilen = (groesse + 15) / 16;
    return zeilen > static_cast<uint64_t>(sichtbar) ? zeilen - sichtbar : 0;
  }
  if (wahl_.form != Ansichtsform::Text || groesse == 0) return 0;
  // Walking back through the lines reads the file, so the result is kept until the number of
  // visible lines changes or ladeDatei or resizeEvent sets the key to -1.
  if (maxObenFuerZeilen_ != sichtbar) {
    // The last page: back from the last line by one page less one line.
    uint64_t s = textzeilen_->anfangVon(groesse - 1);
    for (int i = 1; i < sichtbar && s > 0; ++i) s = textzeilen_->vorige(s);
    maxObenCache_ = s;
    maxObenFuerZeilen_ = sichtbar;
  }
  return maxObenCache_;
}

uint64_t Dateiansicht::einheiten() const { return wahl_.form == Ansichtsform::Hex ? (dateigroesse() + 15) / 16 : dateigroesse(); }

// In text form the caller must pass the start of a display line; the limit from maxOben is itself
// one. The lines are rebuilt before the scroll bars are matched because rebuilding can raise
// breiteste_, which sets the horizontal range.
void Dateiansicht::setzeOben(uint64_t oben) {
  oben_ = std::min(oben, maxOben());
  neuAufbauen();
  schieberAbgleichen();
  viewport()->update();
}

void Dateiansicht::zeilenBlaettern(int64_t zeilen) {
  if (wahl_.form == Ansichtsform::Hex) {
    // oben_ is unsigned, so the comparison comes first: 3 rows down and 5 back stops at 0.
    // Otherwise the negative count wraps in the addition and still gives the right row, 10 and -3
    // making 7.
    if (zeilen < 0) setzeOben(oben_ > static_cast<uint64_t>(-zeilen) ? oben_ + zeilen : 0);
    else setzeOben(oben_ + static_cast<uint64_t>(zeilen));
    return;
  }
  if (wahl_.form != Ansichtsform::Text) return;
  const uint64_t grenze = maxOben();
  uint64_t s = oben_;
  // Text lines differ in length, so the way is walked line by line. The sign of zeilen lets only
  // one of the two loops run, and each stops at its end of the file.
  for (int64_t i = 0; i < zeilen && s < grenze; ++i) s = textzeilen_->naechste(s);
  for (int64_t i = 0; i > zeilen && s > 0; --i) s = textzeilen_->vorige(s);
  setzeOben(s);
}

// Pages overlap by one line: with 20 visible the view moves by 19, and one line stays on screen
// for orientation.
void Dateiansicht::seitenBlaettern(int seiten) { zeilenBlaettern(int64_t(seiten) * std::max(1, sichtbareZeilenzahl() - 1)); }

void Dateiansicht::zumAnfang() { setzeOben(0); }

void Dateiansicht::zumEnde() { setzeOben(maxOben()); }

void Dateiansicht::schieberNachOben(int wert) {
  const uint64_t grenze = maxOben();
  const uint64_t schieberMax = std::min(grenze, kSchieberMax);
  uint64_t ziel = skalieren(static_cast<uint64_t>(std::max(wert, 0)), schieberMax, grenze);
  // A scaled slider value usually falls inside a line, so it is moved back to that line's start.
  // The bottom position takes the limit directly, which makes the last page reachable despite
  // rounding.
  if (wahl_.form == Ansichtsform::Text && ziel > 0) ziel = ziel >= grenze ? grenze : textzeilen_->anfangVon(ziel);
  setzeOben(ziel);
}

void Dateiansicht::schieberAktion(int aktion) {
  QScrollBar* s = verticalScrollBar();
  switch (aktion) {
    case QAbstractSlider::SliderSingleStepAdd: zeilenBlaettern(1); break;
    case QAbstractSlider::SliderSingleStepSub: zeilenBlaettern(-1); break;
    case QAbstractSlider::SliderPageStepAdd: seitenBlaettern(1); break;
    case QAbstractSlider::SliderPageStepSub: seitenBlaettern(-1); break;
    case QAbstractSlider::SliderToMinimum: zumAnfang(); break;
    case QAbstractSlider::SliderToMaximum: zumEnde(); break;
    case QAbstractSlider::SliderMove: schieberNachOben(s->sliderPosition()); break;
    default: return;
  }
  // The slider follows the line actually shown, not the step it asked for.
  const uint64_t grenze = maxOben();
  s->setSliderPosition(static_cast<int>(skalieren(oben_, grenze, std::min(grenze, kSchieberMax))));
}

void Dateiansicht::schieberAbgleichen() {
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // Signals stay on: the scroll area shows and hides its bars by them. The
  // value changes this causes are ours and need no mapping back.
  const bool warIntern = intern_;
  // The former value is put back at the end. A nested call, such as from a resize when a bar
  // appears, thus leaves the flag set for the outer one.
  intern_ = true;
  const bool blaetterbar = wahl_.form == Ansichtsform::Hex || wahl_.form == Ansichtsform::Text;
  const uint64_t grenze = blaetterbar ? maxOben() : 0;
  const uint64_t schieberMax = std::min(grenze, kSchieberMax);
  v->setRange(0, static_cast<int>(schieberMax));
  // The handle's length shows the visible share of the file.
  const uint64_t alle = std::max<uint64_t>(einheiten(), 1);
  // Hex counts rows. Text counts bytes, taking the size of the last page for every page: a file of
  // 10000 bytes whose last page starts at 8000 shows 2000.
  const uint64_t sichtbar = wahl_.form == Ansichtsform::Hex ? sichtbareZeilenzahl()
                                                            : std::max<uint64_t>(1, alle - grenze);
  // The share is converted to slider units: 4096 visible bytes at a limit of 2^32 become 1024.
  // When everything fits on one page the scaling yields 0, which the clamp raises to 1.
  v->setPageStep(static_cast<int>(std::clamp<uint64_t>(skalieren(sichtbar, std::max<uint64_t>(grenze, 1), schieberMax), 1, kSchieberMax)));
  v->setSingleStep(1);
  // Set after the range, since Qt would cut the value to the old range.
  v->setValue(static_cast<int>(skalieren(oben_, grenze, schieberMax)));

  const int breite = blaetterbar ? breiteste_ + 2 * kRand : 0;
  h->setRange(0, std::max(0, breite - viewport()->width()));
  h->setPageStep(std::max(1, viewport()->width()));
  h->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')) * 4));
  intern_ = warIntern;
}

void Dateiansicht::neuAufbauen() {
  zeilen_.clear();
  spaltengenau_.clear();
  if (!leser_ || !leser_->offen()) return;
  const uint64_t groesse = leser_->groesse();
  // One line more than fits whole, to fill the cut-off strip at the bottom.
  const int anzahl = sichtbareZeilenzahl() + 1;
  const QFontMetrics fm = fontMetrics();
  if (wahl_.form == Ansichtsform::Hex) {
    for (int i = 0; i < anzahl; ++i) {
      const uint64_t offset = (oben_ + i) * 16;
      if (offset >= groesse) break;
      const QByteArray b = leser_->lesen(offset, 16);
      if (b.isEmpty()) break;
      zeilen_.append(hexZeile(offset, std::string_view(b.constData(), static_cast<std::size_t>(b.size())), stellen_));
    }
  } else if (wahl_.form == Ansichtsform::Text) {
    uint64_t s = oben_;
    for (int i = 0; i < anzahl && s < groesse; ++i) {
      const Textzeilen::Zeile z = textzeilen_->zeileAb(s);
      zeilen_.append(textDekodieren(z.bytes, wahl_.kodierung));
      // Without progress the same line would be repeated down the page.
      if (z.naechste <= s) break;
      s = z.naechste;
    }
  }
  // A line of equal columns is as wide as its columns; only others are measured.
  for (const QString& z : zeilen_) {
    const bool genau = spaltengenau(z);
    spaltengenau_.push_back(genau);
    const int breite = genau ? qRound(spaltenbreite_ * z.size()) : fm.horizontalAdvance(z);
    // The width only grows while scrolling, so the horizontal range does not shrink when long
    // lines leave the screen. Loading a file or changing the font starts it again at 0.
    breiteste_ = std::max(breiteste_, breite);
  }
}

void Dateiansicht::scrollContentsBy(int dx, int) {
  if (intern_) {
    viewport()->update();
    return;
  }
  // Vertical moves arrive through schieberAktion; a value set from elsewhere
  // (accessibility, a test) is followed here.
  const uint64_t grenze = maxOben();
  // After an ordinary action the bar already stands at this value and nothing moves. Mapping it
  // back regardless could land on another line in a large file, where many offsets share one
  // slider value.
  const int erwartet = static_cast<int>(skalieren(oben_, grenze, std::min(grenze, kSchieberMax)));
  if (verticalScrollBar()->value() != erwartet) schieberNachOben(verticalScrollBar()->value());
  if (dx != 0) viewport()->update();
}

void Dateiansicht::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  maxObenFuerZeilen_ = -1;
  if (!bild_.isNull()) {
    const QSize platz = viewport()->size() - QSize(2 * kRand, 2 * kRand);
    // Only pictures too large for the space inside the margins are reduced, smaller ones keep
    // their size: 800 × 600 in a space of 400 × 400 becomes 400 × 300. Scaling starts from the
    // full picture each time, so repeated resizing does not blur it.
    if (bild_.width() > platz.width() || bild_.height() > platz.height())
      skaliert_ = QPixmap::fromImage(bild_.scaled(platz.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
      skaliert_ = QPixmap::fromImage(bild_);
  }
  // A taller window lowers maxOben, so the present position is limited again and more lines are
  // read.
  setzeOben(oben_);
}

void Dateiansicht::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect flaeche = viewport()->rect();
  // Tested before the form, because after a failed load wahl_ holds its default, Hex.
  if (!meldung_.isEmpty() || wahl_.form == Ansichtsform::Leer) {
    p.setPen(palette().color(QPalette::Text));
    QFont f = QApplication::font();
    p.setFont(f);
    p.drawText(flaeche.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
               meldung_.isEmpty() ? QStringLiteral("Die Datei ist leer.") : meldung_);
    return;
  }
  if (wahl_.form == Ansichtsform::Bild) {
    if (skaliert_.isNull()) return;
    const QPoint ecke((flaeche.width() - skaliert_.width()) / 2, (flaeche.height() - skaliert_.height()) / 2);
    p.drawPixmap(ecke, skaliert_);
    return;
  }
  p.setPen(palette().color(QPalette::Text));
  p.setFont(font());
  const int lh = zeilenhoehe();
  const int x = kRand - horizontalScrollBar()->value();
  // drawText takes the baseline, hence the ascent below the margin.
  int y = kRand + fontMetrics().ascent();
  // Columns of a fixed-pitch line sit at multiples of the advance: draw only
  // those on screen (one more on each side for overhanging glyphs), at the
  // very position they have in the whole line.
  const qsizetype erste = spaltenbreite_ > 0 ? std::max<qsizetype>(0, qsizetype(-x / spaltenbreite_) - 1) : 0;
  const qsizetype anzahl = spaltenbreite_ > 0 ? qsizetype(flaeche.width() / spaltenbreite_) + 3 : 0;
  for (qsizetype i = 0; i < zeilen_.size(); ++i) {
    const QString& z = zeilen_[i];
    if (i < qsizetype(spaltengenau_.size()) && spaltengenau_[std::size_t(i)]) {
      if (erste < z.size()) p.drawText(QPointF(x + erste * spaltenbreite_, y), z.mid(erste, anzahl));
    } else {
      p.drawText(x, y, z);
    }
    y += lh;
  }
}

void Dateiansicht::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Down: zeilenBlaettern(1); break;
    case Qt::Key_Up: zeilenBlaettern(-1); break;
    case Qt::Key_PageDown:
    case Qt::Key_Space: seitenBlaettern(1); break;
    case Qt::Key_PageUp: seitenBlaettern(-1); break;
    case Qt::Key_Home: zumAnfang(); break;
    case Qt::Key_End: zumEnde(); break;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Other keys go to the base class, so that those it ignores, such as Escape, can reach the
    // dialog.
    default: QAbstractScrollArea::keyPressEvent(e); return;
  }
  e->accept();
}

void Dateiansicht::wheelEvent(QWheelEvent* e) {
  const QPoint winkel = e->angleDelta();
  if (winkel.y() != 0 && !(e->modifiers() & Qt::ShiftModifier)) {
    // Qt reports 120 for one notch; fine wheels send less, and the remainder is carried over.
    // Three turns of 50 make one step and leave 30. Turning away from the user is positive and has
    // to move towards the start, hence the minus sign below.
    radrest_ += winkel.y();
    const int schritte = radrest_ / 120;
    radrest_ %= 120;
    if (schritte != 0) zeilenBlaettern(-int64_t(schritte) * QApplication::wheelScrollLines());
  } else {
    // With Shift held, a purely vertical turn moves sideways; a notch of 120 shifts by 60 pixels.
    const int dx = winkel.x() != 0 ? winkel.x() : winkel.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - dx / 2);
  }
  e->accept();
}

}  // namespace dust
