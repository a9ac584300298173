// The display tick's knob labels (volume/squelch/RF gain and the
// multi-function knob's parameter) and its scope and display settings.
#include "mainwidget.h"

#include "mainwidgetform.h"
#include "spectrogramwidget.h"
#include "vbandscope.h"
#include "vdrawscope.h"
#include "vlabelfit.h"
#include "vparamadmin.h"
#include "vradioinputdev.h"
#include "vtranslator.h"
#include "vtwinfilterwidget.h"
#include "vutilites.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

// Values of dispItem.front.mode that switch the label to the FM squelch; the wide one also fixes
// the value shown for "fftdec".
const int kModeNfm = 8;
const int kModeWfm = 9;

// Takes caption, colour and value in that order. They are passed in one arg() call, which replaces
// the markers in a single pass, so a percent sign inside a text is not taken for a marker.
const char kVolumeLabel[] =
    "<html><head/><body><span style=\"font-family:Ubuntu; font-size:14pt; font-weight:normal; color:#ffffff;\">%1"
    "</span><br><span style=\"font-family:PangMenZhengDao; font-size:22pt; font-weight:bold; color:%2\">%3</span>"
    "</body></html>";
const char kRfGainLabel[] =
    "<html><head/><body><span style=\"font-family:Ubuntu; font-size:14pt; font-weight:normal; color:#ffffff;\">%1"
    "</span><br><span style=\"font-family:PangMenZhengDao; font-size:20pt; font-weight:bold; color:%2\">%3</span>"
    "</body></html>";
// Font sizes are markers too, since drawKnobMenuLabel() works them out for the text at hand:
// caption size, caption, value size, colour, value.
const char kKnobMenuLabel[] =
    "<html><head/><body><span style=\"font-family:Ubuntu; font-size:%1pt; font-weight:normal; color:#ffffff;\">%2"
    "</span><br><span style=\"font-family:PangMenZhengDao; font-size:%3pt; font-weight:bold; color:%4\">%5</span>"
    "</body></html>";

// Maps a keyword found in an HTML tag to a short caption, either directly or through a second
// keyword.
struct caption_rule_t
{
    // Looked for anywhere in the translated tag, with its case.
    const char* keyword;
    // Sub-keyword and caption pairs; a rule without any gives `caption`.
    QVector<QPair<const char*, const char*>> sub;
    // When set, it is returned without a look at the pairs; nullptr leaves the choice to them.
    const char* caption;
};

// Short captions for parameters whose tag is HTML (two lines of their own,
// too tall for the label's caption line). Tried top to bottom.
const QVector<caption_rule_t>& captionRules()
{
    // Longer keywords must stand above shorter ones they contain. Were "AUDIO" above "AUDIO FFT",
    // an audio FFT tag would stop at the "AUDIO" rule, find no "SCOPE" in it and get an empty
    // caption.
    static const QVector<caption_rule_t> rules = {
        {"BUILT-IN MIC", {}, "BUILT-IN MIC GAIN"},
        {"HANDLE MIC", {}, "HANDLE MIC GAIN"},
        {"LINE IN", {}, "LINE IN GAIN"},
        {"LINE OUT", {}, "LINE OUT GAIN"},
        {"MONITOR", {}, "MONITOR LEVEL"},
        {"EQ RX",
         {{"300Hz", "EQ RX 300Hz"}, {"700Hz", "EQ RX 700Hz"}, {"1200Hz", "EQ RX 1200Hz"},
          {"1800Hz", "EQ RX 1800Hz"}, {"2300Hz", "EQ RX 2300Hz"}},
         nullptr},
        {"EQ WFM",
         {{"50Hz", "EQ WFM 50Hz"}, {"300Hz", "EQ WFM 300Hz"}, {"1500Hz", "EQ WFM 1500Hz"},
          {"5000Hz", "EQ WFM 5000Hz"}, {"12000Hz", "EQ WFM 12000Hz"}},
         nullptr},
        {"EQ MIC",
         {{"300Hz", "EQ MIC 300Hz"}, {"700Hz", "EQ MIC 700Hz"}, {"1200Hz", "EQ MIC 1200Hz"},
          {"1800Hz", "EQ MIC 1800Hz"}, {"2300Hz", "EQ MIC 2300Hz"}},
         nullptr},
        {"RF FFT",
         {{"AVERAGE", "RFFT AVE"}, {"REF LEVEL", "RFFT LEVEL"}, {"PEAK HOLD", "RFFT PK HOLD"}, {"SPAN", "RFFT SPAN"}},
         nullptr},
        {"AUDIO FFT", {{"AVERAGE", "AFFT AVE"}, {"REF LEVEL", "AFFT LEVEL"}}, nullptr},
        {"WATERFALL", {{"COLOR MAP", "WF COLOR MAP"}, {"REF LEVEL", "WF REF"}, {"SPEED", "WF SPD"}}, nullptr},
        {"AUDIO", {{"SCOPE", "AUDIO SCOPE"}}, nullptr},
        {"BACKLIGHT", {}, "BL LEVEL"},
        {"SCOPE Y GRID", {}, "Y GRID"},
        {"SCOPE/WF", {}, "SC/WF RATIO"},
        {"PARAMETER", {}, "TEXT COLOR"},
        {"SCOPE LINE",
         {{"WIDTH", "LINE WIDTH"}, {"RED", "LINE RED"}, {"GREEN", "LINE GREEN"}, {"BLUE", "LINE BLUE"},
          {"ALPHA", "LINE ALPHA"}},
         nullptr},
        {"SCOPE FILL", {{"RED", "FILL RED"}, {"GREEN", "FILL GREEN"}, {"BLUE", "FILL BLUE"}, {"ALPHA", "FILL ALPHA"}},
         nullptr},
        {"BW MARKER", {{"RED", "BM RED"}, {"GREEN", "BM GREEN"}, {"BLUE", "BM BLUE"}, {"ALPHA", "BM ALPHA"}}, nullptr},
        {"SCREEN", {{"SAVER", "SCR SAVER"}, {"DIM TIME", "SCR DIM TIME"}, {"OFF TIME", "SCR OFF TIME"}}, nullptr},
        {"SHOW", {{"RX LEVEL", "SHOW RXLV"}}, nullptr},
    };
    return rules;
}

