/*
 * Decides which font families a manuscript may use and registers the shipped faces with Qt's font
 * database. Two fixed lists of shipped faces make the picker groups. Optional system fonts join
 * the writing group only when the installed families list them. supported_font maps any requested
 * name to a shipped spelling, an installed optional font or the default. load_fonts fills the
 * process-wide database and checks that every shipped family can then be found by name; it throws
 * UserError otherwise.
 */
#include "model/fonts.h"

#include "common/errors.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <QTextCharFormat>

#include <algorithm>

namespace ombrine {

namespace {

const QStringList WRITING_FAMILIES = { "EB Garamond", "Lora", "Libre Baskerville", "Crimson Text", "Merriweather",
    "Source Serif 4", "Noto Serif", "Inter", "Roboto", "Open Sans" };
const QStringList DISPLAY_FAMILIES = { "Cinzel", "Playfair Display", "Bebas Neue", "Abril Fatface", "Great Vibes",
    "Pacifico", "Caveat", "Permanent Marker", "Fredericka the Great", "Bungee" };

// An injected list takes precedence over the font database. Without a QGuiApplication the database
// is never queried and the result is empty, so no optional system font is offered.
QStringList system_families(const InstalledFamilies &families)
{
    if (families)
        return *families;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    return QFontDatabase::families();
}

// Case-insensitive lookup that returns the shipped spelling, e.g. "eb garamond" gives "EB
// Garamond". An empty result means the name is not shipped.
QString bundled_spelling(const QString &name)
{
    for (const QString &family : BUNDLED_FONT_FAMILIES) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    }
    return {};
}

} // namespace

// Defined after WRITING_FAMILIES and DISPLAY_FAMILIES in the same file, so both lists are already
// constructed when this concatenation runs during static initialisation.
const QStringList BUNDLED_FONT_FAMILIES = WRITING_FAMILIES + DISPLAY_FAMILIES;
const QStringList OPTIONAL_SYSTEM_FONTS = { "Times New Roman" };

// The output keeps the order and spelling of OPTIONAL_SYSTEM_FONTS, not the spelling the system
// reports.
QStringList available_system_fonts(const InstalledFamilies &families)
{
    const QStringList installed = system_families(families);
    QStringList out;
    for (const QString &font : OPTIONAL_SYSTEM_FONTS) {
        if (installed.contains(font, Qt::CaseInsensitive))
            out.append(font);
    }
    return out;
}

std::vector<FontGroup> font_groups(const InstalledFamilies &families)
{
    // Optional system fonts join only the writing group, after its ten shipped faces.
    return { { "Writing & Typesetting", WRITING_FAMILIES + available_system_fonts(families) },
        { "Display & Decorative", DISPLAY_FAMILIES } };
}

// Flattened picker order: writing faces, then available optional system fonts, then display faces.
QStringList available_font_families(const InstalledFamilies &families)
{
    QStringList out;
    for (const FontGroup &group : font_groups(families))
        out += group.families;
    return out;
}

QString supported_font(const QString &name, const InstalledFamilies &families)
{
    // Trimming first means " Lora " resolves to "Lora". An empty or unknown name ends at
    // DEFAULT_FONT.
    const QString trimmed = name.trimmed();
    // Shipped families are decided without asking the font database: capture
    // calls this for every fragment.
    if (const QString bundled = bundled_spelling(trimmed); !bundled.isEmpty())
        return bundled;
    for (const QString &font : available_system_fonts(families)) {
        if (font.compare(trimmed, Qt::CaseInsensitive) == 0)
            return font;
    }
    return DEFAULT_FONT;
}

// Qt 6.4 cannot switch off single OpenType features, but it drops ligatures
// for text with letter spacing set; 100 percent changes no advance and, unlike
// skipping shaping altogether, keeps kerning.
void disable_ligatures(QFont &font)
{
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
}

void disable_ligatures(QTextCharFormat &format)
{
    format.setFontLetterSpacingType(QFont::PercentageSpacing);
    format.setFontLetterSpacing(100);
}

QFont manuscript_font(const QString &family)
{
    // No families are injected here, so an optional system font is accepted only when the live
    // font database lists it.
    QFont font(supported_font(family));
    font.setFamilies({ font.family() });
    disable_ligatures(font);
    return font;
}

void load_fonts(const QString &fonts_dir)
{
    // The font database is process-wide; remember what was registered so a
    // second call adds nothing twice.
    static QSet<QString> registered;
    QStringList files;
    // Only the two spellings *.ttf and *.TTF are matched; other file types are never registered.
    QDirIterator it(fonts_dir, { "*.ttf", "*.TTF" }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QFileInfo(it.next()).absoluteFilePath());
    // Sorting fixes the registration order, so the file named in a refusal error is the same on
    // every run.
    files.sort();
    for (const QString &file : files) {
        if (registered.contains(file))
            continue;
        // Files registered before a refusal stay in `registered`, so a later call skips them and
        // retries from the refused file.
        if (QFontDatabase::addApplicationFont(file) < 0)
            throw UserError("Unable to load bundled font: " + QFileInfo(file).fileName().toStdString());
        registered.insert(file);
    }
    const QStringList installed = QFontDatabase::families();
    QStringList missing;
    for (const QString &family : BUNDLED_FONT_FAMILIES) {
        if (!installed.contains(family, Qt::CaseInsensitive))
            missing.append(family);
    }
    if (!missing.isEmpty()) {
        // Sorted so the message lists missing families alphabetically, independent of picker
        // order.
        std::sort(missing.begin(), missing.end());
        throw UserError("Bundled fonts missing: " + missing.join(", ").toStdString() + ". Restore assets/fonts.");
    }
}

} // namespace ombrine
