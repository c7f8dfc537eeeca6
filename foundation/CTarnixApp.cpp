#include "foundation/CTarnixApp.h"

#include <QApplication>
#include <QWidget>

int CTarnixApp::Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral(QV_PRODUCT_NAME));
    w.show();
    return app.exec();
}

char machineId[16] = {};
int LineCapacity = 16;
int BlfCapacity = 1000;
