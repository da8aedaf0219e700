/*
 * Builds the text and the diagnostic facts of a problem report. collect_diagnostics produces one
 * value for each DIAGNOSTIC_KEYS entry, in the same order, taken from the operating system,
 * compiler, Qt and primary screen. format_report lays those facts, the area and the two
 * descriptions out as plain lines, followed by the privacy notice. diagnostics_json and
 * diagnostics_from_json carry the facts through the draft's JSON map, and the second restores
 * display order and drops unknown keys.
 */
#include "help/feedback_report.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QtGlobal>

#include <sys/utsname.h>
#ifdef __GLIBC__
#include <gnu/libc-version.h>
#endif

namespace ombrine {

const char *const PRIVACY = "Your manuscript text is not included in diagnostic information. Only descriptions you "
                            "enter here are added to the report. Do not paste private writing.";

// These are the only values draft_from_json accepts for a draft's area.
const QStringList REPORT_AREAS = { QStringLiteral("Writing / Editor"), QStringLiteral("Formatting"),
    QStringLiteral("File / Open / Save"), QStringLiteral("Export"), QStringLiteral("Appearance / Interface"),
    QStringLiteral("Performance"), QStringLiteral("Help System"), QStringLiteral("Other") };

// collect_diagnostics pairs values with these labels by index, so reordering this list without
// changing it too attaches values to the wrong labels.
const QStringList DIAGNOSTIC_KEYS = { QStringLiteral("Ombrine version"), QStringLiteral("Timestamp (UTC)"),
    QStringLiteral("Operating system"), QStringLiteral("Runtime"), QStringLiteral("GUI"),
    QStringLiteral("Architecture"), QStringLiteral("Theme"), QStringLiteral("Screen"), QStringLiteral("Startup mode") };

namespace {

QString operating_system()
{
    struct utsname names
    {
    };
    // When uname fails, Qt's product name is used instead.
    if (uname(&names) != 0)
        return QSysInfo::prettyProductName();
    // Kernel name, release and build string, separated by spaces.
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
            QString::fromLocal8Bit(names.version));
}

QString runtime()
{
    QString text;
#if defined(__clang__)
    // Clang is tested first because it also defines __GNUC__.
    text = QStringLiteral("C++20, clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
    text = QStringLiteral("C++20, GCC ") + QStringLiteral(__VERSION__);
#else
    text = QStringLiteral("C++20");
#endif
#ifdef __GLIBC__
    // The C library version is read at run time, not at build time.
    text += QStringLiteral(", glibc ") + QString::fromLatin1(gnu_get_libc_version());
#endif
    return text;
}

QString screen()
{
    // With no application, or a non-GUI one, qobject_cast yields null and the fact reads
    // "Unavailable".
    const QScreen *primary
        = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!primary)
        return QStringLiteral("Unavailable");
    const QSize size = primary->size();
    // A 1920 by 1080 screen at ratio 2 gives "1920 × 1080; scale 2". The shortest format avoids
    // trailing zeros.
    return QStringLiteral("%1 × %2; scale %3")
        .arg(size.width())
        .arg(size.height())
        .arg(QString::number(primary->devicePixelRatio(), 'g', QLocale::FloatingPointShortest));
}

} // namespace

Diagnostics collect_diagnostics(const QString &theme, bool night, bool packaged)
{
    // Any other theme name, such as "Sepia", is shown as System.
    const QString shown_theme
        = theme == QStringLiteral("Light") || theme == QStringLiteral("Dark") ? theme : QStringLiteral("System");
    // The GUI fact gives both the Qt version built against and the one loaded at run time, which
    // differ when the program runs on another Qt library. Architecture is the pointer width, for
    // example "64-bit".
    return {
        { DIAGNOSTIC_KEYS[0], QStringLiteral("0.1.0") },
        { DIAGNOSTIC_KEYS[1], QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        { DIAGNOSTIC_KEYS[2], operating_system() },
        { DIAGNOSTIC_KEYS[3], runtime() },
        { DIAGNOSTIC_KEYS[4],
            QStringLiteral("Qt Widgets (built with Qt %1); Qt %2")
                .arg(QLatin1String(QT_VERSION_STR), QLatin1String(qVersion())) },
        { DIAGNOSTIC_KEYS[5], QStringLiteral("%1-bit").arg(QSysInfo::WordSize) },
        { DIAGNOSTIC_KEYS[6],
            shown_theme + QStringLiteral("; night mode ") + (night ? QStringLiteral("on") : QStringLiteral("off")) },
        { DIAGNOSTIC_KEYS[7], screen() },
        { DIAGNOSTIC_KEYS[8], packaged ? QStringLiteral("Packaged") : QStringLiteral("Source") },
    };
}

QString format_report(
    const QString &area, const QString &trying, const QString &happened, const std::optional<Diagnostics> &diagnostics)
{
    QStringList lines { QStringLiteral("OMBRINE PROBLEM REPORT"), QString() };
    // nullopt, used when the writer leaves diagnostics out, prints one notice line. An empty
    // vector prints no diagnostic lines at all.
    if (diagnostics) {
        for (const auto &[key, value] : *diagnostics)
            lines << key + QStringLiteral(": ") + value;
    } else {
        lines << QStringLiteral("Diagnostics not included.");
    }
    // These sections always follow, even when the descriptions are empty.
    lines << QString() << QStringLiteral("Area: ") + area << QString() << QStringLiteral("What I was trying to do:")
          << trying << QString() << QStringLiteral("What happened:") << happened << QString()
          << QStringLiteral("Recent errors: Not collected. Existing logs may contain private information.") << QString()
          << QStringLiteral("Privacy:") << QString::fromUtf8(PRIVACY)
          << QStringLiteral("No document, notes, comments, files or screenshots were attached automatically.");
    // Lines are joined with '\n' and there is no trailing newline.
    return lines.join(QLatin1Char('\n'));
}

Diagnostics diagnostics_from_json(const Json &facts)
{
    Diagnostics out;
    // Anything other than an object yields no facts.
    if (!facts.is_object())
        return out;
    // Looping over DIAGNOSTIC_KEYS instead of the map gives display order and drops unknown keys.
    // Missing or non-string facts are skipped.
    for (const QString &key : DIAGNOSTIC_KEYS) {
        const auto found = facts.find(key.toStdString());
        if (found != facts.end() && found->is_string())
            out.emplace_back(key, QString::fromStdString(found->get<std::string>()));
    }
    return out;
}

Json diagnostics_json(const Diagnostics &facts)
{
    Json out = Json::object();
    // When two facts share a key, the later one overwrites the earlier.
    for (const auto &[key, value] : facts)
        out[key.toStdString()] = value.toStdString();
    return out;
}

} // namespace ombrine
