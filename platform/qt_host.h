// Qt-side glue shared by the platform layer, app/ and dialogs/ only.
#pragma once
class QWidget;

void SetMainWindowWidget(QWidget* w);
QWidget* MainWindowWidget();
