#ifndef QUILLMERE_TRAY_LANGUAGECAPTION_H
#define QUILLMERE_TRAY_LANGUAGECAPTION_H

#include <QString>

// The language code of a program catalogue's file name: what lies between its first
// "_" and its last "." ("quillmere_pt_BR.qm" gives "pt_BR").
QString languageCodeOf(const QString &catalogueName);

// The caption of a language entry: the name the catalogue in folder gives its own
// language, else "English" for "en", else the code itself.
QString languageCaptionOf(const QString &folder, const QString &catalogueName);

#endif
