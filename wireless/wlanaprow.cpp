/*
 * Joins HTML pieces in display order: strength drawing, lock and name, then the connected mark.
 */
#include "wlanaprow.h"

#include "accesspointprop.h"
#include "vwifistrength.h"

namespace {

// The strength drawing stands where a 28 pt glyph would (37 px at 96 dpi).
const int kStrengthIconSize = 37;

// Inserts `content` as it stands, so callers escape outside text themselves.
QString span(const char* style, const QString& content)
{
    return QStringLiteral("<span style= \"") + QLatin1String(style) + QStringLiteral("\">") + content
        + QStringLiteral("</span>");
}

} // namespace

QString wlanaprow::html(int strength, bool secured, const QString& ssid, bool connected)
{
    QString row = VWifiStrength::html(AccessPointProp::strengthGlyphIndex(strength), kStrengthIconSize);
    const QString lock = secured ? QString::fromUtf8("\xef\x80\xa3 ") : QStringLiteral(" ");   // U+F023
    // Only the name is escaped: "<b>" becomes "&lt;b&gt;", while the "<br>" below must stay
    // markup.
    row += span("font:fontawesome;font-size:16pt;color:#ffffff;", lock + ssid.toHtmlEscaped());
    if (connected)
        row += span("font:fontawesome;font-size:12pt;color:#00ff00;", QStringLiteral("<br>connected"));
    return row;
}