QString colorText(quint32 color)
{
    // Eight digits with leading zeros, alpha first as Qt reads them: 0xFF00FF00 becomes
    // "#ff00ff00". Without the padding a small alpha would shorten the text and shift the
    // channels.
    return QString::asprintf("#%08x", color);
}

} // namespace

// A plain tag comes back unchanged and an HTML tag goes through the rules. An HTML tag that no
// rule knows, such as one without the English keywords, also comes back whole.
QString MainWidget::knobLabelCaption(const QString& translatedTag)
{
    if (!translatedTag.contains(QLatin1String("<html>")))
        return translatedTag;
    for (const caption_rule_t& rule : captionRules()) {
        if (!translatedTag.contains(QLatin1String(rule.keyword)))
            continue;
        if (rule.caption)
            return QString::fromLatin1(rule.caption);
        if (qstrcmp(rule.keyword, "RF FFT") == 0)
            qDebug() << translatedTag;
        for (const auto& s : rule.sub) {
            if (translatedTag.contains(QLatin1String(s.first)))
                return QString::fromLatin1(s.second);
        }
        // The first rule whose keyword matches ends the search, even if none of its pairs fit; the
        // caption line is then empty.
        return QString();
    }
    return translatedTag;
}

// Redraws the volume knob's label when one of the watched values has changed, or when the caller
// reports a new language or mode, which alter the captions without touching those values.
void MainWidget::updateVolumeLabel(bool languageRefresh, bool modeChanged)
{
    bool changed = false;
    // The |= matters: unlike ||, it runs each take() even after one has reported a change, so the
    // caches used below are up to date together. Without an input device the function counts as 0,
    // the volume.
    changed |= VDisplayWatch::take(knobFunctionCache, inputDevice ? inputDevice->knobFunction() : 0);
    changed |= VDisplayWatch::take(rxvolCache, wparamInt("rxvol"));
    changed |= VDisplayWatch::take(sqlthrCache, wparamInt("sqlthr"));
    changed |= VDisplayWatch::take(sqlthrFmCache, wparamInt("sqlthr_fm"));
    changed |= VDisplayWatch::take(rfgCache, wparamInt("rfg"));
    changed |= VDisplayWatch::take(knobStringColor, quint32(paramAdmin->paramStringColor()));
    if (!changed && !languageRefresh && !modeChanged)
        return;

    const bool fm = dispItem.front.mode == kModeNfm || dispItem.front.mode == kModeWfm;
    const QString sqlCaption = fm ? tr("SQL FM") : tr("SQL");
    const int sqlValue = fm ? sqlthrFmCache : sqlthrCache;
    // The squelch button and the "sql_enable" post follow the squelch value even while the knob
    // shows volume or RF gain, so they stay outside the switch. A threshold of 0 posts 0, other
    // values post 1.
    showTagButton(ui->pushButton_SQL, sqlValue);
    emit sig_postParamItem(QStringLiteral("sql_enable"), sqlValue == 0 ? 0u : 1u);

    const QString color = colorText(knobStringColor);
    switch (knobFunctionCache) {
    case 0:
        VLabelFit::setFittedText(ui->labelVolum,
                                 QString::fromLatin1(kVolumeLabel).arg(tr("VOLUME"), color, QString::number(rxvolCache)));
        break;
    case 1:
        VLabelFit::setFittedText(ui->labelVolum,
                                 QString::fromLatin1(kVolumeLabel).arg(sqlCaption, color, QString::number(sqlValue)));
        break;
    case 2:
        VLabelFit::setFittedText(ui->labelVolum,
                                 QString::fromLatin1(kRfGainLabel).arg(tr("RF GAIN"), color, QString::number(rfgCache)));
        break;
    default:
        break;   // no label of its own
    }
}

