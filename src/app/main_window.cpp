#include "app/main_window.h"

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Конфигуратор M-40"));
    resize(800, 600);
}
