/*
 * Keeps colour swatches on three buttons of a paged menu in step with the stored colour
 * components. A swatch is renewed on two paths: when a parameter whose name contains that colour's
 * name changes, and at the first paint after the page number changed. Buttons are reached by cell
 * index alone, so leaving the colour page clears the same three cells.
 */
#include "vradiodisplaysettings.h"

#include "vparamadmin.h"
#include "vrichtextpushbutton.h"
#include "vtranslator.h"

namespace {

const QString kWparam = QStringLiteral("wparam");
constexpr int kColourPage = 1;
// Head button of each colour row on the colour page.
constexpr int kLineSwatch = 0;
// The step of 5 matches the column count set in exec(), so these indexes have to change with it.
constexpr int kFillSwatch = 5;
constexpr int kMarkerSwatch = 10;

} // namespace

int VRadioDisplaySettings::instanceCount = 0;

VRadioDisplaySettings::VRadioDisplaySettings(QWidget* parent, VParamAdmin* admin, int x, int y, int w, int h)
    : VFrame(parent, admin, x, y, w, h)
{
    titleLabel.setAlignment(Qt::AlignCenter);
    for (const char* label : {"DEFAULT", "PREV", "NEXT", "SELECT", "EXIT"})
        functionLabels << VTranslator::translate(QString::fromLatin1(label));
    ++instanceCount;
}

VRadioDisplaySettings::~VRadioDisplaySettings()
{
    if (instanceCount > 0)
        --instanceCount;
}

int VRadioDisplaySettings::exec()
{
    // The base class runs the menu inside its exec(), so the grid size has to be set before that
    // call.
    columns = 5;
    rows = 4;
    return VFrame::exec();
}

void VRadioDisplaySettings::functionButtonClickEvent(QPushButton* button)
{
    // The base handler may turn the page, so the old number is taken before it runs.
    const int before = currentPage;
    VFrame::functionButtonClickEvent(button);
    // The swatches follow the page at the next paint; make sure there is one.
    if (currentPage != before)
        update();
}

void VRadioDisplaySettings::paramChanged(const QString& table, const QString& name)
{
    // A part of the name is enough: a change of bsline_color_r alone rebuilds the whole line
    // colour from its four components.
    VFrame::paramChanged(table, name);
    if (name.contains(QLatin1String("bsline_color")))
        updateBandscopeLineColor();
    else if (name.contains(QLatin1String("bsfill_color")))
        updateBandscopeFillColor();
    else if (name.contains(QLatin1String("bwmarker_color")))
        updateBwMarkerColor();
}

quint32 VRadioDisplaySettings::packColor(int a, int r, int g, int b)
{
    // Each component in its own byte: a stored value out of range must not
    // spill into its neighbour.
    auto byte = [](int v) { return quint32(qBound(0, v, 255)); };
    // For example, a = 255, r = 0, g = 128, b = 300 gives 0xFF0080FF, because 300 is limited to
    // 255.
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

void VRadioDisplaySettings::updateSwatch(int index, const char* prefix)
{
    // The cast gives null for a cell without a button or with a button of another type, and such a
    // cell is left alone.
    auto* button = qobject_cast<VRichTextPushButton*>(itemButton(index));
    if (!button || !paramAdmin)
        return;
    auto component = [this, prefix](char c) {
        return paramAdmin->paramItem(kWparam, QString::fromLatin1(prefix) + QLatin1Char(c)).value.toInt();
    };
    button->showSwatch = true;
    button->swatchColor = packColor(component('a'), component('r'), component('g'), component('b'));
    button->update();
}

void VRadioDisplaySettings::clearSwatch(int index)
{
    auto* button = qobject_cast<VRichTextPushButton*>(itemButton(index));
    if (!button)
        return;
    button->showSwatch = false;
    button->swatchColor = 0;
    button->update();
}

void VRadioDisplaySettings::updateBandscopeLineColor()
{
    updateSwatch(kLineSwatch, "bsline_color_");
}

void VRadioDisplaySettings::updateBandscopeFillColor()
{
    updateSwatch(kFillSwatch, "bsfill_color_");
}

void VRadioDisplaySettings::updateBwMarkerColor()
{
    updateSwatch(kMarkerSwatch, "bwmarker_color_");
}

void VRadioDisplaySettings::paintEvent(QPaintEvent* event)
{
    VFrame::paintEvent(event);
    // Swatches are set once per page change, not at every paint. lastPaintedPage starts at -1, so
    // the first paint of page 0 or 1 gets past this test.
    if (currentPage == lastPaintedPage)
        return;
    lastPaintedPage = currentPage;
    if (currentPage == kColourPage) {
        updateBandscopeLineColor();
        updateBandscopeFillColor();
        updateBwMarkerColor();
    } else {
        for (int index : {kLineSwatch, kFillSwatch, kMarkerSwatch})
            clearSwatch(index);
    }
}
