#pragma once

#include <QMap>
#include <QString>

// Turns the English labels of parameters, menu keys and function buttons
// into Chinese when the application property "language" is "zh_CN". These
// labels come from the parameter table and from code, so the Qt translation
// files do not cover them.
class VTranslator
{
public:
    // Fills the table once (a second call changes nothing).
    static void init();
    // The label's Chinese text, or the label unchanged (English, no entry,
    // or an HTML label matching no keyword rule).
    static QString translate(const QString& label);

    // English label -> Chinese text; empty until init().
    static QMap<QString, QString> mStringMap;

private:
    static QString translateHtml(const QString& label);
};
