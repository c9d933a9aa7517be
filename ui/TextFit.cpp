#include "TextFit.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cmath>

namespace qkq::ui {

namespace {

// Size hints add up rounded glyph advances; at scalings such as 125 % or 150 % glyphs sit at
// fractional device pixels and antialiasing reaches one pixel further, so a text can end a few
// pixels beyond its rounded advance.
constexpr int textSlack = 4;

} // namespace

QSize roomForText(const QWidget &widget)
{
    QSize room = widget.sizeHint();
    if (const auto *label = qobject_cast<const QLabel *>(&widget)) {
        const QFontMetricsF metrics(label->font());
        room = room.expandedTo(
            QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(label->text()))),
                  static_cast<int>(std::ceil(metrics.height()))));
    }
    return room + QSize(textSlack, 0);
}

void placeBesideField(QLabel &label, const QRect &design, const QRect &field)
{
    const QSize size = roomForText(label).expandedTo(design.size());
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.setGeometry(design.right() + 1 - size.width(),
                      field.top() + (field.height() - size.height()) / 2, size.width(),
                      size.height());
}

void placeFromLeft(QWidget &widget, const QRect &design)
{
    const QSize size = roomForText(widget).expandedTo(design.size());
    widget.setGeometry(design.left(), design.top() + (design.height() - size.height()) / 2,
                       size.width(), size.height());
}

} // namespace qkq::ui
