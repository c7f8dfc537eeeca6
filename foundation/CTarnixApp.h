// The application object: runs the console from start to end.
#pragma once

class CTarnixApp {
public:
    static int Main(int argc, char** argv);
};
