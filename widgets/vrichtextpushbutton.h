#pragma once

#include <QPushButton>
#include <QRect>
#include <QRgb>

class QPainter;

// Parameter cell of the paged menus: a tag line above a value line. In a look
// with rich buttons (VLook) the tag may be HTML and a colour swatch may fill
// the cell; otherwise both lines are plain text.
class VRichTextPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VRichTextPushButton(QWidget* parent = nullptr);
    ~VRichTextPushButton() override;

    // Bit 0 of `which` sets the tag line, bit 1 the value line; repaints only
    // when a text or colour actually changed.
    void setText(uint which, const QString& text, uint rgb);

    QString tag() const { return tagText; }
    QString value() const { return valueText; }
    QRgb tagRgb() const { return tagColor; }
    QRgb valueRgb() const { return valueColor; }

    // The tag line's and the value line's rectangles on a button of w x h
    // whose tag starts `topMargin` rows down.
    static QRect tagBand(int w, int h, int topMargin);
    static QRect valueBand(int w, int h);

    // Painted only in a look with rich buttons.
    bool showSwatch = false;
    QRgb swatchColor = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSwatch(QPainter* painter);
    void paintRichTag(QPainter* painter, const QRect& tagRect);

    QString tagText;
    QString valueText;
    QRgb tagColor;
    QRgb valueColor;
    QFont* tagFont;
    QFont* valueFont;
    int topMargin = 5;
    bool rich = true;
};
