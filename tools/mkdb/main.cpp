// mkdb OUTPUT SOURCE...        build OUTPUT from the SQL sources, in order
// mkdb --install FROM TO       copy the database FROM to TO
#include "DatabaseBuilder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static int Usage()
{
    std::fprintf(stderr,
                 "usage: mkdb OUTPUT.sqlite SOURCE.sql...\n"
                 "       mkdb --install FROM.sqlite TO.sqlite\n");
    return 2;
}

int main(int argc, char** argv)
{
    DatabaseBuilder builder;
    bool ok = false;
    if (argc >= 2 && std::strcmp(argv[1], "--install") == 0) {
        if (argc != 4)
            return Usage();
        ok = builder.Install(argv[2], argv[3]);
    } else {
        if (argc < 3)
            return Usage();
        ok = builder.Build(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    }
    if (!ok) {
        std::fprintf(stderr, "mkdb: %s\n", builder.Error().c_str());
        return 1;
    }
    return 0;
}
