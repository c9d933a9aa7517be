#pragma once

// Places controls of the window's fixed design so that their text is never cut: the design gives
// each control its place and its smallest size, the control's own font gives the room its text
// needs. The font is whatever the system resolves (Tahoma, SimSun or Microsoft YaHei for the
// Chinese glyphs, a taller fallback elsewhere) at whatever scaling, so the room is measured, not
// assumed.

class QLabel;
class QRect;
class QSize;
class QWidget;

namespace qkq::ui {

// The size the widget needs to show its text uncut in its current font and style.
QSize roomForText(const QWidget &widget);

// A field's caption: its right edge stays where the design has it, next to the field, and it is
// centred on the field's height; it grows leftwards and in height as its text needs. The text
// is right-aligned, so it always ends next to the field.
void placeBesideField(QLabel &label, const QRect &design, const QRect &field);

// Keeps the design's left edge and vertical centre; grows to the right and in height as the
// widget's text needs.
void placeFromLeft(QWidget &widget, const QRect &design);

} // namespace qkq::ui
