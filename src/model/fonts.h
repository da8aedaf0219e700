#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTextCharFormat;

namespace ombrine {

// The twenty families shipped under assets/fonts, in picker order: the ten
// writing faces, then the ten display faces.
extern const QStringList BUNDLED_FONT_FAMILIES;
inline constexpr const char *DEFAULT_FONT = "EB Garamond";
// Offered only where the system lists them.
extern const QStringList OPTIONAL_SYSTEM_FONTS;

struct FontGroup
{
    QString title;
    QStringList families;
};

// Every function taking `families` means the installed system families; when
// not given they come from the font database (empty without a GUI application).
using InstalledFamilies = std::optional<QStringList>;

QStringList available_system_fonts(const InstalledFamilies &families = {});
std::vector<FontGroup> font_groups(const InstalledFamilies &families = {});
QStringList available_font_families(const InstalledFamilies &families = {});

// The family to use for `name`: a shipped family (in its canonical spelling),
// an installed optional system font, or DEFAULT_FONT for anything else.
QString supported_font(const QString &name, const InstalledFamilies &families = {});

// Ligatures off. Qt 6.4 cannot switch single OpenType features, and a ligature
// glyph breaks text extraction from PDFs ("office" reads "o ce"), so these
// fonts skip shaping for scripts that do not need it.
void disable_ligatures(QFont &font);
void disable_ligatures(QTextCharFormat &format);
QFont manuscript_font(const QString &family);

// Registers every *.ttf under `fonts_dir` (recursively) with the application
// font database. Throws UserError naming the first file Qt refuses, or the
// shipped families still missing afterwards. Safe to call more than once.
void load_fonts(const QString &fonts_dir);

} // namespace ombrine
