/*
 * Handles one typed frequency from opening the field to tuning: openLine creates the line with a
 * validator, and commit later consumes it, converts the text and stores the result if it is within
 * range.
 */
#include "vfreqentry.h"

#include "vparamadmin.h"
#include "vradioactions.h"

#include <QDebug>
#include <QFont>
#include <QLineEdit>
#include <QRect>
#include <QRegExpValidator>

namespace vfreqentry {

// Each alternative demands at least one non-zero digit: after the point ("0.5"), before it
// ("14.0") or in a whole number ("7074000"). So "0" and "0.0" match none of them.
const char kPattern[] = "^(([0-9]+\\.[0-9]*[1-9][0-9]*)|([0-9]*[1-9][0-9]*\\.[0-9]+)|([0-9]*[1-9][0-9]*))$";

QLineEdit* openLine(QWidget* parent, const QRect& rect, const QFont& font)
{
    auto* line = new QLineEdit(parent);
    line->hide();
    line->setFont(font);
    // The validator is a child of the line and is deleted along with it.
    line->setValidator(
        new QRegExpValidator(QRegExp(QString::fromLatin1(kPattern), Qt::CaseSensitive, QRegExp::RegExp), line));
    line->setPalette(parent->palette());
    line->setGeometry(rect);
    line->raise();
    line->show();
    line->setFocusPolicy(Qt::StrongFocus);
    line->setFocus();
    return line;
}

bool commit(QLineEdit*& line, VParamAdmin& store, int maxWholeMhz, quint64 minHz, quint64 maxHz)
{
    // The text is copied first because the line is deleted next. A null line counts as empty text.
    const QString text = line ? line->text() : QString();
    delete line;
    line = nullptr;
    const quint64 f = vradioactions::freqEntryHz(text, maxWholeMhz);
    // Both limits are inclusive. The line is gone by now, so a refused entry has to be typed again
    // in a new one.
    if (f < minHz || f > maxHz) {
        qDebug() << "direct frequency refused:" << text;
        return false;
    }
    store.setVfoFront(QStringLiteral("freq"), QVariant(f));
    return true;
}

} // namespace vfreqentry
