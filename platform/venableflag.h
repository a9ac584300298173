#pragma once

#include <QString>
#include <QVariant>

// Switches in the radio's configuration files ("factory-mode" of man.conf,
// "fullband-tx" of vavided.conf) hold a word. Only a whole word that plainly
// means "on" turns a switch on: "enable", "enabled", "on", "true" or "1", in
// any case, blanks around it ignored. Every other value is off; one that is
// not a plain "off" word either is logged with the key, so a typing mistake
// shows instead of silently opening a feature ("not enabled" stays off).
namespace venableflag {

bool isOn(const QString& text);

// A settings value as QSettings hands it: a value holding a comma reads back
// as a list, whose whole text is judged (and is never a plain word).
bool isOn(const QVariant& value, const QString& key);

} // namespace venableflag