// Decides on each call whether the knob label needs drawing, then brings it back if it was hidden
// behind the filter display.
void MainWidget::updateKnobMenuLabel(bool labelDirty)
{
    const QString key = paramAdmin->mfkKey;
    bool redraw = false;
    // A new key or a dirty label redraws without touching paramChanged, so a flag raised meanwhile
    // stays up for a later call. The exchange below reads and clears it in one atomic step, and a
    // change made by another thread in between is not lost.
    if (key != mfkLabelKey) {
        mfkLabelKey = key;
        redraw = true;
    } else if (labelDirty) {
        redraw = true;
    } else {
        // One-shot: a step made by any thread since the last test.
        redraw = paramAdmin->paramChanged.exchange(false);
    }
    if (redraw)
        drawKnobMenuLabel();

    // The label comes back after the input handling showed the filter
    // display in its place (and waits while that asks for a delay).
    if (ui->labelMFK->isHidden()) {
        // Counted in calls of this method: a delay of 2 goes to 1, then 0, and the third call
        // swaps the label back in.
        if (mfkLabelDelay < 1) {
            ui->labelMFK->show();
            twinFilterDisplay->hide();
        } else {
            --mfkLabelDelay;
        }
    }
}

// Draws caption and value of the parameter named by mfkLabelKey, which updateKnobMenuLabel() must
// have set beforehand.
void MainWidget::drawKnobMenuLabel()
{
    const vnnamespace::vparam_item_t item = paramAdmin->paramItem(QStringLiteral("wparam"), mfkLabelKey);
    QString name = mfkLabelKey;
    // The lookup above used the full key, while the item carries the bare name: "vfo:att" is
    // compared as "att". A key with two colons is not shortened.
    if (name.contains(QLatin1Char(':'))) {
        const QStringList parts = name.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() == 2)
            name = parts.at(1);
    }
    if (item.name.isEmpty() || item.name != name)
        return;   // names no item: the label keeps its text

    QString value = item.valueForDisp();
    // In wide FM the label shows this fixed text whatever value is stored.
    if (name == QLatin1String("fftdec") && dispItem.front.mode == kModeWfm)
        value = QStringLiteral("384k");
    // Translation comes first, because the caption rules search the translated tag.
    const QString caption = knobLabelCaption(VTranslator::translate(item.tag));
    // A blank value (a message memory not yet written) still takes its line
    // in the value's font, not in the label's larger default one.
    if (value.trimmed().isEmpty())
        value = QStringLiteral("&nbsp;");

    // The room inside the label's border and padding (known once the style
    // sheet is applied).
    ui->labelMFK->ensurePolished();
    const int width = ui->labelMFK->contentsRect().width();
    // Caption and value are fitted to the same width separately, so a long caption does not shrink
    // the value. Weights 50 and 75 are Qt 5's normal and bold, matching the label's markup.
    int captionSize = vnnamespace::VUtilites::autoFontSize(caption, QFont(QStringLiteral("Ubuntu"), 16, 50), width);
    int valueSize = vnnamespace::VUtilites::autoFontSize(value, QFont(QStringLiteral("PangMenZhengDao"), 22, 75), width);
    // Chinese texts get nine tenths of the fitted size, cut to a whole number: 16 becomes 14 and
    // 22 becomes 19.
    if (qApp->property("language").toString() == QLatin1String("zh_CN")) {
        captionSize = int(captionSize * 0.9);
        valueSize = int(valueSize * 0.9);
    }
    VLabelFit::setFittedText(ui->labelMFK,
                             QString::fromLatin1(kKnobMenuLabel)
                                 .arg(QString::number(captionSize), caption, QString::number(valueSize),
                                      colorText(quint32(paramAdmin->paramStringColor())), value));
}

