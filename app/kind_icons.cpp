/*
 * Picks an icon for a declaration kind by looking up a row in one fixed table, which gives both a
 * theme name and the look of a badge. The badge is painted at three sizes, and the desktop theme's
 * icon replaces it where one exists. Finished icons stay in function-level statics, so later calls
 * return the stored one.
 */
#include "app/kind_icons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace quarvel::app {

namespace {

struct TKindLook {
  const char* themeName;  // the icon theme's name for the kind
  char letter;            // drawn on the badge
  QColor colour;          // the badge's colour
  bool round;             // members round, containers square
};

// Indexed by TEntityKind.
const std::array<TKindLook, 11>& Looks() {
  // The position of a row is its kind's value, so a new kind needs a row at the same place and a
  // larger array size here, in the return type and in KindIcon.
  static const std::array<TKindLook, 11> looks = {{
      {"text-x-script", 'R', QColor(110, 110, 110), false},  // Include
      {"code-variable", 'K', QColor(150, 90, 0), true},      // Define
      {"code-function", 'f', QColor(120, 60, 160), true},    // Function
      {"code-typedef", 'I', QColor(0, 130, 130), false},     // Interface
      {"code-class", 'C', QColor(0, 90, 180), false},        // Class
      {"code-variable", 'K', QColor(150, 90, 0), true},      // ClassConstant
      {"code-variable", 'v', QColor(40, 130, 40), true},     // Variable
      {"code-function", 'm', QColor(160, 50, 90), true},     // ClassMethod
      {"code-function", 'm', QColor(0, 130, 130), true},     // InterfaceMethod
      {"code-block", 'T', QColor(120, 100, 20), false},      // Trait
      {"code-typedef", 'E', QColor(170, 80, 20), false},     // Enum
  }};
  return looks;
}

// A value past the table's end gets row 0, the look of Include.
const TKindLook& LookOf(TEntityKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return Looks()[index < Looks().size() ? index : 0];
}

QPixmap Badge(const TKindLook& look, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the one-pixel outline inside the pixmap: at size 16 the box runs
  // from 0.5 to 15.5.
  const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
  painter.setPen(look.colour.darker(140));
  painter.setBrush(look.colour);
  if (look.round) {
    painter.drawEllipse(box);
  } else {
    painter.drawRoundedRect(box, size / 5.0, size / 5.0);
  }
  QFont font;
  font.setBold(true);
  // Multiplied before dividing, as 3 / 4 alone is 0 in integers; 16 gives 12, 24 gives 18.
  font.setPixelSize(size * 3 / 4);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, QString(QChar::fromLatin1(look.letter)));
  return pixmap;
}

QIcon Drawn(const TKindLook& look) {
  QIcon icon;
  for (const int size : {16, 24, 32}) icon.addPixmap(Badge(look, size));
  return icon;
}

QIcon FromThemeOr(const char* name, const QIcon& drawn) {
#ifdef Q_OS_WIN
  (void)name;
  return drawn;
#else
  return QIcon::hasThemeIcon(QString::fromLatin1(name))
             ? QIcon::fromTheme(QString::fromLatin1(name))
             : drawn;
#endif
}

}  // namespace

const char* ThemeIconName(TEntityKind kind) { return LookOf(kind).themeName; }

QIcon DrawnKindIcon(TEntityKind kind) { return Drawn(LookOf(kind)); }

QIcon KindIcon(TEntityKind kind) {
  static std::array<QIcon, 11> icons;
  QIcon& icon = icons[static_cast<std::size_t>(kind) % icons.size()];
  // A null icon marks a slot not yet filled. The badge is drawn even if the theme's icon then
  // wins.
  if (icon.isNull()) icon = FromThemeOr(ThemeIconName(kind), DrawnKindIcon(kind));
  return icon;
}

QIcon GroupIcon() {
  static QIcon icon;
  if (icon.isNull()) {
    icon = FromThemeOr("folder", Drawn({"folder", ' ', QColor(200, 160, 60), false}));
  }
  return icon;
}

}  // namespace quarvel::app
