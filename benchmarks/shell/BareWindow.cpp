// The yardstick of the first-frame benchmark: a bare Qt Widgets window
// showing one label, at the app's window size.

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Zuvel"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(375, 667);
    label.show();
    return app.exec();
}
