#include "lasersourcepeer.h"

#include <QCoreApplication>
#include <QTextStream>

// Runs a healthy laser source on a new pseudo-terminal and prints the name
// of the port to open until it is stopped.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LaserSourcePeer peer;
    QTextStream out(stdout);
    if (!peer.isOpen()) {
        QTextStream(stderr) << "cannot open a pseudo-terminal\n";
        return 1;
    }
    peer.loadStandardTable();
    out << peer.slaveName() << Qt::endl;
    return app.exec();
}