// Carries the settings flagged in the changes mask from dispItem to the scopes and labels;
// unflagged ones stay as they are. ritXitDirty is set here but not cleared, so resetting it is up
// to the caller.
void MainWidget::applyDisplaySettings(quint32 changes, bool& ritXitDirty)
{
    using W = VDisplayWatch;
    const disp_item_t& d = dispItem;
    // Limits a stored value before it reaches the scope: 35 within -20..20 gives 20.
    auto clampf = [](qint32 v, int lo, int hi) { return float(std::min(hi, std::max(lo, int(v)))); };
    // The colour maps the scope knows; a stored value outside them keeps jet.
    auto colorMap = [](qint32 v) { return (v >= ParulaMap && v <= ColorcubeMap) ? VColorMapName(v) : JetMap; };

    if (changes & W::FftAve) {
        bandScope->setFftAve(d.fftave);
        // The 3-D spectrogram keeps its own fixed averaging.
    }
    if (changes & W::FftRef) {
        bandScope->curveRefOffset = clampf(d.fftref, -20, 20);
        // The spectrogram may not exist, so it is tested here and again for the colour map.
        if (spectrogram)
            spectrogram->refOffset = float(d.fftref);
    }
    // A higher setting means less smoothing: 0 gives 0.85, 5 gives 0.6 and 10 gives 0.35. Clamping
    // keeps the factor within those ends.
    if (changes & W::AfFftAve)
        audioScope->smoothing = 0.85f - 0.05f * clampf(d.affftave, 0, 10);
    if (changes & W::AfFftRef)
        audioScope->refOffset = float(d.affftref);
    if (changes & W::WfRef)
        bandScope->wfRefOffset = clampf(d.wfref, -20, 20);
    if (changes & W::BlLevel)
        slot_screenResume();
    if (changes & W::Lock)
        showIconLock(d.lock);
    // Just marks the label, so a change of both offsets draws it once below.
    if (changes & (W::Rit | W::Xit))
        ritXitDirty = true;
    if (changes & W::ScopeStyle)
        updateScopeLayout(false);
    if (changes & W::WfMap) {
        bandScope->requestedColorMapName = colorMap(d.wf_map);
        if (spectrogram)
            spectrogram->colorMapName = colorMap(d.wf_map);
    }
    if (changes & W::WfMove)
        bandScope->waterfallFollowsCenter = d.wfmove != 0;
    // "wf_speed" only gates the scope feed of the report step.
    if (changes & W::ScopeYGridStyle)
        bandScope->gridStyle = d.scope_ygrid_style;
    if (changes & W::ScopeRatio) {
        // The setting is a percentage, and 40 becomes 0.4. The pending flag goes with it, so set
        // both when changing the ratio elsewhere.
        bandScope->spectrumRatio = clampf(d.scope_ratio, 0, 100) / 100.0f;
        bandScope->waterfallResizePending = true;
    }
    if (changes & W::BslineWidth)
        bandScope->lineWidth = quint8(d.bsline_width);
    if (changes & W::BsCntlnEn)
        bandScope->showCenterLine = d.bs_cntlnen != 0;
    if (changes & W::Bandscope3d)
        updateScopeLayout(false);

    // Not tied to the mask: a caller that passes the flag already set gets the label drawn even
    // when no setting changed.
    if (ritXitDirty)
        dispRitXitLabel(d.tx, d.rit, d.xit);

    if (changes & W::LineColor)
        bandScope->lineColor = d.lineColor;
    if (changes & W::FillColor)
        bandScope->fillColor = d.fillColor;
    if (changes & W::MarkerColor) {
        const quint32 c = d.markerColor;
        // Unpacked by hand because QColor's constructor from a packed value ignores alpha.
        // 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
        bandScope->bandwidthMarker.color = QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF),
                                                  int((c >> 24) & 0xFF));
    }
    // One repaint request after the fields are set, and none when the mask is empty.
    if (changes)
        bandScope->update();
}
