// The program's icon, drawn by code: a message window on a night-blue tile.
#pragma once
#include <QIcon>

QIcon MakeAppIcon();
