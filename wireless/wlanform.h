#pragma once

#include "vvirtualkeyboard.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// What both Wi-Fi panels' forms share: the toggle look, the address
// pattern, the on-screen keyboard for a field and the knob on the list.
namespace wlanform {

// The panels' title line: white DejaVu Sans Mono 14 on grey.
void styleTitle(QLabel* title);

// "^o\.o\.o\.o$" with o one octet 0..255 (leading zeros allowed).
QString ipv4Pattern();

// A toggle: U+F205 in light blue when on, U+F204 in grey when off; `extraSheet`
// is appended to the style sheet.
void showSwitch(QPushButton* button, bool on, const QString& extraSheet = QString());

// The on-screen keyboard over the bottom of `panel`, typing into `field`
// (starting from its text); runs modally and is deleted afterwards.
void editOnKeyboard(QWidget* panel, QLineEdit* field, VVirtualKeyboard::KeyType type);

// The multi-function knob on a list: a step up (delta > 0) or down as an Up
// or Down key posted to it; nothing for 0.
void postListStep(QWidget* list, int delta);

} // namespace wlanform
