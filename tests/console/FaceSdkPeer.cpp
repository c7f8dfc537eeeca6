// The other party of the end-to-end tests: the SDK tests' peer, built here too.
#include "../sipsdk/SdkPeer.cpp"
