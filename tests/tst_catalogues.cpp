/*
 * Checks the program's embedded resources and translation catalogues. It covers resource listings,
 * icon sizes and transparency, compressed documentation reporting its full size, the structure of
 * each documentation page, and the form of the licence RTF files. It also checks the plural forms
 * of the English and French catalogues, French typography and wording in the XML translation
 * source, and the toolkit's French catalogue. Each slot reads resources directly through QFile,
 * QImage, QResource, QTranslator or QXmlStreamReader. The two catalogue slots install a
 * translator, check it and remove it again, so later translate calls see none.
 */
#include <QtTest>

#include <QImage>
#include <QResource>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// Returns an empty array when the file cannot be opened, so a missing resource fails the later
// content checks rather than stopping here.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The plural entries: context, source, form for one, form for other counts (English).
struct Plural
{
    const char *context;
    const char *source;
    const char *one;
    const char *other;
};

// English takes the singular only for 1, so n = 0 gives "0 files deleted from recycle bin.".
const Plural englishPlurals[] = {
    {"mainWindow", "%n file(s) deleted from recycle bin.", "%n file deleted from recycle bin.",
     "%n files deleted from recycle bin."},
    {"mainWindow", "%n temporary file(s) deleted.", "%n temporary file deleted.", "%n temporary files deleted."},
    {"optionsWindow", "%n file(s) deleted from recycle bin.", "%n file deleted from recycle bin.",
     "%n files deleted from recycle bin."},
    {"optionsWindow", "%n temporary file(s) deleted.", "%n temporary file deleted.", "%n temporary files deleted."},
    {"statsWindow", "%n byte(s)", "%n byte", "%n bytes"},
    {"statsWindow", "%n file(s) deleted for", "%n file deleted for", "%n files deleted for"},
};

// French takes the singular for 0 and 1, so n = 0 gives "0 fichier supprimé de la corbeille.".
const Plural frenchPlurals[] = {
    {"mainWindow", "%n file(s) deleted from recycle bin.", "%n fichier supprimé de la corbeille.",
     "%n fichiers supprimés de la corbeille."},
    {"optionsWindow", "%n file(s) deleted from recycle bin.", "%n fichier supprimé de la corbeille.",
     "%n fichiers supprimés de la corbeille."},
    {"mainWindow", "%n temporary file(s) deleted.", "%n fichier temporaire supprimé.",
     "%n fichiers temporaires supprimés."},
    {"optionsWindow", "%n temporary file(s) deleted.", "%n fichier temporaire supprimé.",
     "%n fichiers temporaires supprimés."},
    {"statsWindow", "%n byte(s)", "%n octet", "%n octets"},
    {"statsWindow", "%n file(s) deleted for", "%n fichier supprimé pour", "%n fichiers supprimés pour"},
};

// The comment of the language-name entry. A translator matches an entry by context, source and
// this comment together, so it must be passed verbatim.
const char languageComment[] = "Name of the language sets in this translation file (in native language: do not "
                               "translate, but put the name of the language; example: Français for french language).";

} // namespace

class TestCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void listingsFindCataloguesAndDocumentsByPattern()
    {
        const QDir::Filters files = QDir::Files;
        // Listings are sorted by name, so each expected list is in alphabetical order.
        QCOMPARE(QDir(QStringLiteral(":/translations")).entryList({"quillmere_*.qm"}, files, QDir::Name),
                 (QStringList{"quillmere_en.qm", "quillmere_fr.qm"}));
        QCOMPARE(QDir(QStringLiteral(":/")).entryList({"licence*.rtf"}, files, QDir::Name),
                 (QStringList{"licence_en.rtf", "licence_fr.rtf"}));
        QCOMPARE(QDir(QStringLiteral(":/")).entryList({"documentation*.html"}, files, QDir::Name),
                 (QStringList{"documentation_en.html", "documentation_fr.html"}));
        QVERIFY(QFile::exists(QStringLiteral(":/translations/qt_fr.qm")));
    }

    void iconsHaveTheirSizesAndTransparency_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::newRow("emblem") << ":/mainPicture.png" << 256;
        // Resource paths are built from the row name, so each row's name is the icon file's base
        // name.
        for (const char *name : {"icon16blue", "icon16green"})
            QTest::newRow(name) << QStringLiteral(":/%1.png").arg(QLatin1String(name)) << 16;
        for (const char *name : {"statusIcon", "restartIcon", "pauseIcon", "analysis", "languageIcon", "configIcon",
                                 "helpIcon", "licenseIcon", "exitIcon"})
            QTest::newRow(name) << QStringLiteral(":/%1.png").arg(QLatin1String(name)) << 32;
    }

    void iconsHaveTheirSizesAndTransparency()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        const QImage image(path);
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
        // The top-left pixel must be fully transparent, not merely the format able to hold alpha.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // a transparent corner
    }

    void compressedDocumentReportsItsFullSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("en") << ":/documentation_en.html";
        QTest::newRow("fr") << ":/documentation_fr.html";
    }

    void compressedDocumentReportsItsFullSize()
    {
        QFETCH(QString, path);
        // The size check below only means something for a compressed resource, so compression is
        // required first.
        QVERIFY(QResource(path).compressionAlgorithm() != QResource::NoCompression);
        QFile file(path);
        const qint64 size = file.size();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // file.size() was taken before opening. Matching it to the bytes actually read shows the
        // resource reports its uncompressed length.
        QCOMPARE(qint64(file.readAll().size()), size);
    }

    // Each page: well-formed XHTML with its own style sheet and no image; every entry
    // of the contents leads to a section, and every section leads back to the contents.
    void documentationPagesHoldTheirStructure_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << ":/documentation_en.html"
                            << "en";
        QTest::newRow("fr") << ":/documentation_fr.html"
                            << "fr";
    }

    void documentationPagesHoldTheirStructure()
    {
        QFETCH(QString, path);
        QFETCH(QString, language);
        const QByteArray page = contents(path);
        // Checked on the raw bytes before parsing: the XHTML 1.0 Transitional doctype and a UTF-8
        // charset declaration.
        QVERIFY(page.contains("-//W3C//DTD XHTML 1.0 Transitional//EN"));
        QVERIFY(page.contains("charset=UTF-8"));

        QXmlStreamReader xml(page);
        QStringList ids, contentsLinks;
        int backLinks = 0, styles = 0, images = 0, sections = 0;
        bool inContents = false;
        // One pass over every token. inContents is set at the start of an ol with class contents
        // and cleared at any closing ol, so only links inside that list count as contents entries.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("ol"))
                inContents = false;
            if (!xml.isStartElement())
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == QLatin1String("html")) {
                QCOMPARE(attributes.value("lang").toString(), language);
                // Both the plain lang attribute and xml:lang must equal the row's language.
                QCOMPARE(attributes.value("http://www.w3.org/XML/1998/namespace", "lang").toString(), language);
            }
            if (attributes.hasAttribute("id"))
                ids << attributes.value("id").toString();
            if (xml.name() == QLatin1String("h2"))
                ++sections;
            if (xml.name() == QLatin1String("ol") && attributes.value("class") == QLatin1String("contents"))
                inContents = true;
            if (xml.name() == QLatin1String("style"))
                ++styles;
            if (xml.name() == QLatin1String("img"))
                ++images;
            if (xml.name() == QLatin1String("a")) {
                const QString href = attributes.value("href").toString();
                // mid(1) drops the leading '#', so "#s1" becomes "s1" and is looked up among the
                // collected ids.
                if (inContents)
                    contentsLinks << href.mid(1);
                else if (href == QLatin1String("#contents"))
                    ++backLinks;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(styles, 1);
        QCOMPARE(images, 0);
        // Nine contents entries, each naming an id on the page.
        QCOMPARE(contentsLinks.size(), 9);
        for (const QString &target : contentsLinks)
            QVERIFY2(ids.contains(target), qPrintable(target));
        // One h2 more than the entries, and one link back to #contents per entry.
        QCOMPARE(sections, 1 + 9);
        QCOMPARE(backLinks, 9);
    }

    void licencesAreCodePage1252RtfWithOneFont_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("accent");
        QTest::newRow("en") << ":/licence_en.rtf" << QByteArray("\\'a9");
        QTest::newRow("fr") << ":/licence_fr.rtf" << QByteArray("\\'e9");
    }

    void licencesAreCodePage1252RtfWithOneFont()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, accent);
        const QByteArray rtf = contents(path);
        // The header must declare ANSI with code page 1252.
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        QVERIFY(rtf.trimmed().endsWith('}'));
        // Exactly one font-table entry, matched as "{\f" followed by a digit.
        QCOMPARE(QString::fromLatin1(rtf).count(QRegularExpression(QStringLiteral("\\{\\\\f\\d"))), 1);
        QVERIFY(rtf.contains("\\fmodern"));
        QVERIFY(rtf.contains(accent));
        // Every byte must be 7-bit, so accented letters can appear only as escapes such as the
        // row's accent.
        for (const char byte : rtf)
            QVERIFY(uchar(byte) < 0x80);
        // Equal brace counts; this does not check that the braces are in a valid order.
        QCOMPARE(rtf.count('{'), rtf.count('}'));
    }

    void englishCatalogueHoldsOnlyThePluralForms()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("quillmere_en"), QStringLiteral(":/translations")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        for (const Plural &plural : englishPlurals) {
            // 0, 1 and 2 cover both English forms.
            for (int n : {0, 1, 2}) {
                const QString expected =
                    QString::fromUtf8(n == 1 ? plural.one : plural.other).replace("%n", QString::number(n));
                QCOMPARE(QCoreApplication::translate(plural.context, plural.source, nullptr, n), expected);
            }
        }
        // No language name: the menu falls back to "English" for this one.
        QCOMPARE(translator.translate("Language Sub-Menu", "English", languageComment), QString());
        // No translation for an ordinary text either, since the English catalogue holds only the
        // plural forms.
        QCOMPARE(translator.translate("mainWindow", "Statistics"), QString());
        QCoreApplication::removeTranslator(&translator);
    }

    void frenchCatalogueNamesItsLanguageAndCountsZeroAsOne()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("quillmere_fr"), QStringLiteral(":/translations")));
        // Checked on the translator itself, before it is installed.
        QCOMPARE(translator.translate("Language Sub-Menu", "English", languageComment), QStringLiteral("Français"));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        for (const Plural &plural : frenchPlurals) {
            for (int n : {0, 1, 2, 5}) {
                const QString expected =
                    QString::fromUtf8(n <= 1 ? plural.one : plural.other).replace("%n", QString::number(n));
                QCOMPARE(QCoreApplication::translate(plural.context, plural.source, nullptr, n), expected);
            }
        }
        QCoreApplication::removeTranslator(&translator);
    }

    // French sets a no-break space before a closing ":", "?", "!" or ";" (the line must not break
    // before the sign), and one verb, "supprimer", says "delete" everywhere.
    void frenchTextsKeepTheirTypographyAndOneVerbForDeleting()
    {
        // The XML translation source named by the build-time macro, not the compiled catalogue, so
        // every translated text can be inspected.
        QFile file(QStringLiteral(QUILLMERE_FRENCH_CATALOGUE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A sign ends a phrase when a space, a tag or the end of the text follows: "mailto:" does not.
        const QRegularExpression closingSign(QStringLiteral("[:?!;](?=[\\s<]|$)"));
        const QRegularExpression otherVerb(QStringLiteral("détrui|effac"), QRegularExpression::CaseInsensitiveOption);
        QStringList faults;
        QString source;
        // counted follows the numerus attribute of the current message. source keeps the latest
        // source text, so each translation is checked against its own message.
        bool counted = false;
        int texts = 0;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("message"))
                counted = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            // A counted message keeps its forms in numerusform elements inside its translation.
            if (xml.name() != QLatin1String(counted ? "numerusform" : "translation"))
                continue;
            const QString text = xml.readElementText();
            ++texts;
            QRegularExpressionMatchIterator signs = closingSign.globalMatch(text);
            while (signs.hasNext()) {
                const int at = signs.next().capturedStart();
                if (at < 2 || text.at(at - 1) != QChar(0x00a0) || text.at(at - 2).isSpace())
                    faults << QStringLiteral("no single no-break space before \"%1\" in: %2").arg(text.at(at), text);
            }
            // A forbidden verb is reported first. Only otherwise does a source mentioning delete
            // require a form of supprimer.
            if (text.contains(otherVerb))
                faults << QStringLiteral("\"détruire\" or \"effacer\" in: %1").arg(text);
            else if (source.contains(QLatin1String("delete"), Qt::CaseInsensitive) &&
                     !text.contains(QLatin1String("supprim"), Qt::CaseInsensitive))
                faults << QStringLiteral("\"%1\" is not translated with \"supprimer\": %2").arg(source, text);
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Guards against an empty or mismatched file passing with no faults.
        QVERIFY(texts > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void toolkitCatalogueExistsForFrenchOnly()
    {
        QTranslator french;
        QVERIFY(french.load(QStringLiteral("qt_fr"), QStringLiteral(":/translations")));
        // Two known toolkit strings confirm the French file is the toolkit's catalogue.
        QCOMPARE(french.translate("QPlatformTheme", "&Yes"), QStringLiteral("&Oui"));
        QCOMPARE(french.translate("QPlatformTheme", "&No"), QStringLiteral("&Non"));
        QTranslator english;
        // There is no English toolkit catalogue, so loading it must fail.
        QVERIFY(!english.load(QStringLiteral("qt_en"), QStringLiteral(":/translations")));
    }
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
