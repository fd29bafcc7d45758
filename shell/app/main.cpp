#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Селвант. Бриндова"));
    auto* label = new QLabel(QStringLiteral("Селвант. Бриндова"), &w);
    label->setAlignment(Qt::AlignCenter);
    w.setCentralWidget(label);
    w.resize(800, 500);
    w.show();
    return app.exec();
}
