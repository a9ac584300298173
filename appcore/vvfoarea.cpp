/*
 * Turns the display cache and the parameter store into what the VFO areas show: which record goes
 * where, the label texts and the letter button's size. The functions keep no state between calls.
 */
#include "vvfoarea.h"

#include "vparamadmin.h"

#include <QFontMetrics>
#include <QPushButton>

namespace vvfoarea {

shown_t shownVfos(const disp_item_t& d)
{
    const bool swap = d.tx == 1 && d.sple == 1 && d.atuTuning == 0;
    shown_t s;
    s.main = swap ? d.back : d.front;
    s.other = swap ? d.front : d.back;
    // The letters are 0 and 1, so 1 - vi is the other one.
    s.letter = swap ? 1 - d.vi : d.vi;
    return s;
}

QString letterText(int letter)
{
    return letter == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

QString agcText(int agc)
{
    static const char* const letters[] = {"-", "S", "F", "A", "U"};
    // The range is tested before the table is indexed; 0, 5 or a negative value gives "AGC--".
    return QStringLiteral("AGC-") + QLatin1String(agc >= 1 && agc <= 4 ? letters[agc] : letters[0]);
}

QString memoryLabelText(const QString& name, unsigned f)
{
    // 7100500 Hz becomes "07.100.500".
    const QString freqText = QString::asprintf("%02u.%03u.%03u", f / 1000000u, (f / 1000u) % 1000u, f % 1000u);
    // The arguments go in by number, so the marker, third in the list, stands before the
    // frequency. One arg() call fills them all, so a "%2" inside a name stays as it is.
    return QStringLiteral("<p align=\"center\"><span style=\" font-family:Ubuntu Condensed; font-size:32pt; "
                          "font-weight:normal;color:#ffffff;\">%1</span><span style=\" font-family:FontAwesome; "
                          "font-size:20pt; font-weight:normal; color:#00ffff;\"> %3</span><span style=\" "
                          "font-family:Ubuntu Condensed; font-size:20pt; font-weight:normal; "
                          "color:#00ffff;\">%2</span></p>")
        .arg(name.toHtmlEscaped(), freqText, QString(QChar(0xF0DA)));
}

QString memoryChannelName(const VParamAdmin& store)
{
    const QString tag = store.currentChItem().chtag;
    return tag.isEmpty() ? store.chSlotName() : tag;
}

void showSlotName(QPushButton* button, const QString& slotName)
{
    button->setText(slotName);
    const int w = int(1.1 * QFontMetrics(button->font()).horizontalAdvance(slotName));
    button->setMinimumSize(w, button->minimumHeight());
}

void showLetter(QPushButton* button, int letter)
{
    // Undoes the width showSlotName() set; the minimum height is the side of the square.
    if (button->minimumWidth() != button->minimumHeight())
        button->setMinimumSize(button->minimumHeight(), button->minimumHeight());
    button->setText(letterText(letter));
}

} // namespace vvfoarea
