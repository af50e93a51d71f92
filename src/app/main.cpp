/*
 * Passes the process arguments to qMain and returns its exit code.
 */
#include "app/qmain.h"

int main(int argc, char* argv[])
{
    return qMain(argc, argv);
}
