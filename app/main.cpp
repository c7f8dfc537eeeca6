// Quorvel: the attendant console. The application object runs everything.
#include "foundation/CTarnixApp.h"

int main(int argc, char** argv)
{
    return CTarnixApp::Main(argc, argv);
}
