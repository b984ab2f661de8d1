/*
 * Shows one label as a window and runs until that window is closed.
 */
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Chiplore"));
    label.setWindowTitle(QStringLiteral("Chiplore"));
    label.resize(320, 120);
    label.show();
    return app.exec();
}
