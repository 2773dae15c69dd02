// An icon for each kind of declaration in the tree. On Linux the desktop's
// icon theme gives it where the theme has one; otherwise, and always on
// Windows, the program draws it: a coloured badge with the kind's letter.
#pragma once

#include <QIcon>

#include "engine/entity_kind.h"

namespace quarvel::app {

// The icon of `kind`: the theme's where it has one (not on Windows), else
// the drawn one. Made once per kind and kept.
QIcon KindIcon(TEntityKind kind);
// The icon of root and group nodes.
QIcon GroupIcon();

// The icon the program draws for `kind`, never the theme's.
QIcon DrawnKindIcon(TEntityKind kind);
// The name the icon theme is asked for, for `kind`.
const char* ThemeIconName(TEntityKind kind);

}  // namespace quarvel::app
