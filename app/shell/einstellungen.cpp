// Placeholder settings until the profile reader lands: defaults only.
#include "app/shell/einstellungen.h"

namespace dust {
// Answers every query with the caller's default and stores nothing, so a value passed to
// IniSchreiben is not seen by a later IniLesen, and IniZahl converts the default text.
QString IniLesen(const QString&, const QString&, const QString& vorgabe) { return vorgabe; }
void IniSchreiben(const QString&, const QString&, const QString&) {}
long IniZahlAusText(const QString& text) { return text.trimmed().toLong(); }
long IniZahl(const QString& a, const QString& s, const QString& v) { return IniZahlAusText(IniLesen(a, s, v)); }
QString einstellungsdatei() { return {}; }
void setzeEinstellungsdatei(const QString&) {}
void EinstellungenLaden() {}
void EinstellungenSpeichern() {}
}  // namespace dust
