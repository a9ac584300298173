#pragma once

#include <QPushButton>
#include <QRgb>

// Parameter cell of the paged menus: a tag line (plain text or HTML) above a
// value line, optionally over a colour swatch.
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

    bool showSwatch = false;
    QRgb swatchColor = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString tagText;
    QString valueText;
    QRgb tagColor;
    QRgb valueColor;
    QFont* tagFont;
    QFont* valueFont;
    int topMargin = 5;
};
