// The reference for the start and memory figures of bench/run: the least a Qt 5
// program needs to sit in the tray with an icon and a menu.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGreen);
    const QIcon image(pixmap);
    QSystemTrayIcon icon(image);
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);
    icon.setContextMenu(&menu);
    icon.setToolTip(QStringLiteral("Bare tray icon"));
    icon.setVisible(true);
    return app.exec();
}
