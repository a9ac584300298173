/*
 * Builds the amixer commands that set the codec's capture and playback controls and hands them to
 * the codec's command queue. setUp() turns each line of commands() into a queue entry, so the
 * list's order becomes the queue's order.
 */
#include "vcodecmixer.h"

#include "vcommandqueue.h"

namespace vcodecmixer {

QStringList commands()
{
    // Only standard output is discarded; what amixer writes to standard error is not redirected.
    // Mic1 is given a level and unmuted, while Mic2 is brought to 0 and muted.
    return {
        QStringLiteral("amixer cset numid=10,iface=MIXER,name='AIF1 Data Digital ADC Capture Switch' on 1>/dev/null"),
        QStringLiteral("amixer cset numid=19,iface=MIXER,name='Mic1 Capture Switch' on 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'ADC Gain',0 3 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic1 Boost',0 0 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic1',0 3 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic1',0 unmute 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic2 Boost',0 0 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic2',0 0 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Mic2',0 mute 1>/dev/null"),
        QStringLiteral("amixer cset numid=9,iface=MIXER,name='AIF1 Slot 0 Digital DAC Playback Switch' on 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'DAC',0 on 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Headphone',0 63 1>/dev/null"),
        QStringLiteral("amixer -c 0 sset 'Headphone',0 unmute 1>/dev/null"),
    };
}

void setUp()
{
    QList<VCommandQueue::Entry> entries;
    for (const QString& line : commands())
        entries << VCommandQueue::line(line);
    VCommandQueue::codec()->append(entries);
}

} // namespace vcodecmixer
