#pragma once

#include <QIcon>

namespace korvane::ui {

/// Start's picture: a green check mark, 18 x 18, with a greyed form for the disabled state.
QIcon StartPicture();

/// End's picture: an open door with an arrow leaving it, 18 x 18, with a greyed form.
QIcon EndPicture();

} // namespace korvane::ui
