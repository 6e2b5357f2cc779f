#include "core/version.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tavrin %s\n", tv::version());
        return 0;
    }
    QCoreApplication app(argc, argv);
    return 0;
}
